#include "DrawPicture.h"

#include <QPainter>
#include <cstring>

#include "ViewScale.h"

namespace vorma {

std::size_t PaddedRowBytes(int width) {
    return width > 0 ? (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3} : 0;
}

bool PictureImage::Assign(int width, int height, const std::uint8_t* bits, std::size_t size) {
    const std::size_t stride = PaddedRowBytes(width);
    if (!bits || width <= 0 || height <= 0 || size / stride < static_cast<std::size_t>(height)) {
        Clear();
        return false;
    }
    if (image_.width() != width || image_.height() != height ||
        image_.format() != QImage::Format_RGB32)
        image_ = QImage(width, height, QImage::Format_RGB32);
    if (image_.isNull()) return false;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = bits + stride * static_cast<std::size_t>(height - 1 - y);
        auto* to = reinterpret_cast<std::uint32_t*>(image_.scanLine(y));
        // Blue, green, red and the next pixel's blue read as one little-endian word are
        // the pixel's 0xffRRGGBB once the top byte is set; the last pixel of a line is
        // read byte by byte, as its fourth byte may lie past the picture.
        int x = 0;
        for (; x + 1 < width; ++x) {
            std::uint32_t v;
            std::memcpy(&v, from + 3 * x, 4);
            to[x] = v | 0xff000000u;
        }
        const std::uint8_t* p = from + 3 * x;
        to[x] = 0xff000000u | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    }
    return true;
}

void PictureImage::Draw(QPainter& painter, std::uint32_t scale) const {
    if (image_.isNull()) return;
    const QRect target(
        kPictureLeft, kPictureTop,
        static_cast<int>(ScaledLength(scale, static_cast<std::uint32_t>(image_.width()))),
        static_cast<int>(ScaledLength(scale, static_cast<std::uint32_t>(image_.height()))));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, image_);
    painter.restore();
}

void DrawPicture(QPainter& painter, int width, int height, const std::uint8_t* bits,
                 std::size_t size, std::uint32_t scale) {
    PictureImage image;
    if (image.Assign(width, height, bits, size)) image.Draw(painter, scale);
}

}  // namespace vorma
