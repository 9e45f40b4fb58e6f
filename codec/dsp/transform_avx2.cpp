// AVX2 inverse 8x8 transform: as the SSE2 one, two output groups per register, with a short
// path for sparse blocks. The forward transform stays with SSE2, whose folded form is as fast
// as a 256-bit one where those run at full width and twice as fast where they are split.
#include "codec/dsp/DspX86.h"

#ifdef VORMA_DSP_X86

#include <immintrin.h>

#include "codec/dsp/CodecTables.h"
#include "codec/dsp/TransformPairTables.h"
#include "codec/dsp/transform_x86.h"

namespace vorma::codec {

namespace {

inline __m256i MulPair(__m256i pair, const int16_t* weights) {
    return _mm256_madd_epi16(pair, _mm256_load_si256(reinterpret_cast<const __m256i*>(weights)));
}

// out[k] = output groups 2k (low half) and 2k + 1 (high half) over the quadrant's inputs,
// skipping all-zero input pairs of pairs as the SSE2 version does.
inline void QuadrantSums(const int16_t (*m)[4][8], __m128i in0, __m128i in1, __m256i out[2]) {
    const int live = LiveHalves(in0, in1);
    // Both halves carry the same inputs, so an in-lane shuffle broadcasts a pair to all lanes.
    const __m256i x0 = _mm256_broadcastsi128_si256(in0);
    const __m256i x1 = _mm256_broadcastsi128_si256(in1);
    out[0] = out[1] = _mm256_setzero_si256();
#pragma GCC unroll 4
    for (int h = 0; h < 4; ++h) {
        if (!((live >> h) & 1)) continue;
        const __m256i x = h < 2 ? x0 : x1;
        const __m256i first =
            (h & 1) ? _mm256_shuffle_epi32(x, 0xAA) : _mm256_shuffle_epi32(x, 0x00);
        const __m256i second =
            (h & 1) ? _mm256_shuffle_epi32(x, 0xFF) : _mm256_shuffle_epi32(x, 0x55);
        for (int k = 0; k < 2; ++k)
            out[k] =
                _mm256_add_epi32(out[k], _mm256_add_epi32(MulPair(first, m[2 * h][2 * k]),
                                                          MulPair(second, m[2 * h + 1][2 * k])));
    }
}

inline __m256i Round11(__m256i x) {
    return _mm256_srai_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(1024)), 11);
}

// Two sample rows from their left and right halves, each register holding the first row in
// its low lane and the second in its high lane. Stored a lane at a time rather than joined
// across lanes first: processors that split 256-bit operations take many steps for that.
inline void StoreRowPair(__m256i left, __m256i right, int32_t* first, int32_t* second) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first), _mm256_castsi256_si128(left));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first + 4), _mm256_castsi256_si128(right));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(second), _mm256_extracti128_si256(left, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(second + 4), _mm256_extracti128_si256(right, 1));
}

// The samples from the partial sums of the four parity quadrants: mirrored samples take the
// odd-frequency quadrants with the opposite sign. Sums that carry the rounding term already
// (in the DC) only need the shift.
template <bool rounded>
inline void StoreQuadrantSums(const __m256i (&p)[4][2], int32_t* values) {
    const auto round = [](__m256i x) { return rounded ? _mm256_srai_epi32(x, 11) : Round11(x); };
    for (int h = 0; h < 2; ++h) {
        const __m256i a = _mm256_add_epi32(p[0][h], p[2][h]);
        const __m256i b = _mm256_add_epi32(p[1][h], p[3][h]);
        const __m256i c = _mm256_sub_epi32(p[0][h], p[2][h]);
        const __m256i d = _mm256_sub_epi32(p[1][h], p[3][h]);
        const __m256i topLeft = round(_mm256_add_epi32(a, b));
        const __m256i topRight = _mm256_shuffle_epi32(round(_mm256_sub_epi32(a, b)), 0x1B);
        const __m256i bottomLeft = round(_mm256_add_epi32(c, d));
        const __m256i bottomRight = _mm256_shuffle_epi32(round(_mm256_sub_epi32(c, d)), 0x1B);
        StoreRowPair(topLeft, topRight, values + 8 * (2 * h), values + 8 * (2 * h + 1));
        StoreRowPair(bottomLeft, bottomRight, values + 8 * (7 - 2 * h), values + 8 * (6 - 2 * h));
    }
}

