// Access to the compiled-in skin: bitmaps and icons by their resource numbers, each in a
// plain and a double-resolution version.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vorma {

// Resource path of bitmap `number` (":/skin/bitmap<number>.png"), or of its double-size
// version with `doubled`.
QString SkinBitmapPath(int number, bool doubled = false);
QString SkinIconPath(int number, bool doubled = false);

// Loads bitmap `number` for a screen of `devicePixelRatio`: above 1 the double-size image
// with a pixel ratio of 2, so that its size in device-independent pixels stays the same.
// A null pixmap when there is no such bitmap.
QPixmap LoadSkinBitmap(int number, qreal devicePixelRatio = 1.0);

// Icon `number` with both of its sizes; a null icon when there is no such icon.
QIcon LoadSkinIcon(int number);

}  // namespace vorma
