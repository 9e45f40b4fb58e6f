// SSE2 8x8 transforms: the four parity quadrants as 16 x 16 products of 16-bit pairs.
#include "codec/dsp/DspX86.h"

#ifdef VORMA_DSP_X86

#include "codec/dsp/CodecTables.h"
#include "codec/dsp/TransformPairTables.h"
#include "codec/dsp/transform_x86.h"

namespace vorma::codec {

namespace {

inline __m128i MulPair(__m128i pair, const int16_t* weights) {
    return _mm_madd_epi16(pair, _mm_load_si128(reinterpret_cast<const __m128i*>(weights)));
}

// out[g] = four 32-bit sums of output group g over the quadrant's 16 inputs, one pair of
// inputs at a time. The inverse skips pairs of pairs that are all zero: coefficient blocks
// mostly carry a few low frequencies.
template <bool skipZeros>
inline void QuadrantSums(const int16_t (*m)[4][8], __m128i in0, __m128i in1, __m128i out[4]) {
    const int live = skipZeros ? LiveHalves(in0, in1) : 0xF;
    for (int g = 0; g < 4; ++g) out[g] = _mm_setzero_si128();
#pragma GCC unroll 4
    for (int h = 0; h < 4; ++h) {
        if (!((live >> h) & 1)) continue;
        const __m128i x = h < 2 ? in0 : in1;
        const __m128i first = (h & 1) ? _mm_shuffle_epi32(x, 0xAA) : _mm_shuffle_epi32(x, 0x00);
        const __m128i second = (h & 1) ? _mm_shuffle_epi32(x, 0xFF) : _mm_shuffle_epi32(x, 0x55);
        for (int g = 0; g < 4; ++g)
            out[g] = _mm_add_epi32(out[g], _mm_add_epi32(MulPair(first, m[2 * h][g]),
                                                         MulPair(second, m[2 * h + 1][g])));
    }
}

// The forward transform folds its inputs once more than the inverse: on top of the mirror
// symmetry of rows i, 7 - i and columns j, 7 - j, the even frequencies are symmetric or
// antisymmetric in rows i, 3 - i (u = 0, 4 or u = 2, 6) and columns j, 3 - j (v = 0, 4 or
// v = 2, 6) of a quadrant. That leaves 576 products instead of 1024: the even-even quadrant
// is four 4 x 4 products, the mixed ones two 8 x 8 each, the odd-odd one 16 x 16. Every fold
// is exact, and the sums of up to 16 samples stay within 16 bits for |sample| < 2048.
namespace fold {

// Weight of the value in quadrant row i, column lane j. A column fold leaves x[j] + x[3 - j]
// in lanes j and 3 - j, and x[j] - x[3 - j] there too: negated, as seen from column 3 - j,
// in lanes 2 and 3.
int16_t Weight(int u, int v, int i, int j, bool colFolded, bool difference) {
    const int16_t(&m)[64][64] = TransformMatrix();
    if (!colFolded || j < 2) return m[8 * u + v][8 * i + j];
    const int16_t k = m[8 * u + v][8 * i + 3 - j];
    return difference ? static_cast<int16_t>(-k) : k;
}

// Pair registers of a quadrant held as four rows of four columns (rows 0, 1 in one register
// and 3, 2 in the other). Rotations: 32-bit lane l holds pair (l + r) mod 4 of its source.
// Column folds: lane l holds, from the sum (v = 0, 4) or the difference (v = 2, 6) as output
// lane l needs, pair 2h + l / 2 of the row register.
struct Tables {
    alignas(16) int16_t q0[4][2][8];  // u = 2a, v even: halves h of the row-folded rows
    alignas(16) int16_t q1[4][4][8];  // u = 2a, v odd: rotations of the row-folded rows
    alignas(16) int16_t q2[4][4][8];  // u = 2a + 1, v even: rows 0, 1 then 3, 2, halves h
    alignas(16) int16_t q3[4][8][8];  // u = 2a + 1, v odd: rotations of rows 0, 1 then 3, 2
};

// Row of 16-bit lane 2c + e in register 0 (rows 0, 1) or 1 (rows 3, 2).
constexpr int RowOf(int reg, int c) {
    return reg == 0 ? c >> 1 : 3 - (c >> 1);
}

Tables Build() {
    Tables t{};
    for (int a = 0; a < 4; ++a)
        for (int l = 0; l < 4; ++l)
            for (int e = 0; e < 2; ++e) {
                const int lane = 2 * l + e;
                for (int r = 0; r < 8; ++r) {
                    const int c = (l + r) & 3, reg = r >> 2;
                    if (r < 4)
                        t.q1[a][r][lane] =
                            Weight(2 * a, 2 * l + 1, c >> 1, 2 * (c & 1) + e, false, false);
                    t.q3[a][r][lane] =
                        Weight(2 * a + 1, 2 * l + 1, RowOf(reg, c), 2 * (c & 1) + e, false, false);
                }
                for (int h = 0; h < 2; ++h) {
                    const int c = 2 * h + (l >> 1), j = 2 * (c & 1) + e;
                    const bool difference = l & 1;
                    t.q0[a][h][lane] = Weight(2 * a, 2 * l, h, j, true, difference);
                    for (int reg = 0; reg < 2; ++reg)
                        t.q2[a][2 * reg + h][lane] =
                            Weight(2 * a + 1, 2 * l, RowOf(reg, c), j, true, difference);
                }
            }
    return t;
}

// Filled from the kernel matrix at start-up; no block is transformed before main().
const Tables kTables = Build();

inline __m128i Madd(__m128i pairs, const int16_t* weights) {
    return _mm_madd_epi16(pairs, _mm_load_si128(reinterpret_cast<const __m128i*>(weights)));
}

template <int N>
inline __m128i Dot(const __m128i* pairs, const int16_t (*weights)[8]) {
    __m128i s = Madd(pairs[0], weights[0]);
    for (int r = 1; r < N; ++r) s = _mm_add_epi32(s, Madd(pairs[r], weights[r]));
    return s;
}

inline void Rotations(__m128i x, __m128i* out) {
    out[0] = x;
    out[1] = _mm_shuffle_epi32(x, 0x39);
    out[2] = _mm_shuffle_epi32(x, 0x4E);
    out[3] = _mm_shuffle_epi32(x, 0x93);
}

// Folds columns j, 3 - j of both rows of x and pairs the sums with the differences.
inline void ColumnFold(__m128i x, __m128i* out) {
    const __m128i mirrored = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0x1B), 0x1B);
    const __m128i sum = _mm_add_epi16(x, mirrored), difference = _mm_sub_epi16(x, mirrored);
    out[0] = _mm_unpacklo_epi32(sum, difference);
    out[1] = _mm_unpackhi_epi32(sum, difference);
}

// Coefficient row u from its even (v = 0, 2, 4, 6) and odd (v = 1, 3, 5, 7) raw sums.
inline void StoreRow(__m128i even, __m128i odd, int u, int32_t* coefficients) {
    __m128i* out = reinterpret_cast<__m128i*>(coefficients + 8 * u);
    const __m128i lo = _mm_unpacklo_epi32(even, odd);
    const __m128i hi = _mm_unpackhi_epi32(even, odd);
    _mm_storeu_si128(out, Round11(ScaleEdgesOfRow(lo, u, 0)));
    _mm_storeu_si128(out + 1, Round11(ScaleEdgesOfRow(hi, u, 1)));
}

}  // namespace fold

