// Names of the compiled-in skin pictures: bitmaps and icons by their resource numbers, each
// in a plain and a double-resolution version. Bitmaps are loaded through LoadSkinBitmap
// (video/SkinImages.h).
#pragma once

#include <QIcon>
#include <QString>

namespace vorma {

// Resource path of bitmap `number` (":/skin/bitmap<number>.png"), or of its double-size
// version with `doubled`.
QString SkinBitmapPath(int number, bool doubled = false);
QString SkinIconPath(int number, bool doubled = false);

// Icon `number` with both of its sizes; a null icon when there is no such icon.
QIcon LoadSkinIcon(int number);

}  // namespace vorma
