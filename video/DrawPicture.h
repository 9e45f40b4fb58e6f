// Stretched drawing of a bottom-up 24-bit picture at the views' picture position, as
// used by the self view and the partner view.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>

class QPainter;

namespace vorma {

// Row length of a bottom-up 24-bit bitmap: 3 * width rounded up to a multiple of 4.
std::size_t PaddedRowBytes(int width);

// A picture as the views keep it between two pictures: converted once from the bottom-up
// 24-bit form into the top-down 32-bit form that painting takes without a conversion of
// its own, so repaints of an unchanged picture, and each scaled draw, cost only the copy
// to the screen.
class PictureImage {
  public:
    // Takes the picture of width x height (rows padded to 4 bytes, bottom line first,
    // blue-green-red). False, and nothing left to draw, when `size` cannot hold it.
    bool Assign(int width, int height, const std::uint8_t* bits, std::size_t size);
    void Clear() { image_ = QImage(); }
    bool IsNull() const { return image_.isNull(); }
    const QImage& Image() const { return image_; }
    // Draws the picture into (20, 25) with size scale * width / 100 x scale * height / 100,
    // in whole pixels.
    void Draw(QPainter& painter, std::uint32_t scale) const;
    // Draws the picture smoothed into `target`, whatever its size.
    void DrawInto(QPainter& painter, const QRect& target) const;

  private:
    QImage image_;
};

// True when DrawPictureDirect can draw at `scale` with `painter` as it stands: unscaled, onto
// a 32-bit raster image (a widget's backing store while it paints, or a plain QImage),
// moved by whole pixels at most, with no clip or opacity of the painter's own.
bool CanDrawPictureDirect(const QPainter& painter, std::uint32_t scale);

// Draws the picture of width x height (rows padded to 4 bytes, bottom line first,
// blue-green-red) into (20, 25), converting its lines straight into the painter's image and
// only where that image is being repainted: the same pixels as a PictureImage drawn there,
// without the picture's own 32-bit copy in between. False, with nothing drawn, when the
// painter does not allow it (see CanDrawPictureDirect) or `size` cannot hold the picture.
bool DrawPictureDirect(QPainter& painter, int width, int height, const std::uint8_t* bits,
                       std::size_t size, std::uint32_t scale);

// Draws the whole picture of width x height (rows padded to 4 bytes, bottom line first,
// blue-green-red) into (20, 25) with size scale * width / 100 x scale * height / 100.
// Draws nothing when `size` cannot hold the picture. Converts on every call: views that
// repaint keep a PictureImage instead.
void DrawPicture(QPainter& painter, int width, int height, const std::uint8_t* bits,
                 std::size_t size, std::uint32_t scale);

}  // namespace vorma
