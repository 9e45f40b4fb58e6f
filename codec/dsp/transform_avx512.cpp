// AVX-512 8x8 transforms. A 512-bit register holds a whole parity quadrant (16 sums), so
// the inverse takes the same straight path through all four quadrants for every block,
// without the masks and branches that pick the narrower kernels' short paths; only blocks
// whose coefficients all lie in rows and columns 0 to 3 take a shorter one. The forward
// transform folds the samples by both mirror symmetries and then runs as the dense inverse.
#include "codec/dsp/DspX86.h"

#ifdef VORMA_DSP_X86

// GCC 12's AVX-512 headers initialise their "undefined" registers from themselves, which it
// then reports as uninitialised at every use.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include "codec/dsp/TransformPairTables.h"

namespace vorma::codec {

namespace {

// Word n of _mm512_packs_epi32(a, b) comes from dword 4 * (n / 8) + n % 4 of a (n % 8 < 4)
// or of b. The word where coefficient k of the 32 in a (0 to 15) and b (16 to 31) lands:
constexpr int PackedWord(int k) {
    const int half = k >> 4, d = k & 15;
    return 8 * (d >> 2) + 4 * half + (d & 3);
}

// Word indices that sort the packed coefficients into quadrant input pairs: dword 8q + p of
// the result holds pair p of quadrant q (inputs 2p and 2p + 1, input 4a + b being
// G(pu + 2a, pv + 2b)). The first table covers quadrants 0 and 1, the second 2 and 3; index
// bit 5 picks rows 4 to 7.
struct PairOrder {
    alignas(64) int16_t index[2][32];
};

constexpr PairOrder BuildPairOrder() {
    PairOrder o{};
    for (int q = 0; q < 4; ++q)
        for (int n = 0; n < 16; ++n) {
            const int pu = q >> 1, pv = q & 1;
            const int u = pu + 2 * (n >> 2), v = pv + 2 * (n & 3);
            const int k = 8 * u + v;
            o.index[q >> 1][16 * (q & 1) + n] =
                static_cast<int16_t>((k >= 32 ? 32 : 0) + PackedWord(k & 31));
        }
    return o;
}

constexpr PairOrder kPairOrder = BuildPairOrder();

// Blocks with only the low corner need pairs 0 and 2 of each quadrant, eight pairs in all:
// table h repeats in every 128-bit lane the pairs (q, 0), (q, 2), (q + 1, 0), (q + 1, 2) of
// quadrants q = 2h and 2h + 1, so that an in-lane shuffle broadcasts any of them.
struct LowCornerOrder {
    alignas(64) int16_t index[2][32];
};

constexpr LowCornerOrder BuildLowCornerOrder() {
    const PairOrder all = BuildPairOrder();
    LowCornerOrder o{};
    for (int h = 0; h < 2; ++h)
        for (int w = 0; w < 32; ++w) {
            const int q = 2 * h + ((w >> 2) & 1), p = (w & 2) ? 2 : 0, e = w & 1;
            o.index[h][w] = all.index[q >> 1][16 * (q & 1) + 2 * p + e];
        }
    return o;
}

constexpr LowCornerOrder kLowCornerOrder = BuildLowCornerOrder();

// Output lanes of two rows of the block from a quadrant-sized left part (lane 4i + j is
// sample (i, j) of a 4x4 corner) and a right part whose columns run the other way. Top: rows
// 2h and 2h + 1 from corner rows 2h and 2h + 1; bottom: rows 4 + 2h and 5 + 2h from corner
// rows 3 - 2h and 2 - 2h (the mirrored rows).
struct RowOrder {
    alignas(64) int32_t index[4][16];
};

constexpr RowOrder BuildRowOrder() {
    RowOrder o{};
    for (int r = 0; r < 4; ++r)
        for (int n = 0; n < 16; ++n) {
            const int row = 2 * r + (n >> 3), column = n & 7;
            const int i = row < 4 ? row : 7 - row;
            o.index[r][n] = column < 4 ? 4 * i + column : 16 + 4 * i + (7 - column);
        }
    return o;
}

constexpr RowOrder kRowOrder = BuildRowOrder();

inline __m512i Load(const void* p) {
    return _mm512_load_si512(p);
}

// Prescales the edge coefficients of two rows (u = 0: every v but the DC; u > 0: v = 0).
inline __m512i ScaleEdges(__m512i x, __mmask16 edges) {
    const __m512i scaled = _mm512_mask_mullo_epi32(x, edges, x, _mm512_set1_epi32(181));
    return _mm512_mask_srai_epi32(x, edges, scaled, 7);
}

// The samples from the four quadrant sums (rounding term already in the even one).
inline void StoreQuadrantSums(const __m512i (&p)[4], int32_t* values) {
    const __m512i a = _mm512_add_epi32(p[0], p[2]), b = _mm512_add_epi32(p[1], p[3]);
    const __m512i c = _mm512_sub_epi32(p[0], p[2]), d = _mm512_sub_epi32(p[1], p[3]);
    const __m512i topLeft = _mm512_srai_epi32(_mm512_add_epi32(a, b), 11);
    const __m512i topRight = _mm512_srai_epi32(_mm512_sub_epi32(a, b), 11);
    const __m512i bottomLeft = _mm512_srai_epi32(_mm512_add_epi32(c, d), 11);
    const __m512i bottomRight = _mm512_srai_epi32(_mm512_sub_epi32(c, d), 11);
    for (int r = 0; r < 4; ++r) {
        const __m512i index = Load(kRowOrder.index[r]);
        const __m512i rows = r < 2 ? _mm512_permutex2var_epi32(topLeft, index, topRight)
                                   : _mm512_permutex2var_epi32(bottomLeft, index, bottomRight);
        _mm512_storeu_si512(values + 16 * r, rows);
    }
}

// Sum over a quadrant's eight input pairs of each pair's product with its kernel: the four
// dwords of every 128-bit lane of a are pairs order[0] to order[3], those of b the others.
inline __m512i EightPairSums(__m512i a, __m512i b, const int16_t (*kernels)[4][8],
                             const int (&order)[8]) {
    const __m512i x[8] = {
        _mm512_shuffle_epi32(a, _MM_PERM_AAAA), _mm512_shuffle_epi32(a, _MM_PERM_BBBB),
        _mm512_shuffle_epi32(a, _MM_PERM_CCCC), _mm512_shuffle_epi32(a, _MM_PERM_DDDD),
        _mm512_shuffle_epi32(b, _MM_PERM_AAAA), _mm512_shuffle_epi32(b, _MM_PERM_BBBB),
        _mm512_shuffle_epi32(b, _MM_PERM_CCCC), _mm512_shuffle_epi32(b, _MM_PERM_DDDD)};
    __m512i m[8];
    for (int n = 0; n < 8; ++n) m[n] = _mm512_madd_epi16(x[n], Load(kernels[order[n]]));
    return _mm512_add_epi32(
        _mm512_add_epi32(_mm512_add_epi32(m[0], m[1]), _mm512_add_epi32(m[2], m[3])),
        _mm512_add_epi32(_mm512_add_epi32(m[4], m[5]), _mm512_add_epi32(m[6], m[7])));
}

// All eight input pairs of quadrant q for the inverse: pairs 4h to 4h + 3 of the quadrant
// fill 128-bit lane 2 (q & 1) + h of x, repeated here into every lane.
template <int q>
inline __m512i DenseQuadrant(__m512i x) {
    constexpr int lane = 2 * (q & 1);
    constexpr int order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    return EightPairSums(_mm512_shuffle_i32x4(x, x, lane * 0x55),
                         _mm512_shuffle_i32x4(x, x, (lane + 1) * 0x55),
                         kTransformPairTables.inverse[q], order);
}

template <bool lowCorner>
void Inverse(const int32_t* coefficients, int32_t* values) {
    const __m512i* c = reinterpret_cast<const __m512i*>(coefficients);
    const __m512i rows01 = ScaleEdges(_mm512_loadu_si512(c), 0x01FE);
    const __m512i rows23 = ScaleEdges(_mm512_loadu_si512(c + 1), 0x0101);
    // The operands fit in 16 bits (coefficients up to 2047, edge-scaled ones up to 1448).
    const __m512i low = _mm512_packs_epi32(rows01, rows23);
    __m512i p[4];
    if (lowCorner) {
        // The pairs stay in registers: each quadrant's two come out of an in-lane shuffle.
        const __m512i pairs[2] = {_mm512_permutexvar_epi16(Load(kLowCornerOrder.index[0]), low),
                                  _mm512_permutexvar_epi16(Load(kLowCornerOrder.index[1]), low)};
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) {
            const __m512i x = pairs[q >> 1];
            const __m512i first = (q & 1) ? _mm512_shuffle_epi32(x, _MM_PERM_CCCC)
                                          : _mm512_shuffle_epi32(x, _MM_PERM_AAAA);
            const __m512i second = (q & 1) ? _mm512_shuffle_epi32(x, _MM_PERM_DDDD)
                                           : _mm512_shuffle_epi32(x, _MM_PERM_BBBB);
            p[q] = _mm512_add_epi32(
                _mm512_madd_epi16(first, Load(kTransformPairTables.inverse[q][0])),
                _mm512_madd_epi16(second, Load(kTransformPairTables.inverse[q][2])));
        }
    } else {
        const __m512i rows45 = ScaleEdges(_mm512_loadu_si512(c + 2), 0x0101);
        const __m512i rows67 = ScaleEdges(_mm512_loadu_si512(c + 3), 0x0101);
        const __m512i high = _mm512_packs_epi32(rows45, rows67);
        const __m512i pairs[2] = {_mm512_permutex2var_epi16(low, Load(kPairOrder.index[0]), high),
                                  _mm512_permutex2var_epi16(low, Load(kPairOrder.index[1]), high)};
        p[0] = DenseQuadrant<0>(pairs[0]);
        p[1] = DenseQuadrant<1>(pairs[0]);
        p[2] = DenseQuadrant<2>(pairs[1]);
        p[3] = DenseQuadrant<3>(pairs[1]);
    }
    // Every sample takes the even quadrant with a plus sign: the rounding term goes there.
    p[0] = _mm512_add_epi32(p[0], _mm512_set1_epi32(1024));
    StoreQuadrantSums(p, values);
}

// True when every coefficient outside rows and columns 0 to 3 is zero.
inline bool OnlyLowCorner(const int32_t* coefficients) {
    const __m512i* c = reinterpret_cast<const __m512i*>(coefficients);
    const __m512i top = _mm512_or_si512(_mm512_loadu_si512(c), _mm512_loadu_si512(c + 1));
    const __m512i bottom = _mm512_or_si512(_mm512_loadu_si512(c + 2), _mm512_loadu_si512(c + 3));
    // Columns 4 to 7 of rows 0 to 3 are lanes 4 to 7 and 12 to 15 of the first two registers.
    return (_mm512_mask_test_epi32_mask(0xF0F0, top, top) |
            _mm512_test_epi32_mask(bottom, bottom)) == 0;
}

// The coefficients in natural order from the quadrant sums, in two stages. Lane 4g + l of
// quadrant q = 2 pu + pv holds coefficient (pu + 2g, pv + 2l). Table h joins the two
// quadrants of one row parity into their rows g = 2h and 2h + 1, columns 0 to 7 in order
// (index bit 4 takes the odd columns); the even and the odd rows are then interleaved 256
// bits at a time.
struct CoefficientOrder {
    alignas(64) int32_t index[2][16];
};

constexpr CoefficientOrder BuildCoefficientOrder() {
    CoefficientOrder o{};
    for (int h = 0; h < 2; ++h)
        for (int n = 0; n < 16; ++n) {
            const int g = 2 * h + (n >> 3), v = n & 7;
            o.index[h][n] = (v & 1 ? 16 : 0) + 4 * g + (v >> 1);
        }
    return o;
}

constexpr CoefficientOrder kCoefficientOrder = BuildCoefficientOrder();

// Columns j and 7 - j swap within each row of a register of two rows.
inline __m512i MirrorColumns(__m512i x) {
    return _mm512_permutexvar_epi32(
        _mm512_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8), x);
}

