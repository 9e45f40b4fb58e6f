// AVX2 block load and luma distortions: a whole row of 32-bit samples per register, and
// two rows of 16-bit differences per register for the SSDs. The eight-position SSD keeps
// the current block in registers and sums the eight results in one reduction.
#include "dsp/DspX86.h"

#ifdef VORMA_DSP_X86

#include <immintrin.h>

namespace vorma::codec {

namespace {

inline __m128i LoadRow(const uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

void LoadBlock8x8_Avx2(const uint8_t* source, ptrdiff_t stride, int32_t* block) {
    for (int i = 0; i < 8; ++i, source += stride)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 8 * i),
                            _mm256_cvtepu8_epi32(LoadRow(source)));
}

// Rows r and r + 1 as sixteen 16-bit samples.
inline __m256i TwoRows(const uint8_t* p, ptrdiff_t stride) {
    const __m128d low = _mm_castsi128_pd(LoadRow(p));
    const __m128d both = _mm_loadh_pd(low, reinterpret_cast<const double*>(p + stride));
    return _mm256_cvtepu8_epi16(_mm_castpd_si128(both));
}

struct Block16 {
    __m256i rows[4];
    Block16(const uint8_t* p, ptrdiff_t stride) {
        for (int i = 0; i < 4; ++i) rows[i] = TwoRows(p + 2 * i * stride, stride);
    }
};

// Eight lanes whose sum is the SSD (each at most 8 x 255^2).
inline __m256i SquareLanes(const Block16& a, const uint8_t* b, ptrdiff_t stride) {
    __m256i s = _mm256_setzero_si256();
    for (int i = 0; i < 4; ++i) {
        const __m256i d = _mm256_sub_epi16(TwoRows(b + 2 * i * stride, stride), a.rows[i]);
        s = _mm256_add_epi32(s, _mm256_madd_epi16(d, d));
    }
    return s;
}

uint32_t BlockSSD8x8_Avx2(const uint8_t* a, const uint8_t* b, ptrdiff_t stride) {
    const __m256i s = SquareLanes(Block16(a, stride), b, stride);
    __m128i t = _mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
    t = _mm_add_epi32(t, _mm_shuffle_epi32(t, 0x4E));
    t = _mm_add_epi32(t, _mm_shuffle_epi32(t, 0xB1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(t));
}

void BlockSSD8x8x8_Avx2(const uint8_t* a, const uint8_t* b, ptrdiff_t stride,
                        const ptrdiff_t* offsets, uint32_t* ssd) {
    const Block16 block(a, stride);
    // Pairwise sums within each 128-bit half leave lane k of each half with a part of SSD k;
    // summing pairs as they come keeps the registers free of spills.
    __m256i pairs[4];
    for (int k = 0; k < 4; ++k)
        pairs[k] = _mm256_hadd_epi32(SquareLanes(block, b + offsets[2 * k], stride),
                                     SquareLanes(block, b + offsets[2 * k + 1], stride));
    const __m256i s0123 = _mm256_hadd_epi32(pairs[0], pairs[1]);
    const __m256i s4567 = _mm256_hadd_epi32(pairs[2], pairs[3]);
    const __m256i total = _mm256_add_epi32(_mm256_permute2x128_si256(s0123, s4567, 0x20),
                                           _mm256_permute2x128_si256(s0123, s4567, 0x31));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(ssd), total);
}

}  // namespace

void InitBlockAvx2(BlockDsp& dsp) {
    dsp.LoadBlock8x8 = LoadBlock8x8_Avx2;
    dsp.BlockSSD8x8 = BlockSSD8x8_Avx2;
    dsp.BlockSSD8x8x8 = BlockSSD8x8x8_Avx2;
}

}  // namespace vorma::codec

#endif
