#include "video/BgrLines.h"

#include <cstring>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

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

void StreamLine(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes) {
#if defined(__x86_64__)
    // Streaming stores need 16-byte aligned targets: the ragged ends are copied plainly.
    const std::size_t head = (16 - reinterpret_cast<std::uintptr_t>(to) % 16) % 16;
    if (bytes < head + 64) {
        std::memcpy(to, from, bytes);
        return;
    }
    std::memcpy(to, from, head);
    std::size_t i = head;
    for (; i + 64 <= bytes; i += 64) {
        const auto* s = reinterpret_cast<const __m128i*>(from + i);
        auto* d = reinterpret_cast<__m128i*>(to + i);
        const __m128i a = _mm_loadu_si128(s), b = _mm_loadu_si128(s + 1),
                      c = _mm_loadu_si128(s + 2), e = _mm_loadu_si128(s + 3);
        _mm_stream_si128(d, a);
        _mm_stream_si128(d + 1, b);
        _mm_stream_si128(d + 2, c);
        _mm_stream_si128(d + 3, e);
    }
    std::memcpy(to + i, from + i, bytes - i);
    // Streaming stores are weakly ordered: they must all be seen before whatever hands the
    // picture over.
    _mm_sfence();
#else
    std::memcpy(to, from, bytes);
#endif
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
