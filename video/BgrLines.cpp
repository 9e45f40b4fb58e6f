#include "BgrLines.h"

#include <cstring>

namespace vorma {

void BgrLineToRgb32_C(const std::uint8_t* from, std::uint32_t* to, int width) {
    if (width <= 0) return;
    // Blue, green, red and the next pixel's blue read as one little-endian word are the
    // pixel's 0xffRRGGBB once the top byte is set; the last pixel is read byte by byte,
    // as its fourth byte may lie past the line.
    int x = 0;
    for (; x + 1 < width; ++x) {
        std::uint32_t v;
        std::memcpy(&v, from + 3 * x, 4);
        to[x] = v | 0xff000000u;
    }
    const std::uint8_t* p = from + 3 * x;
    to[x] = 0xff000000u | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

BgrLineToRgb32Fn BgrLineToRgb32() {
#if defined(__x86_64__)
    static const BgrLineToRgb32Fn best = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") ? BgrLineToRgb32_Ssse3 : BgrLineToRgb32_C;
    }();
    return best;
#else
    return BgrLineToRgb32_C;
#endif
}

}  // namespace vorma