void ForwardTransform8x8_Sse2(const int32_t* samples, int32_t* coefficients) {
    const fold::Tables& t = fold::kTables;
    // Rows as 16-bit columns 0 1 2 3 7 6 5 4, folded with their mirror rows.
    __m128i r[8];
    for (int i = 0; i < 8; ++i) {
        const __m128i* p = reinterpret_cast<const __m128i*>(samples + 8 * i);
        r[i] =
            _mm_shufflehi_epi16(_mm_packs_epi32(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)), 0x1B);
    }
    __m128i rowSum[4], rowDifference[4];
    for (int i = 0; i < 4; ++i) {
        rowSum[i] = _mm_add_epi16(r[i], r[7 - i]);
        rowDifference[i] = _mm_sub_epi16(r[i], r[7 - i]);
    }
    // Quadrant q = 2 * (u & 1) + (v & 1) as rows 0, 1 (in[q][0]) and 3, 2 (in[q][1]).
    __m128i in[4][2];
    for (int pu = 0; pu < 2; ++pu) {
        const __m128i* f = pu ? rowDifference : rowSum;
        for (int k = 0; k < 2; ++k) {
            const __m128i a = k ? f[3] : f[0], b = k ? f[2] : f[1];
            const __m128i left = _mm_unpacklo_epi64(a, b), right = _mm_unpackhi_epi64(a, b);
            in[2 * pu][k] = _mm_add_epi16(left, right);
            in[2 * pu + 1][k] = _mm_sub_epi16(left, right);
        }
    }
    // Coefficient rows u = 2a and then u = 2a + 1, each from two quadrants (v even, v odd).
    {
        // u even: rows i, 3 - i folded, added for u = 0, 4 and subtracted for u = 2, 6.
        __m128i q0[2][2], q1[2][4];
        for (int s = 0; s < 2; ++s) {
            const __m128i p0 =
                s ? _mm_sub_epi16(in[0][0], in[0][1]) : _mm_add_epi16(in[0][0], in[0][1]);
            const __m128i p1 =
                s ? _mm_sub_epi16(in[1][0], in[1][1]) : _mm_add_epi16(in[1][0], in[1][1]);
            fold::ColumnFold(p0, q0[s]);
            fold::Rotations(p1, q1[s]);
        }
        for (int a = 0; a < 4; ++a)
            fold::StoreRow(fold::Dot<2>(q0[a & 1], t.q0[a]), fold::Dot<4>(q1[a & 1], t.q1[a]),
                           2 * a, coefficients);
    }
    {
        __m128i q2[4], q3[8];
        for (int k = 0; k < 2; ++k) {
            fold::ColumnFold(in[2][k], q2 + 2 * k);
            fold::Rotations(in[3][k], q3 + 4 * k);
        }
        for (int a = 0; a < 4; ++a)
            fold::StoreRow(fold::Dot<4>(q2, t.q2[a]), fold::Dot<8>(q3, t.q3[a]), 2 * a + 1,
                           coefficients);
    }
}

