#include "DrawPicture.h"

#include <QImage>
#include <QPainter>

#include "ViewScale.h"

namespace vorma {

std::size_t PaddedRowBytes(int width) {
    return width > 0 ? (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3} : 0;
}

void DrawPicture(QPainter& painter, int width, int height, const std::uint8_t* bits,
                 std::size_t size, std::uint32_t scale) {
    if (!bits || width <= 0 || height <= 0) return;
    const std::size_t stride = PaddedRowBytes(width);
    if (size / stride < static_cast<std::size_t>(height)) return;
    const QImage bottomUp(bits, width, height, static_cast<qsizetype>(stride),
                          QImage::Format_BGR888);
    const QRect target(kPictureLeft, kPictureTop,
                       static_cast<int>(ScaledLength(scale, static_cast<std::uint32_t>(width))),
                       static_cast<int>(ScaledLength(scale, static_cast<std::uint32_t>(height))));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, bottomUp.mirrored(false, true));
    painter.restore();
}

}  // namespace vorma
