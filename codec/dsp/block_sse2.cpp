// SSE2 8x8 block store, copy, mean and distortion kernels. (The plain load compiles to
// the same SSE2 code, so the table keeps it; AVX2 has its own.)
#include "codec/dsp/DspX86.h"

#ifdef VORMA_DSP_X86

#include <emmintrin.h>

namespace vorma::codec {

namespace {

inline __m128i LoadRow(const uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// Rows r and r + 1 of a block in one register.
inline __m128i LoadTwoRows(const uint8_t* p, ptrdiff_t stride) {
    return _mm_unpacklo_epi64(LoadRow(p), LoadRow(p + stride));
}

void StoreBlock8x8_Sse2(const int32_t* values, uint8_t* destination, ptrdiff_t stride) {
    const __m128i* in = reinterpret_cast<const __m128i*>(values);
    for (int i = 0; i < 8; ++i, destination += stride) {
        // Saturation to 16 bits, then to 0 ... 255, clamps exactly like ClampToByte.
        const __m128i w =
            _mm_packs_epi32(_mm_loadu_si128(in + 2 * i), _mm_loadu_si128(in + 2 * i + 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination), _mm_packus_epi16(w, w));
    }
}

void CopyBlock8x8_Sse2(uint8_t* destination, const uint8_t* source, ptrdiff_t stride) {
    for (int i = 0; i < 8; ++i, destination += stride, source += stride)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination), LoadRow(source));
}

// Squared differences of two rows, summed pairwise: lanes 0, 1 columns 0-3, lanes 2, 3
// columns 4-7 (at most 2 * 255^2 per lane).
inline __m128i RowSquares(const uint8_t* a, const uint8_t* b) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i d =
        _mm_sub_epi16(_mm_unpacklo_epi8(LoadRow(a), zero), _mm_unpacklo_epi8(LoadRow(b), zero));
    return _mm_madd_epi16(d, d);
}

// Sums of squares over rows r0 ... r0 + 3, lanes as in RowSquares.
inline __m128i FourRowSquares(const uint8_t* a, const uint8_t* b, ptrdiff_t stride) {
    __m128i s = RowSquares(a, b);
    for (int i = 1; i < 4; ++i) s = _mm_add_epi32(s, RowSquares(a + i * stride, b + i * stride));
    return s;
}

inline uint32_t HorizontalSum(__m128i s) {
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(s));
}

// SSE2 has no 32-bit maximum.
inline __m128i Max32(__m128i a, __m128i b) {
    const __m128i gt = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(gt, a), _mm_andnot_si128(gt, b));
}

uint32_t BlockSSD8x8_Sse2(const uint8_t* a, const uint8_t* b, ptrdiff_t stride) {
    const __m128i top = FourRowSquares(a, b, stride);
    const __m128i bottom = FourRowSquares(a + 4 * stride, b + 4 * stride, stride);
    return HorizontalSum(_mm_add_epi32(top, bottom));
}

int BlockSSD8x8x8_Sse2(const uint8_t* a, const uint8_t* b, ptrdiff_t stride,
                       const ptrdiff_t* offsets, uint32_t* ssd) {
    for (int k = 0; k < 8; ++k) ssd[k] = BlockSSD8x8_Sse2(a, b + offsets[k], stride);
    return FirstSmallestOf8(ssd);
}

uint32_t QuadrantMaxSSD8x8_Sse2(const uint8_t* a, const uint8_t* b, ptrdiff_t stride) {
    const __m128i top = FourRowSquares(a, b, stride);
    const __m128i bottom = FourRowSquares(a + 4 * stride, b + 4 * stride, stride);
    // Lanes 0, 2 of each get the left and right quadrant sums; at most 16 * 255^2, so the
    // signed comparison orders them like unsigned values.
    const __m128i t = _mm_add_epi32(top, _mm_srli_epi64(top, 32));
    const __m128i u = _mm_add_epi32(bottom, _mm_srli_epi64(bottom, 32));
    __m128i m = Max32(t, u);
    m = Max32(m, _mm_shuffle_epi32(m, 0x4E));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(m));
}

int QuadrantMaxSSD8x8x8_Sse2(const uint8_t* a, const uint8_t* b, ptrdiff_t stride,
                             const ptrdiff_t* offsets, uint32_t* distortions) {
    for (int k = 0; k < 8; ++k) distortions[k] = QuadrantMaxSSD8x8_Sse2(a, b + offsets[k], stride);
    return FirstSmallestOf8(distortions);
}

int BlockSum8x8_Sse2(const uint8_t* block, ptrdiff_t stride) {
    const __m128i zero = _mm_setzero_si128();
    __m128i s = _mm_sad_epu8(LoadTwoRows(block, stride), zero);
    for (int i = 2; i < 8; i += 2)
        s = _mm_add_epi64(s, _mm_sad_epu8(LoadTwoRows(block + i * stride, stride), zero));
    s = _mm_add_epi64(s, _mm_shuffle_epi32(s, 0x4E));
    return _mm_cvtsi128_si32(s);
}

int BlockMean8x8_Sse2(const uint8_t* block, ptrdiff_t stride) {
    return (BlockSum8x8_Sse2(block, stride) + 32) >> 6;
}

// The rows are summed as they pass through the registers.
int CopyBlockMean8x8_Sse2(uint8_t* destination, const uint8_t* source, ptrdiff_t stride) {
    const __m128i zero = _mm_setzero_si128();
    __m128i s = zero;
    for (int i = 0; i < 8; i += 2) {
        const __m128i a = LoadRow(source + i * stride), b = LoadRow(source + (i + 1) * stride);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + i * stride), a);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + (i + 1) * stride), b);
        s = _mm_add_epi64(s, _mm_sad_epu8(_mm_unpacklo_epi64(a, b), zero));
    }
    s = _mm_add_epi64(s, _mm_shuffle_epi32(s, 0x4E));
    return (_mm_cvtsi128_si32(s) + 32) >> 6;
}

}  // namespace

void InitBlockSse2(BlockDsp& dsp) {
    dsp.StoreBlock8x8 = StoreBlock8x8_Sse2;
    dsp.CopyBlock8x8 = CopyBlock8x8_Sse2;
    dsp.BlockSSD8x8 = BlockSSD8x8_Sse2;
    dsp.BlockSSD8x8x8 = BlockSSD8x8x8_Sse2;
    dsp.QuadrantMaxSSD8x8 = QuadrantMaxSSD8x8_Sse2;
    dsp.QuadrantMaxSSD8x8x8 = QuadrantMaxSSD8x8x8_Sse2;
    dsp.BlockMean8x8 = BlockMean8x8_Sse2;
    dsp.BlockSum8x8 = BlockSum8x8_Sse2;
    dsp.CopyBlockMean8x8 = CopyBlockMean8x8_Sse2;
}

}  // namespace vorma::codec

#endif
