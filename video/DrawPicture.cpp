#include "DrawPicture.h"

#include <QPainter>

#include "BgrLines.h"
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
    const BgrLineToRgb32Fn convert = BgrLineToRgb32();
    for (int y = 0; y < height; ++y)
        convert(bits + stride * static_cast<std::size_t>(height - 1 - y),
                reinterpret_cast<std::uint32_t*>(image_.scanLine(y)), width);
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
