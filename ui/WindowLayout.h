// The last recorded rectangles of the main window, the partner view and the statistics
// view, and the snapping state of each pair; one per running phone.
#pragma once

#include <array>

#include "ui/SnapWindow.h"

namespace vorma {

enum class ViewWindow { Main = 0, Partner = 1, Statistics = 2 };

class WindowLayout {
  public:
    // Before a window is first opened its rectangle is its stored left and top with
    // right and bottom 0.
    void SetInitialPosition(ViewWindow w, int left, int top);
    void Record(ViewWindow w, const SnapRect& r);
    SnapRect Recorded(ViewWindow w) const;
    // The "moving" rule: snaps `proposed` against the other two windows in the order
    // main window, partner view, statistics view (skipping the moving one).
    SnapRect Moving(ViewWindow moving, SnapRect proposed);
    SnapState& State(ViewWindow moving, ViewWindow other);

  private:
    std::array<SnapRect, 3> rects_{};
    std::array<std::array<SnapState, 3>, 3> states_{};
};

}  // namespace vorma
