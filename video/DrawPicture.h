// Stretched drawing of a bottom-up 24-bit picture at the views' picture position, as
// used by the self view and the partner view.
#pragma once

#include <cstddef>
#include <cstdint>

class QPainter;

namespace vorma {

// Row length of a bottom-up 24-bit bitmap: 3 * width rounded up to a multiple of 4.
std::size_t PaddedRowBytes(int width);

// Draws the whole picture of width x height (rows padded to 4 bytes, bottom line first,
// blue-green-red) into (20, 25) with size scale * width / 100 x scale * height / 100.
// Draws nothing when `size` cannot hold the picture.
void DrawPicture(QPainter& painter, int width, int height, const std::uint8_t* bits,
                 std::size_t size, std::uint32_t scale);

}  // namespace vorma