// Quadrant sums of the folded corner against the forward kernel: pairs 0, 1, 4, 5 of the
// quadrant's inputs lie in 128-bit lane 0 of the packed corner, pairs 2, 3, 6, 7 in lane 2.
inline __m512i ForwardQuadrant(__m512i packed, int q) {
    constexpr int order[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    return EightPairSums(_mm512_shuffle_i32x4(packed, packed, 0x00),
                         _mm512_shuffle_i32x4(packed, packed, 0xAA),
                         kTransformPairTables.forward[q], order);
}

void ForwardTransform8x8_Avx512(const int32_t* samples, int32_t* coefficients) {
    const __m512i* in = reinterpret_cast<const __m512i*>(samples);
    // Rows 7 - i beside rows i: the halves of rows 6, 7 and 4, 5 swapped.
    const __m512i top[2] = {_mm512_loadu_si512(in), _mm512_loadu_si512(in + 1)};
    const __m512i bottom[2] = {
        _mm512_shuffle_i64x2(_mm512_loadu_si512(in + 3), _mm512_loadu_si512(in + 3), 0x4E),
        _mm512_shuffle_i64x2(_mm512_loadu_si512(in + 2), _mm512_loadu_si512(in + 2), 0x4E)};
    // Quadrant q = 2 pu + pv of the corner, rows 0, 1 and rows 2, 3; columns 4 to 7 of each
    // row hold the mirror images of 0 to 3 and are not read.
    __m512i corner[4][2];
    for (int r = 0; r < 2; ++r) {
        const __m512i even = _mm512_add_epi32(top[r], bottom[r]);
        const __m512i odd = _mm512_sub_epi32(top[r], bottom[r]);
        const __m512i evenMirrored = MirrorColumns(even), oddMirrored = MirrorColumns(odd);
        corner[0][r] = _mm512_add_epi32(even, evenMirrored);
        corner[1][r] = _mm512_sub_epi32(even, evenMirrored);
        corner[2][r] = _mm512_add_epi32(odd, oddMirrored);
        corner[3][r] = _mm512_sub_epi32(odd, oddMirrored);
    }
    // Edge coefficients of each quadrant (u = 0 or v = 0, not the DC), by lane.
    constexpr __mmask16 edges[4] = {0x111E, 0x000F, 0x1111, 0x0000};
    __m512i sums[4];
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
        // Folded sums of four samples fit in 16 bits.
        const __m512i s = ForwardQuadrant(_mm512_packs_epi32(corner[q][0], corner[q][1]), q);
        const __m512i scaled =
            _mm512_mask_srai_epi32(s, edges[q], _mm512_mullo_epi32(s, _mm512_set1_epi32(181)), 7);
        sums[q] = _mm512_srai_epi32(_mm512_add_epi32(scaled, _mm512_set1_epi32(1024)), 11);
    }
    __m512i* out = reinterpret_cast<__m512i*>(coefficients);
    for (int h = 0; h < 2; ++h) {
        const __m512i index = Load(kCoefficientOrder.index[h]);
        const __m512i even = _mm512_permutex2var_epi32(sums[0], index, sums[1]);
        const __m512i odd = _mm512_permutex2var_epi32(sums[2], index, sums[3]);
        // Rows 4h, 4h + 1 from the first rows of each, then rows 4h + 2, 4h + 3.
        _mm512_storeu_si512(out + 2 * h, _mm512_shuffle_i64x2(even, odd, 0x44));
        _mm512_storeu_si512(out + 2 * h + 1, _mm512_shuffle_i64x2(even, odd, 0xEE));
    }
}

void InverseTransform8x8_Avx512(const int32_t* coefficients, int32_t* values) {
    if (OnlyLowCorner(coefficients))
        Inverse<true>(coefficients, values);
    else
        Inverse<false>(coefficients, values);
}

}  // namespace

void InitTransformAvx512(BlockDsp& dsp) {
    dsp.ForwardTransform8x8 = ForwardTransform8x8_Avx512;
    dsp.InverseTransform8x8 = InverseTransform8x8_Avx512;
}

}  // namespace vorma::codec

#endif
