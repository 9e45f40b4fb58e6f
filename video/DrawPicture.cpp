/*
 * Turns bottom-up blue-green-red pictures into top-down 32-bit pixels and paints them, in one of
 * two ways. DrawPictureDirect stores the converted lines straight into the image being painted,
 * which works only unscaled and when the painter would not alter the pixels. PictureImage keeps a
 * converted copy that can be drawn again at any scale. Both check the buffer size before reading
 * and use the same line converter. A caller tries the direct way first and falls back to the copy
 * when it returns false.
 */
#include "video/DrawPicture.h"

#include <QPaintEngine>
#include <QPainter>
#include <cmath>

#include "video/BgrLines.h"
#include "ui/ViewScale.h"

namespace vorma {

namespace {

// The image `painter` paints on, when it is a 32-bit raster image the picture's 0xffRRGGBB
// words can be stored into as they are.
QImage* RasterTarget(const QPainter& painter) {
    QPaintEngine* engine = painter.paintEngine();
    if (!painter.isActive() || !engine || engine->type() != QPaintEngine::Raster) return nullptr;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    // The pixels are fully opaque, so premultiplied and plain alpha hold the same words and all
    // three formats can take them.
    const QImage::Format f = image->format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 &&
        f != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    // With another pixel ratio, painter coordinates would no longer be image pixels.
    return image->devicePixelRatio() == 1.0 ? image : nullptr;
}

// The whole-pixel offset from the painter's coordinates to its image's, if that is all the
// painter's transform does.
bool WholePixelOffset(const QPainter& painter, QPoint& offset) {
    const QTransform& t = painter.deviceTransform();
    // Transform types are ordered by complexity, so this lets through only the identity and plain
    // moves.
    if (t.type() > QTransform::TxTranslate) return false;
    const double dx = std::round(t.dx()), dy = std::round(t.dy());
    // A move of 12.5 rounds to 13 and is refused, since half pixels would need blending. The limit
    // keeps the conversion to int and later sums in range.
    if (dx != t.dx() || dy != t.dy() || std::abs(dx) > 1e6 || std::abs(dy) > 1e6) return false;
    offset = QPoint(static_cast<int>(dx), static_cast<int>(dy));
    return true;
}

}  // namespace

std::size_t PaddedRowBytes(int width) {
    // Width 5 gives 15 bytes, (15 + 3) with the low two bits cleared is 16; width 4 gives 12 and
    // stays 12. The result is 0 for a width of 0 or less, so callers test the width before
    // dividing by it.
    return width > 0 ? (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3} : 0;
}

bool CanDrawPictureDirect(const QPainter& painter, std::uint32_t scale) {
    QPoint offset;
    const QPainter::CompositionMode mode = painter.compositionMode();
    // Storing pixels bypasses the painter, so anything that would change or limit them rules this
    // out. Source-over passes because opaque pixels simply replace what is below.
    return scale == 100 && RasterTarget(painter) && WholePixelOffset(painter, offset) &&
           !painter.hasClipping() && painter.opacity() == 1.0 &&
           (mode == QPainter::CompositionMode_SourceOver ||
            mode == QPainter::CompositionMode_Source);
}

bool DrawPictureDirect(QPainter& painter, int width, int height, const std::uint8_t* bits,
                       std::size_t size, std::uint32_t scale) {
    const std::size_t stride = PaddedRowBytes(width);
    // Dividing avoids an overflow in stride * height. For 5 x 3 the stride is 16: 47 bytes hold 2
    // rows and are refused, 48 hold 3.
    if (!bits || width <= 0 || height <= 0 || size / stride < static_cast<std::size_t>(height) ||
        !CanDrawPictureDirect(painter, scale))
        return false;
    QImage* image = RasterTarget(painter);
    QPoint offset;
    WholePixelOffset(painter, offset);
    const QRect target = QRect(kPictureLeft, kPictureTop, width, height).translated(offset);
    // What is being repainted, in the image's coordinates: a widget's paint sets it on the
    // engine; no such clip means the whole image.
    QRegion area = painter.paintEngine()->systemClip();
    if (area.isEmpty()) area = QRegion(image->rect());
    // This keeps each row and column below inside both the picture and the image.
    area &= target & image->rect();
    // Nothing visible needs painting, which counts as drawn, so the caller does not fall back to a
    // copy.
    if (area.isEmpty()) return true;
    // The engine stores through the pointer it took when painting began; a non-const
    // access here could detach the image from it.
    uchar* const base = const_cast<uchar*>(image->constBits());
    const auto lineBytes = static_cast<std::size_t>(image->bytesPerLine());
    const BgrLineToRgb32Fn convert = BgrLineToRgb32();
    for (const QRect& r : area) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            // The top line on screen is the last one in the buffer: with height 240 and target top
            // 25, y 25 reads row 239 and y 264 reads row 0.
            const auto row = static_cast<std::size_t>(height - 1 - (y - target.top()));
            convert(
                bits + stride * row + 3 * static_cast<std::size_t>(r.left() - target.left()),
                reinterpret_cast<std::uint32_t*>(base + lineBytes * static_cast<std::size_t>(y)) +
                    r.left(),
                r.width());
        }
    }
    return true;
}

bool PictureImage::Assign(int width, int height, const std::uint8_t* bits, std::size_t size) {
    const std::size_t stride = PaddedRowBytes(width);
    if (!bits || width <= 0 || height <= 0 || size / stride < static_cast<std::size_t>(height)) {
        Clear();
        return false;
    }
    // An image of the same size is reused, so a running video does not allocate for each picture.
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
    // Without smoothing, stretched pixels stay sharp blocks; save and restore keep the hint from
    // reaching the caller's later drawing.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, image_);
    painter.restore();
}

void PictureImage::DrawInto(QPainter& painter, const QRect& target) const {
    if (image_.isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, image_);
    painter.restore();
}

void DrawPicture(QPainter& painter, int width, int height, const std::uint8_t* bits,
                 std::size_t size, std::uint32_t scale) {
    PictureImage image;
    if (image.Assign(width, height, bits, size)) image.Draw(painter, scale);
}

}  // namespace vorma
