// SSE2 8x8 transforms: the four parity quadrants as 16 x 16 products of 16-bit pairs.
#include "dsp/DspX86.h"

#ifdef VORMA_DSP_X86

#include "dsp/TransformPairTables.h"
#include "dsp/transform_x86.h"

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

void ForwardTransform8x8_Sse2(const int32_t* samples, int32_t* coefficients) {
    const TransformPairTables& t = kTransformPairTables;
    __m128i in[4][2];
    FoldSamples(samples, in);
    // One row parity at a time keeps the sums in registers.
    for (int pu = 0; pu < 2; ++pu) {
        __m128i even[4], odd[4];  // columns v = 0, 2, 4, 6 and 1, 3, 5, 7
        QuadrantSums<false>(t.forward[2 * pu], in[2 * pu][0], in[2 * pu][1], even);
        QuadrantSums<false>(t.forward[2 * pu + 1], in[2 * pu + 1][0], in[2 * pu + 1][1], odd);
        for (int a = 0; a < 4; ++a) {
            const int u = pu + 2 * a;
            const __m128i lo = _mm_unpacklo_epi32(even[a], odd[a]);
            const __m128i hi = _mm_unpackhi_epi32(even[a], odd[a]);
            __m128i* out = reinterpret_cast<__m128i*>(coefficients + 8 * u);
            _mm_storeu_si128(out, Round11(ScaleEdgesOfRow(lo, u, 0)));
            _mm_storeu_si128(out + 1, Round11(ScaleEdgesOfRow(hi, u, 1)));
        }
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