// All 64 coefficients through the parity quadrants.
void InverseDense(const int32_t* coefficients, int32_t* values) {
    const TransformPairTables& t = kTransformPairTables;
    __m128i in[4][2];
    GatherCoefficients(coefficients, in);
    __m256i p[4][2];
    for (int q = 0; q < 4; ++q) QuadrantSums(t.inverse[q], in[q][0], in[q][1], p[q]);
    StoreQuadrantSums<false>(p, values);
}

// True when every coefficient outside rows and columns 0 to 3 is zero.
inline bool OnlyLowCorner(const int32_t* c) {
    const __m256i* p = reinterpret_cast<const __m256i*>(c);
    __m256i rest =
        _mm256_or_si256(_mm256_or_si256(_mm256_loadu_si256(p + 4), _mm256_loadu_si256(p + 5)),
                        _mm256_or_si256(_mm256_loadu_si256(p + 6), _mm256_loadu_si256(p + 7)));
    // Columns 4 to 7 of rows 0 to 3 are the high halves of the first four rows.
    const __m256i right =
        _mm256_or_si256(_mm256_or_si256(_mm256_loadu_si256(p), _mm256_loadu_si256(p + 1)),
                        _mm256_or_si256(_mm256_loadu_si256(p + 2), _mm256_loadu_si256(p + 3)));
    rest = _mm256_or_si256(rest, _mm256_permute4x64_epi64(right, 0xEE));
    return _mm256_testz_si256(rest, rest);
}

// Two rows u and u + 1 of columns 0 to 3 in one register (row u low), edges prescaled.
inline __m256i LowCornerRows(const int32_t* c, int u) {
    const __m256i x = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8 * u))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8 * u + 8)), 1);
    const __m256i scaled = _mm256_srai_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(181)), 7);
    // Row 0: columns 1 to 3, and the DC takes the rounding term (1024 = 256 x 4) along;
    // other rows: column 0.
    if (u == 0)
        return _mm256_add_epi32(_mm256_blend_epi32(x, scaled, 0x1E),
                                _mm256_setr_epi32(4, 0, 0, 0, 0, 0, 0, 0));
    return _mm256_blend_epi32(x, scaled, 0x11);
}

// Blocks whose nonzero coefficients all lie in rows and columns 0 to 3: each quadrant has
// only its input pairs 0 and 2, and nothing waits for a mask of the nonzero ones.
[[gnu::always_inline]] inline void InverseLowCorner(const int32_t* coefficients, int32_t* values) {
    const TransformPairTables& t = kTransformPairTables;
    // Lane 0 holds rows 0 and 2, lane 1 rows 1 and 3; after the shuffles each 64-bit half
    // holds the 32-bit words (G(u, pv), G(u, pv + 2)) for pv = 0, 1.
    __m256i w = _mm256_packs_epi32(LowCornerRows(coefficients, 0), LowCornerRows(coefficients, 2));
    w = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(w, 0xD8), 0xD8);
    const __m256i rows[2] = {_mm256_permute4x64_epi64(w, 0x44), _mm256_permute4x64_epi64(w, 0xEE)};
    __m256i p[4][2];
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
        // Quadrant (pu, pv): pair 0 is word pv of row pu, pair 2 word 2 + pv.
        const int pu = q >> 1, pv = q & 1;
        const __m256i first =
            pv ? _mm256_shuffle_epi32(rows[pu], 0x55) : _mm256_shuffle_epi32(rows[pu], 0x00);
        const __m256i second =
            pv ? _mm256_shuffle_epi32(rows[pu], 0xFF) : _mm256_shuffle_epi32(rows[pu], 0xAA);
        for (int k = 0; k < 2; ++k)
            p[q][k] = _mm256_add_epi32(MulPair(first, t.inverse[q][0][2 * k]),
                                       MulPair(second, t.inverse[q][2][2 * k]));
    }
    StoreQuadrantSums<true>(p, values);
}

