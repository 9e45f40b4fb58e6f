// Keeps a window where the user can reach it: a stored place that is off every screen
// (a screen since removed, a file edited by hand) is brought onto the nearest one.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

class QWidget;

namespace vorma {

// A window counts as reachable while this much of it (width and height) is on a screen.
inline constexpr int kReachableExtent = 40;

// Where a window of `frame` is shown: its own place while it is reachable on one of
// `screens` (their available areas), else the place on the screen nearest to its centre
// that keeps it inside that screen (its top-left corner first, if it is larger).
QPoint ReachablePlace(const QRect& frame, const QList<QRect>& screens);

// Moves `window` by ReachablePlace over the desktop's screens.
void KeepReachable(QWidget* window);

}  // namespace vorma
