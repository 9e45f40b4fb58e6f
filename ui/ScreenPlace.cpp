/*
 * Decides whether enough of a window lies on one screen and, if not, clamps it into the nearest
 * one. KeepReachable collects the available areas and the frame, ReachablePlace does the
 * arithmetic on plain rectangles, and the window is moved only if the answer differs.
 */
#include "ui/ScreenPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <limits>

namespace vorma {
namespace {

long long DistanceSquared(const QPoint& p, const QRect& r) {
    // Zero while the point is within the rectangle's span; 64 bits, since a distance of 50000
    // already squares past an int.
    const long long dx = p.x() < r.left() ? r.left() - p.x() : (p.x() > r.right() ? p.x() - r.right() : 0);
    const long long dy = p.y() < r.top() ? r.top() - p.y() : (p.y() > r.bottom() ? p.y() - r.bottom() : 0);
    return dx * dx + dy * dy;
}

}  // namespace

QPoint ReachablePlace(const QRect& frame, const QList<QRect>& screens) {
    if (screens.isEmpty()) return frame.topLeft();
    // A window smaller than the extent needs to be on the screen with its whole width or height
    // instead.
    const int needWidth = std::min(kReachableExtent, frame.width());
    const int needHeight = std::min(kReachableExtent, frame.height());
    for (const QRect& s : screens) {
        const QRect on = s.intersected(frame);
        if (on.width() >= needWidth && on.height() >= needHeight) return frame.topLeft();
    }
    const QPoint centre = frame.center();
    const QRect* nearest = &screens.front();
    long long best = std::numeric_limits<long long>::max();
    for (const QRect& s : screens) {
        const long long d = DistanceSquared(centre, s);
        if (d < best) {
            best = d;
            nearest = &s;
        }
    }
    const QRect& s = *nearest;
    // The outer max has the last word, so an oversized window keeps its left edge on the screen.
    // With s from 0 to 1919, a frame 300 wide at 3000 goes to 1620; one 2500 wide gives -580 and
    // goes to 0.
    const int left = std::max(s.left(), std::min(frame.left(), s.right() + 1 - frame.width()));
    const int top = std::max(s.top(), std::min(frame.top(), s.bottom() + 1 - frame.height()));
    return {left, top};
}

void KeepReachable(QWidget* window) {
    if (!window) return;
    QList<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens()) screens.append(s->availableGeometry());
    const QRect frame = window->frameGeometry();
    const QPoint place = ReachablePlace(frame, screens);
    if (place != frame.topLeft()) window->move(place);
}

}  // namespace vorma
