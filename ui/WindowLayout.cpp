/*
 * Stores one rectangle per window and snaps a moving window against the other two. Moving does not
 * record its result: others snap to a new place only after Record.
 */
#include "ui/WindowLayout.h"

namespace vorma {
namespace {

std::size_t At(ViewWindow w) {
    return static_cast<std::size_t>(w);
}

}  // namespace

void WindowLayout::SetInitialPosition(ViewWindow w, int left, int top) {
    rects_[At(w)] = {left, top, 0, 0};
}

void WindowLayout::Record(ViewWindow w, const SnapRect& r) {
    rects_[At(w)] = r;
}

SnapRect WindowLayout::Recorded(ViewWindow w) const {
    return rects_[At(w)];
}

SnapState& WindowLayout::State(ViewWindow moving, ViewWindow other) {
    return states_[At(moving)][At(other)];
}

SnapRect WindowLayout::Moving(ViewWindow moving, SnapRect proposed) {
    for (ViewWindow other : {ViewWindow::Main, ViewWindow::Partner, ViewWindow::Statistics}) {
        if (other == moving) continue;
        // Each snap works on the result of the one before, with a state of its own per ordered
        // pair.
        SnapWindow(rects_[At(other)], proposed, State(moving, other));
    }
    return proposed;
}

}  // namespace vorma