// Bit k set when coefficient k is nonzero.
inline uint64_t NonzeroCoefficients(const int32_t* c) {
    const __m256i* p = reinterpret_cast<const __m256i*>(c);
    __m256i bytes[2];
    for (int h = 0; h < 2; ++h) {
        // Saturating packs keep a value nonzero; they interleave rows by 128-bit lane, and
        // the permute restores the natural order of the 4-byte groups.
        const __m256i w0 =
            _mm256_packs_epi32(_mm256_loadu_si256(p + 4 * h), _mm256_loadu_si256(p + 4 * h + 1));
        const __m256i w1 = _mm256_packs_epi32(_mm256_loadu_si256(p + 4 * h + 2),
                                              _mm256_loadu_si256(p + 4 * h + 3));
        bytes[h] = _mm256_permutevar8x32_epi32(_mm256_packs_epi16(w0, w1),
                                               _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    }
    const __m256i zero = _mm256_setzero_si256();
    const uint32_t low =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes[0], zero)));
    const uint32_t high =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes[1], zero)));
    return ~(uint64_t{high} << 32 | low);
}

// Blocks with few nonzero coefficients: each adds its kernel times its value to the four
// corners of the block, the mirrored corners with the signs of its odd frequencies.
void InverseSparse(const int32_t* coefficients, int32_t* values, uint64_t live) {
    const SparseInverseTables& t = kSparseInverseTables;
    // The DC kernel is 256 everywhere; the rounding term rides along.
    const __m256i start = _mm256_set1_epi32(256 * coefficients[0] + 1024);
    __m256i acc[4][2];  // corners top-left, bottom-left, top-right, bottom-right
    for (auto& corner : acc) corner[0] = corner[1] = start;
    for (live &= ~uint64_t{1}; live != 0; live &= live - 1) {
        const int k = __builtin_ctzll(live);
        const int32_t c = coefficients[k];
        const __m256i gain = _mm256_set1_epi32(IsEdgeCoefficient(k) ? (c * 181) >> 7 : c);
        const __m256i* kernel = reinterpret_cast<const __m256i*>(t.corner[k]);
        const __m256i s[3] = {_mm256_set1_epi32(t.signs[k][0]), _mm256_set1_epi32(t.signs[k][1]),
                              _mm256_set1_epi32(t.signs[k][2])};
        for (int h = 0; h < 2; ++h) {
            const __m256i product = _mm256_mullo_epi32(_mm256_load_si256(kernel + h), gain);
            acc[0][h] = _mm256_add_epi32(acc[0][h], product);
            for (int m = 0; m < 3; ++m)
                acc[m + 1][h] = _mm256_add_epi32(acc[m + 1][h], _mm256_sign_epi32(product, s[m]));
        }
    }
    for (int h = 0; h < 2; ++h)
        for (int bottom = 0; bottom < 2; ++bottom) {
            // Left corner rows 2h and 2h + 1 (mirrored: 7 - 2h and 6 - 2h), right corner
            // columns reversed into place.
            const __m256i left = _mm256_srai_epi32(acc[bottom][h], 11);
            const __m256i right =
                _mm256_shuffle_epi32(_mm256_srai_epi32(acc[bottom + 2][h], 11), 0x1B);
            const int r0 = bottom ? 7 - 2 * h : 2 * h, r1 = bottom ? 6 - 2 * h : 2 * h + 1;
            StoreRowPair(left, right, values + 8 * r0, values + 8 * r1);
        }
}

// Up to this many nonzero coefficients the one-at-a-time sums are the quicker way.
constexpr int kSparseLimit = 12;

void InverseTransform8x8_Avx2(const int32_t* coefficients, int32_t* values) {
    if (OnlyLowCorner(coefficients)) return InverseLowCorner(coefficients, values);
    const uint64_t live = NonzeroCoefficients(coefficients);
    if (__builtin_popcountll(live) <= kSparseLimit)
        InverseSparse(coefficients, values, live);
    else
        InverseDense(coefficients, values);
}

}  // namespace

void InitTransformAvx2(BlockDsp& dsp) {
    dsp.InverseTransform8x8 = InverseTransform8x8_Avx2;
}

}  // namespace vorma::codec

#endif
