#include "tests/codec/CameraScene.h"

#include <algorithm>
#include <cstddef>

namespace vorma::codec::test {

void MakeCameraFrame(int width, int height, int frame, uint8_t* bgr) {
    uint32_t noise = 0x9E3779B9u * static_cast<uint32_t>(frame + 1);
    const int side = std::min(width, height) / 2;
    const int phase = frame % 40 < 20 ? frame % 40 : 40 - frame % 40;  // 0 ... 20 ... 0
    const int ox = (width - side) / 2 + 3 * phase - 30;
    const int oy = (height - side) / 2 + phase - 10;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            // Mild sensor noise: one sample in four is off by one.
            const uint32_t bits = (noise >> 16) & 7;
            const int n = bits == 0 ? -1 : (bits == 1 ? 1 : 0);
            int b = 60 + (x * 90) / width + n, g = 90 + (y * 80) / height + n, r = 120 + n;
            const int tx = x - ox, ty = y - oy;
            if (tx >= 0 && ty >= 0 && tx < side && ty < side) {
                const int t = ((tx / 6 + ty / 6) & 1) * 70 + ((tx * ty) & 31);
                b = 40 + t;
                g = 150 - t / 2;
                r = 200 - t;
            }
            uint8_t* p = bgr + 3 * (static_cast<size_t>(y) * width + x);
            p[0] = static_cast<uint8_t>(std::clamp(b, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(r, 0, 255));
        }
}

}  // namespace vorma::codec::test
