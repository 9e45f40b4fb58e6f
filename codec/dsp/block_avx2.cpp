// AVX2 block load: a whole row of 32-bit samples per register. (The SSE2 distortions gain
// nothing from wider registers at 8 bytes a row.)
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

}  // namespace

void InitBlockAvx2(BlockDsp& dsp) {
    dsp.LoadBlock8x8 = LoadBlock8x8_Avx2;
}

}  // namespace vorma::codec

#endif
