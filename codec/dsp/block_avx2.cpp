// AVX2 block load and luma distortions: a whole row of 32-bit samples per register, and
// two rows of 16-bit differences per register for the SSDs. The eight-position SSD keeps
// the current block in registers and sums the eight results in one reduction.
#include "codec/dsp/DspX86.h"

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

// Stores eight distortions and finds the first smallest without leaving the registers.
inline int StoreAndPick(__m256i values, uint32_t* distortions) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(distortions), values);
    __m256i m = _mm256_min_epu32(values, _mm256_shuffle_epi32(values, 0x4E));
    m = _mm256_min_epu32(m, _mm256_shuffle_epi32(m, 0xB1));
    m = _mm256_min_epu32(m, _mm256_permute2x128_si256(m, m, 0x01));
    const int equal = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(values, m)));
    return __builtin_ctz(static_cast<unsigned>(equal));
}

int BlockSSD8x8x8_Avx2(const uint8_t* a, const uint8_t* b, ptrdiff_t stride,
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
    return StoreAndPick(total, ssd);
}

// Squares of rows 0-3 (top) and 4-7 (bottom) of one position: lanes 0, 1 of each half hold
// the left quadrant's columns, lanes 2, 3 the right one's; the two halves take alternate rows.
inline __m256i QuadrantSquares(const Block16& a, const uint8_t* b, ptrdiff_t stride) {
    __m256i half[2];
    for (int h = 0; h < 2; ++h) {
        const __m256i d0 = _mm256_sub_epi16(TwoRows(b + 4 * h * stride, stride), a.rows[2 * h]);
        const __m256i d1 =
            _mm256_sub_epi16(TwoRows(b + (4 * h + 2) * stride, stride), a.rows[2 * h + 1]);
        half[h] = _mm256_add_epi32(_mm256_madd_epi16(d0, d0), _mm256_madd_epi16(d1, d1));
    }
    // Per 128-bit half: top left, top right, bottom left, bottom right (of its rows).
    return _mm256_hadd_epi32(half[0], half[1]);
}

// Quadrant sums stay below 2^31, so the signed maximum orders them.
inline __m256i LaneMaxima(__m256i x) {
    x = _mm256_max_epi32(x, _mm256_shuffle_epi32(x, 0x4E));
    return _mm256_max_epi32(x, _mm256_shuffle_epi32(x, 0xB1));
}

int QuadrantMaxSSD8x8x8_Avx2(const uint8_t* a, const uint8_t* b, ptrdiff_t stride,
                             const ptrdiff_t* offsets, uint32_t* distortions) {
    const Block16 block(a, stride);
    // Pair k: position 2k in the low half, 2k + 1 in the high one, each half's four lanes
    // equal to that position's largest quadrant.
    __m256i pairs[4];
    for (int k = 0; k < 4; ++k) {
        const __m256i s = QuadrantSquares(block, b + offsets[2 * k], stride);
        const __m256i t = QuadrantSquares(block, b + offsets[2 * k + 1], stride);
        pairs[k] = LaneMaxima(_mm256_add_epi32(_mm256_permute2x128_si256(s, t, 0x20),
                                               _mm256_permute2x128_si256(s, t, 0x31)));
    }
    // Low half: positions 0, 2, 4, 6; high half: 1, 3, 5, 7.
    const __m256i even = _mm256_unpacklo_epi64(_mm256_unpacklo_epi32(pairs[0], pairs[1]),
                                               _mm256_unpacklo_epi32(pairs[2], pairs[3]));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    return StoreAndPick(_mm256_permutevar8x32_epi32(even, order), distortions);
}

}  // namespace

void InitBlockAvx2(BlockDsp& dsp) {
    dsp.LoadBlock8x8 = LoadBlock8x8_Avx2;
    dsp.BlockSSD8x8 = BlockSSD8x8_Avx2;
    dsp.BlockSSD8x8x8 = BlockSSD8x8x8_Avx2;
    dsp.QuadrantMaxSSD8x8x8 = QuadrantMaxSSD8x8x8_Avx2;
}

}  // namespace vorma::codec

#endif
