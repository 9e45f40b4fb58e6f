// AVX2 quantisation and its gain: sixteen coefficients at a time in 16 bits, by the
// formulas of the SSE2 quantiser.
#include "codec/dsp/DspX86.h"

#ifdef VORMA_DSP_X86

#include <immintrin.h>

#include "codec/dsp/CodecTables.h"
#include "codec/dsp/quantize_x86.h"

namespace vorma::codec {

namespace {

inline __m256i Load(const uint16_t* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

// Terms of eight coefficients from the 32-bit c^2 - d^2 of each.
inline __m256i GainTerms(__m256i squares, __m256i price) {
    const __m256i term = _mm256_sub_epi32(_mm256_slli_epi32(squares, 8), price);
    return _mm256_and_si256(term, _mm256_cmpgt_epi32(term, _mm256_setzero_si256()));
}

// The 16-bit formula holds for |c| up to 16383, as in the SSE2 quantiser.
struct Sixteen {
    __m256i coefficients, levels, outside;
};

// Levels of the natural-order coefficients k ... k + 15, and where a coefficient is too large.
inline Sixteen QuantizeSixteen(const int32_t* coefficients, int k, int q, const QuantizeLanes& t) {
    const __m256i limit = _mm256_set1_epi16(16383);
    const __m256i negLimit = _mm256_set1_epi16(-16383);
    const __m256i max = _mm256_set1_epi16(1023);
    const __m256i* in = reinterpret_cast<const __m256i*>(coefficients + k);
    // Packing works per 128-bit half; the permute restores natural order.
    const __m256i c = _mm256_permute4x64_epi64(
        _mm256_packs_epi32(_mm256_loadu_si256(in), _mm256_loadu_si256(in + 1)), 0xD8);
    const __m256i outside =
        _mm256_or_si256(_mm256_cmpgt_epi16(c, limit), _mm256_cmpgt_epi16(negLimit, c));
    const __m256i sign = _mm256_srai_epi16(c, 15);
    const __m256i a = _mm256_sub_epi16(_mm256_xor_si256(c, sign), sign);
    __m256i level =
        _mm256_mulhi_epu16(_mm256_add_epi16(a, Load(t.half[q] + k)), Load(t.divide[q] + k));
    level = _mm256_or_si256(level, _mm256_and_si256(a, Load(t.keep[q] + k)));
    level = _mm256_sub_epi16(_mm256_xor_si256(level, sign), sign);
    // A positive level whose reconstruction passes 1023 is lowered by one.
    const __m256i step = Load(t.step[q] + k);
    level = _mm256_add_epi16(level, _mm256_cmpgt_epi16(_mm256_mullo_epi16(level, step), max));
    return {c, level, outside};
}

// Gain terms of the sixteen coefficients of e (natural k ... k + 15), the DC left out.
// |c| and d = c - reconstruction stay below 2^15 inside the 16-bit range, so one
// multiply-add of the pairs (c, d) and (c, -d) gives c^2 - d^2 in 32 bits.
inline __m256i GainOfSixteen(const Sixteen& e, int k, int q, const QuantizeLanes& t,
                             __m256i price) {
    const __m256i c = e.coefficients;
    const __m256i d = _mm256_sub_epi16(c, _mm256_mullo_epi16(e.levels, Load(t.step[q] + k)));
    const __m256i n = _mm256_sub_epi16(_mm256_setzero_si256(), d);
    // Per 128-bit half the low four and the high four coefficients; the DC is the first
    // lane of the first low part.
    __m256i low = GainTerms(
        _mm256_madd_epi16(_mm256_unpacklo_epi16(c, d), _mm256_unpacklo_epi16(c, n)), price);
    const __m256i high = GainTerms(
        _mm256_madd_epi16(_mm256_unpackhi_epi16(c, d), _mm256_unpackhi_epi16(c, n)), price);
    if (k == 0) low = _mm256_and_si256(low, _mm256_setr_epi32(0, -1, -1, -1, -1, -1, -1, -1));
    return _mm256_add_epi32(low, high);
}

// The levels and their scan-order mask; with kGain also the gain at price.
template <bool kGain>
uint64_t Quantize(const int32_t* coefficients, int32_t* levels, int q, uint32_t price,
                  uint32_t* gain) {
    const QuantizeLanes& t = QuantizeLaneTable();
    const __m256i p = _mm256_set1_epi32(static_cast<int32_t>(price));
    __m256i outside = _mm256_setzero_si256(), sum = _mm256_setzero_si256();
    __m128i zero[4];  // all ones where the level at natural index 16i + n is 0, [i] byte n
    for (int k = 0; k < 64; k += 32) {
        __m256i pair[2];
        for (int h = 0; h < 2; ++h) {
            const Sixteen e = QuantizeSixteen(coefficients, k + 16 * h, q, t);
            outside = _mm256_or_si256(outside, e.outside);
            if constexpr (kGain) sum = _mm256_add_epi32(sum, GainOfSixteen(e, k + 16 * h, q, t, p));
            __m256i* out = reinterpret_cast<__m256i*>(levels + k + 16 * h);
            _mm256_storeu_si256(out, _mm256_cvtepi16_epi32(_mm256_castsi256_si128(e.levels)));
            _mm256_storeu_si256(out + 1,
                                _mm256_cvtepi16_epi32(_mm256_extracti128_si256(e.levels, 1)));
            pair[h] = e.levels;
        }
        // Saturation keeps every nonzero level nonzero; the permute undoes the per-half pack.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packs_epi16(pair[0], pair[1]), 0xD8);
        const __m256i flags = _mm256_cmpeq_epi8(bytes, _mm256_setzero_si256());
        zero[k / 16] = _mm256_castsi256_si128(flags);
        zero[k / 16 + 1] = _mm256_extracti128_si256(flags, 1);
    }
    if (_mm256_movemask_epi8(outside) != 0) {
        if constexpr (kGain) return QuantizeBlockGain_C(coefficients, levels, q, price, gain);
        return QuantizeBlock_C(coefficients, levels, q);
    }
    levels[0] = (coefficients[0] + 4) >> 3;
    if constexpr (kGain) {
        __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
        *gain = static_cast<uint32_t>(_mm_cvtsi128_si32(s));
    }
    // The flags in scan order, sixteen positions from each of the four natural quarters.
    uint64_t zeroScan = 0;
    for (int j = 0; j < 4; ++j) {
        __m128i s = _mm_setzero_si128();
        for (int i = 0; i < 4; ++i) {
            const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(t.scan[j][i]));
            s = _mm_or_si128(s, _mm_shuffle_epi8(zero[i], c));
        }
        zeroScan |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(s))} << (16 * j);
    }
    return ~zeroScan & ~uint64_t{1};
}

uint64_t QuantizeBlock_Avx2(const int32_t* coefficients, int32_t* levels, int q) {
    return Quantize<false>(coefficients, levels, q, 0, nullptr);
}

uint64_t QuantizeBlockGain_Avx2(const int32_t* coefficients, int32_t* levels, int q, uint32_t price,
                                uint32_t* gain) {
    return Quantize<true>(coefficients, levels, q, price, gain);
}

}  // namespace

void InitQuantizeAvx2(BlockDsp& dsp) {
    QuantizeLaneTable();
    dsp.QuantizeBlock = QuantizeBlock_Avx2;
    dsp.QuantizeBlockGain = QuantizeBlockGain_Avx2;
}

}  // namespace vorma::codec

#endif
