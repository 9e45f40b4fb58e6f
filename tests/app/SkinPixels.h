// Pixel checks for grabbed skin windows: a camera test card, whether a skin bitmap shows
// unchanged at a place, and counts of pixels of a colour.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <cstdint>
#include <memory>
#include <vector>

#include "video/DrawPicture.h"
#include "app/mainwindow/MainWindowPainter.h"
#include "ui/SkinImages.h"

namespace vorma::test {

// A camera frame as the capture buffer holds it (bottom line first, blue-green-red, rows
// padded to 4 bytes), with a red, green, yellow and black quadrant: red top left, green
// top right, yellow bottom left, black bottom right as shown.
inline std::vector<std::uint8_t> QuadrantFrame(int w, int h) {
    const std::size_t stride = PaddedRowBytes(w);
    std::vector<std::uint8_t> frame(stride * static_cast<std::size_t>(h));
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            const bool top = row >= h / 2, left = x < w / 2;
            const QRgb c = top ? (left ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                               : (left ? qRgb(255, 255, 0) : qRgb(0, 0, 0));
            std::uint8_t* px = frame.data() + static_cast<std::size_t>(row) * stride + 3 * x;
            px[0] = static_cast<std::uint8_t>(qBlue(c));
            px[1] = static_cast<std::uint8_t>(qGreen(c));
            px[2] = static_cast<std::uint8_t>(qRed(c));
        }
    return frame;
}

// The quadrant frame drawn by the views' picture drawing.
inline PictureDrawer TestCard(std::uint32_t width, std::uint32_t height) {
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    auto frame = std::make_shared<std::vector<std::uint8_t>>(QuadrantFrame(w, h));
    return [frame, w, h](QPainter& p, std::uint32_t scale) {
        DrawPicture(p, w, h, frame->data(), frame->size(), scale);
    };
}

inline QRgb Blue() {
    return MainWindowPainter::kPictureColour.rgb();
}

// True when `image` shows `part` unchanged with its top-left corner at `at`, apart from
// the pixels in `covered` (image coordinates), where something else is painted over it.
inline bool Shows(const QImage& image, const QImage& part, QPoint at, const QRect& covered = {}) {
    const QImage p = part.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const QPoint q(at.x() + x, at.y() + y);
            if (!covered.contains(q) && image.pixel(q) != p.pixel(x, y)) return false;
        }
    return true;
}

// Pixels within `r` whose colour lies within `tolerance` of `colour` in every channel;
// text is antialiased, so its colour shows exactly only in a few pixels.
inline int Count(const QImage& image, const QRect& r, QColor colour, int tolerance = 0) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += qAbs(c.red() - colour.red()) <= tolerance &&
                 qAbs(c.green() - colour.green()) <= tolerance &&
                 qAbs(c.blue() - colour.blue()) <= tolerance;
        }
    return n;
}

inline QImage Bitmap(int number) {
    return LoadSkinBitmap(number).toImage();
}

}  // namespace vorma::test
