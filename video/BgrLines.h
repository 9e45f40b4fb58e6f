// Conversion of picture lines from the cameras' and the codec's 24-bit blue-green-red form
// to the 32-bit form that painting takes: a plain version and a vector one picked at run
// time. And the copy of whole picture lines that another thread reads much later.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorma {

// Turns `width` pixels of blue, green, red into 0xffRRGGBB words.
using BgrLineToRgb32Fn = void (*)(const std::uint8_t* from, std::uint32_t* to, int width);

void BgrLineToRgb32_C(const std::uint8_t* from, std::uint32_t* to, int width);
#if defined(__x86_64__)
// Needs SSSE3.
void BgrLineToRgb32_Ssse3(const std::uint8_t* from, std::uint32_t* to, int width);
#endif

// The fastest version this processor runs.
BgrLineToRgb32Fn BgrLineToRgb32();

// Copies `bytes` bytes like memcpy, but stores them past the caches: for filling a picture
// that another thread reads only after tens of milliseconds, by when the caches would have
// lost it anyway. The stores are done when it returns. The two may not overlap.
void StreamLine(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes);

}  // namespace vorma
