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

// out[g] = four 32-bit sums of output group g over the quadrant's 16 inputs. Coefficient
// blocks mostly end before the quadrant's last two rows (frequencies 4 to 7), so the inverse
// skips their products when they are all zero.
template <bool skipZeroTail>
inline void QuadrantSums(const int16_t (*m)[4][8], __m128i in0, __m128i in1, __m128i out[4]) {
    const __m128i pairs[8] = {
        _mm_shuffle_epi32(in0, 0x00), _mm_shuffle_epi32(in0, 0x55), _mm_shuffle_epi32(in0, 0xAA),
        _mm_shuffle_epi32(in0, 0xFF), _mm_shuffle_epi32(in1, 0x00), _mm_shuffle_epi32(in1, 0x55),
        _mm_shuffle_epi32(in1, 0xAA), _mm_shuffle_epi32(in1, 0xFF),
    };
    const int used = skipZeroTail && IsZero(in1) ? 4 : 8;
    for (int g = 0; g < 4; ++g) {
        __m128i sum = MulPair(pairs[0], m[0][g]);
        for (int p = 1; p < used; ++p) sum = _mm_add_epi32(sum, MulPair(pairs[p], m[p][g]));
        out[g] = sum;
    }
}

void ForwardTransform8x8_Sse2(const int32_t* samples, int32_t* coefficients) {
    const TransformPairTables& t = PairTables();
    __m128i in[4][2];
    FoldSamples(samples, in);
    __m128i s[4][4];
    for (int q = 0; q < 4; ++q) QuadrantSums<false>(t.forward[q], in[q][0], in[q][1], s[q]);
    for (int pu = 0; pu < 2; ++pu)
        for (int a = 0; a < 4; ++a) {
            const int u = pu + 2 * a;
            // Even and odd columns of row u come from the two quadrants of its parity.
            const __m128i lo = _mm_unpacklo_epi32(s[2 * pu][a], s[2 * pu + 1][a]);
            const __m128i hi = _mm_unpackhi_epi32(s[2 * pu][a], s[2 * pu + 1][a]);
            __m128i* out = reinterpret_cast<__m128i*>(coefficients + 8 * u);
            _mm_storeu_si128(out, Round11(ScaleEdgesOfRow(lo, u, 0)));
            _mm_storeu_si128(out + 1, Round11(ScaleEdgesOfRow(hi, u, 1)));
        }
}

void InverseTransform8x8_Sse2(const int32_t* coefficients, int32_t* values) {
    const TransformPairTables& t = PairTables();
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
    PairTables();
    dsp.ForwardTransform8x8 = ForwardTransform8x8_Sse2;
    dsp.InverseTransform8x8 = InverseTransform8x8_Sse2;
}

}  // namespace vorma::codec

#endif
