// Built with SSSE3 enabled; called only where the processor has it.
#include <tmmintrin.h>

#include "video/BgrLines.h"

namespace vorma {

void BgrLineToRgb32_Ssse3(const std::uint8_t* from, std::uint32_t* to, int width) {
    // Spreads 4 pixels of 3 bytes over 4 words; the top bytes come from the alpha mask.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
    int x = 0;
    // Each load takes 16 bytes for 12 used: the last four bytes must still be in the line.
    for (; x + 6 <= width; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x),
                         _mm_or_si128(_mm_shuffle_epi8(v, spread), alpha));
    }
    BgrLineToRgb32_C(from + 3 * x, to + x, width - x);
}

}  // namespace vorma
