#include "app/media/CameraOffPicture.h"

#include <algorithm>
#include <cstdlib>

namespace vorma {
namespace {

struct Colour {
    std::uint8_t b, g, r;
};

constexpr Colour kField{48, 40, 40};
constexpr Colour kCamera{200, 200, 200};
constexpr Colour kSlash{40, 40, 210};

}  // namespace

std::vector<std::uint8_t> CameraOffPicture(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(height));
    // The camera: a body and a lens, a third of the picture wide, in the middle.
    const int bodyW = std::max(4, width / 4), bodyH = std::max(3, height / 5);
    const int lensW = bodyW / 3;
    const int left = (width - bodyW - lensW) / 2, top = (height - bodyH) / 2;
    const int thick = std::max(1, std::min(width, height) / 40);
    for (int y = 0; y < height; ++y) {
        // Row 0 of the buffer is the bottom line.
        std::uint8_t* row = bits.data() + stride * static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            Colour c = kField;
            const bool inBody = x >= left && x < left + bodyW && y >= top && y < top + bodyH;
            // The lens widens from the body's side, a triangle pointing at it.
            const int lx = x - (left + bodyW);
            const bool inLens = lx >= 0 && lx < lensW &&
                                std::abs(2 * (y - (top + bodyH / 2))) <= bodyH * (lx + 1) / lensW;
            if (inBody || inLens) c = kCamera;
            // The slash, corner to corner across the camera.
            const int sx = x - left, sy = y - (top - bodyH / 2);
            const int spanW = bodyW + lensW, spanH = 2 * bodyH;
            if (sx >= 0 && sx < spanW && sy >= 0 && sy < spanH &&
                std::abs(sx * spanH - (spanH - sy) * spanW) <= thick * spanW * 2)
                c = kSlash;
            row[3 * x] = c.b;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.r;
        }
    }
    return bits;
}

}  // namespace vorma
