// SSE2 quantisation: eight coefficients at a time in 16 bits, the division by 2^s as a
// high multiply by 2^(16 - s).
#include "codec/dsp/DspX86.h"

#ifdef VORMA_DSP_X86

#include <emmintrin.h>

#include "codec/dsp/CodecTables.h"
#include "codec/dsp/quantize_x86.h"

namespace vorma::codec {

QuantizeLanes::QuantizeLanes() {
    for (int q = 0; q < 4; ++q)
        for (int k = 0; k < 64; ++k) {
            const int s = QuantShift[q][k];
            half[q][k] = static_cast<uint16_t>(s > 0 ? 1 << (s - 1) : 0);
            divide[q][k] = static_cast<uint16_t>(s > 0 ? 1 << (16 - s) : 0);
            keep[q][k] = static_cast<uint16_t>(s > 0 ? 0 : 0xFFFF);
            step[q][k] = static_cast<uint16_t>(1 << s);
        }
    for (int p = 0; p < 64; ++p)
        for (int i = 0; i < 4; ++i) {
            const int k = Zigzag[p] - 16 * i;
            scan[p / 16][i][p % 16] = static_cast<uint8_t>(k >= 0 && k < 16 ? k : 0x80);
        }
}

const QuantizeLanes& QuantizeLaneTable() {
    static const QuantizeLanes lanes;
    return lanes;
}

namespace {

inline __m128i Load(const uint16_t* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

const QuantizeLanes& Lanes() {
    return QuantizeLaneTable();
}

// The 16-bit formula holds for |c| up to 16383; the forward transform of samples stays far
// below, and anything else takes the scalar path.
struct Eight {
    __m128i coefficients, levels, outside;
};

// Levels of the natural-order coefficients k ... k + 7, and where a coefficient is too large.
inline Eight QuantizeEight(const int32_t* coefficients, int k, int q, const QuantizeLanes& t) {
    const __m128i* in = reinterpret_cast<const __m128i*>(coefficients + k);
    const __m128i limit = _mm_set1_epi16(16383);
    const __m128i negLimit = _mm_set1_epi16(-16383);
    const __m128i max = _mm_set1_epi16(1023);
    const __m128i c = _mm_packs_epi32(_mm_loadu_si128(in), _mm_loadu_si128(in + 1));
    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi16(c, limit), _mm_cmplt_epi16(c, negLimit));
    const __m128i sign = _mm_srai_epi16(c, 15);
    const __m128i a = _mm_sub_epi16(_mm_xor_si128(c, sign), sign);
    __m128i level = _mm_mulhi_epu16(_mm_add_epi16(a, Load(t.half[q] + k)), Load(t.divide[q] + k));
    level = _mm_or_si128(level, _mm_and_si128(a, Load(t.keep[q] + k)));
    level = _mm_sub_epi16(_mm_xor_si128(level, sign), sign);
    // A positive level whose reconstruction passes 1023 is lowered by one.
    const __m128i reconstruction = _mm_mullo_epi16(level, Load(t.step[q] + k));
    level = _mm_add_epi16(level, _mm_cmpgt_epi16(reconstruction, max));
    return {c, level, outside};
}

// Terms of four coefficients from the 32-bit c^2 - d^2 of each.
inline __m128i GainTerms(__m128i squares, __m128i price) {
    const __m128i term = _mm_sub_epi32(_mm_slli_epi32(squares, 8), price);
    return _mm_and_si128(term, _mm_cmpgt_epi32(term, _mm_setzero_si128()));
}

// Gain terms of the eight coefficients of e (natural k ... k + 7), the DC left out.
// |c| and d = c - reconstruction stay below 2^15 inside the 16-bit range, so one
// multiply-add of the pairs (c, d) and (c, -d) gives c^2 - d^2 in 32 bits.
inline __m128i GainOfEight(const Eight& e, int k, int q, const QuantizeLanes& t, __m128i price) {
    const __m128i c = e.coefficients;
    const __m128i d = _mm_sub_epi16(c, _mm_mullo_epi16(e.levels, Load(t.step[q] + k)));
    const __m128i n = _mm_sub_epi16(_mm_setzero_si128(), d);
    __m128i low =
        GainTerms(_mm_madd_epi16(_mm_unpacklo_epi16(c, d), _mm_unpacklo_epi16(c, n)), price);
    const __m128i high =
        GainTerms(_mm_madd_epi16(_mm_unpackhi_epi16(c, d), _mm_unpackhi_epi16(c, n)), price);
    if (k == 0) low = _mm_and_si128(low, _mm_set_epi32(-1, -1, -1, 0));
    return _mm_add_epi32(low, high);
}

// The levels and their scan-order mask; with kGain also the gain at price.
template <bool kGain>
uint64_t Quantize(const int32_t* coefficients, int32_t* levels, int q, uint32_t price,
                  uint32_t* gain) {
    const QuantizeLanes& t = Lanes();
    const __m128i p = _mm_set1_epi32(static_cast<int32_t>(price));
    __m128i outside = _mm_setzero_si128(), sum = _mm_setzero_si128();
    uint64_t zero = 0;  // natural indices of the zero levels
    for (int k = 0; k < 64; k += 16) {
        __m128i pair[2];
        for (int h = 0; h < 2; ++h) {
            const Eight e = QuantizeEight(coefficients, k + 8 * h, q, t);
            outside = _mm_or_si128(outside, e.outside);
            if constexpr (kGain) sum = _mm_add_epi32(sum, GainOfEight(e, k + 8 * h, q, t, p));
            __m128i* out = reinterpret_cast<__m128i*>(levels + k + 8 * h);
            _mm_storeu_si128(out, _mm_srai_epi32(_mm_unpacklo_epi16(e.levels, e.levels), 16));
            _mm_storeu_si128(out + 1, _mm_srai_epi32(_mm_unpackhi_epi16(e.levels, e.levels), 16));
            pair[h] = e.levels;
        }
        // Saturation keeps every nonzero level nonzero.
        const __m128i bytes = _mm_packs_epi16(pair[0], pair[1]);
        const int flags = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
        zero |= uint64_t{static_cast<uint16_t>(flags)} << k;
    }
    if (_mm_movemask_epi8(outside) != 0) {
        if constexpr (kGain) return QuantizeBlockGain_C(coefficients, levels, q, price, gain);
        return QuantizeBlock_C(coefficients, levels, q);
    }
    levels[0] = (coefficients[0] + 4) >> 3;
    if constexpr (kGain) {
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
        *gain = static_cast<uint32_t>(_mm_cvtsi128_si32(sum));
    }
    return ScanOrderMask(~zero & ~uint64_t{1});
}

uint64_t QuantizeBlock_Sse2(const int32_t* coefficients, int32_t* levels, int q) {
    return Quantize<false>(coefficients, levels, q, 0, nullptr);
}

uint64_t QuantizeBlockGain_Sse2(const int32_t* coefficients, int32_t* levels, int q, uint32_t price,
                                uint32_t* gain) {
    return Quantize<true>(coefficients, levels, q, price, gain);
}

}  // namespace

void InitQuantizeSse2(BlockDsp& dsp) {
    Lanes();
    dsp.QuantizeBlock = QuantizeBlock_Sse2;
    dsp.QuantizeBlockGain = QuantizeBlockGain_Sse2;
}

}  // namespace vorma::codec

#endif