void InverseTransform8x8_Sse2(const int32_t* coefficients, int32_t* values) {
    const TransformPairTables& t = kTransformPairTables;
    __m128i in[4][2];
    GatherCoefficients(coefficients, in);
    __m128i p[4][4];
    for (int q = 0; q < 4; ++q) QuadrantSums<true>(t.inverse[q], in[q][0], in[q][1], p[q]);
    // Mirrored samples take the odd-frequency quadrants with the opposite sign.
    for (int i = 0; i < 4; ++i) {
        const __m128i a = _mm_add_epi32(p[0][i], p[2][i]);
        const __m128i b = _mm_add_epi32(p[1][i], p[3][i]);
        const __m128i c = _mm_sub_epi32(p[0][i], p[2][i]);
        const __m128i d = _mm_sub_epi32(p[1][i], p[3][i]);
        __m128i* top = reinterpret_cast<__m128i*>(values + 8 * i);
        __m128i* bottom = reinterpret_cast<__m128i*>(values + 8 * (7 - i));
        _mm_storeu_si128(top, Round11(_mm_add_epi32(a, b)));
        _mm_storeu_si128(top + 1, _mm_shuffle_epi32(Round11(_mm_sub_epi32(a, b)), 0x1B));
        _mm_storeu_si128(bottom, Round11(_mm_add_epi32(c, d)));
        _mm_storeu_si128(bottom + 1, _mm_shuffle_epi32(Round11(_mm_sub_epi32(c, d)), 0x1B));
    }
}

}  // namespace

void InitTransformSse2(BlockDsp& dsp) {
    dsp.ForwardTransform8x8 = ForwardTransform8x8_Sse2;
    dsp.InverseTransform8x8 = InverseTransform8x8_Sse2;
}

}  // namespace vorma::codec

#endif
