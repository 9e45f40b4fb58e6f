// Loading of the skin's numbered pictures and cutting of button image strips.
#pragma once

#include <QPixmap>
#include <QSize>

class QPainter;

namespace vorma {

// The skin picture `number` (":/skin/bitmap<number>.png", the @2x version on a
// high-density screen); a null pixmap when the skin does not carry it.
QPixmap LoadSkinBitmap(int number, qreal devicePixelRatio = 0);

// The size of a pixmap in layout pixels.
QSize LogicalSize(const QPixmap& pixmap);

// Image `index` of a vertical strip of images of `size` layout pixels each; null when
// the strip is shorter.
QPixmap StripImage(const QPixmap& strip, int index, const QSize& size);

// Tiles `tile` from `from` in steps of its own width (horizontal) or height, `count`
// times. Nothing is drawn for a null tile.
void TileAcross(QPainter& painter, const QPixmap& tile, QPoint from, int count);
void TileDown(QPainter& painter, const QPixmap& tile, QPoint from, int count);

}  // namespace vorma
