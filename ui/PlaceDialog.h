// The one rule by which every dialog is placed when it opens.
#pragma once

#include <QRect>

class QWidget;

namespace vorma {

// Centres `dialog` over `parent` (by the centres of the two rectangles), then moves it
// left if its right edge passes the screen width, up if its bottom passes the screen
// height, and last right if its left edge is left of the screen and down if its top is
// above it, so that a dialog larger than the screen keeps its top-left corner on it.
// The size stays unchanged. `screen` is the screen's geometry.
QRect PlaceDialogRect(const QRect& dialog, const QRect& parent, const QRect& screen);

// Moves `dialog` by PlaceDialogRect over `parent` on the parent's screen. Without a
// parent the dialog is centred on the primary screen.
void PlaceDialog(QWidget* dialog, const QWidget* parent);

}  // namespace vorma
