// Converts the dialogs' layout, given in dialog units of an 8-point dialog font, to
// pixels: a unit is a quarter of the average character width (6 px) across and an eighth
// of the character height (13 px) down.
#pragma once

#include <QRect>

namespace vorma {

constexpr int DluX(int x) {
    return x * 6 / 4;
}
constexpr int DluY(int y) {
    return y * 13 / 8;
}

inline QRect DluRect(int x, int y, int width, int height) {
    return QRect(DluX(x), DluY(y), DluX(width), DluY(height));
}

}  // namespace vorma
