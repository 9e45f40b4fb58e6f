#include <gtest/gtest.h>

#include "ui/SnapWindow.h"
#include "ui/WindowLayout.h"

namespace vorma {
namespace {

// The main window, 400 x 400 at (100, 100).
constexpr SnapRect kMain{100, 100, 500, 500};

// A 200 x 200 window whose left edge is `gap` pixels right of the main window.
SnapRect RightOfMain(int gap, int top = 150) {
    return {500 + gap, top, 700 + gap, top + 200};
}

int Snap(SnapRect proposed, SnapState& state) {
    SnapWindow(kMain, proposed, state);
    return proposed.left - kMain.right;
}

TEST(SnapWindow, FirstMoveUsesTheThreePixelZone) {
    SnapState fresh;
    EXPECT_EQ(Snap(RightOfMain(9), fresh), 9);
    SnapState fresh2;
    EXPECT_EQ(Snap(RightOfMain(3), fresh2), 3);
    SnapState fresh3;
    EXPECT_EQ(Snap(RightOfMain(2), fresh3), 0);
    SnapState fresh4;
    EXPECT_EQ(Snap(RightOfMain(-2), fresh4), 0);
}

TEST(SnapWindow, CatchesFromNinePixelsWhileClosingInAndHoldsUntilThree) {
    SnapState state;
    EXPECT_EQ(Snap(RightOfMain(15), state), 15);
    EXPECT_EQ(Snap(RightOfMain(10), state), 10);  // closing in, but 10 is outside
    EXPECT_EQ(Snap(RightOfMain(9), state), 0);    // jumps to touch
    // Pulled away again: it stays while the gap would be below 3 pixels.
    EXPECT_EQ(Snap(RightOfMain(1), state), 0);
    EXPECT_EQ(Snap(RightOfMain(2), state), 0);
    EXPECT_EQ(Snap(RightOfMain(3), state), 3);
    EXPECT_EQ(Snap(RightOfMain(5), state), 5);
}

TEST(SnapWindow, RemembersTheDistancesBeforeTheShift) {
    SnapState state;
    Snap(RightOfMain(20), state);
    Snap(RightOfMain(8), state);
    const SnapRect p = RightOfMain(8);
    const std::array<std::int32_t, 8> expected{p.left - 500,  p.right - 100, p.left - 100,
                                               p.right - 500, p.top - 500,   p.bottom - 100,
                                               p.top - 100,   p.bottom - 500};
    EXPECT_EQ(state.distances, expected);
}

TEST(SnapWindow, SideBySideNeedsTheVerticalExtentsToMeet) {
    SnapState state;
    Snap(RightOfMain(20, 520), state);
    EXPECT_EQ(Snap(RightOfMain(5, 520), state), 5);  // below the main window: no jump
    SnapState touching;
    Snap(RightOfMain(20, 500), touching);
    EXPECT_EQ(Snap(RightOfMain(5, 500), touching), 0);  // edges touch: jumps
}

TEST(SnapWindow, TouchingEdgeTakesPrecedenceOverAlignment) {
    // A window 5 pixels wide left of the main window's left edge by less than its width:
    // its right edge is 7 from the main window's left edge, its left edge 2 from it.
    SnapState state;
    state.distances = {0, 20, 20, 0, 0, 0, 0, 0};
    SnapRect p{102, 200, 107, 300};
    SnapWindow(kMain, p, state);
    EXPECT_EQ(p.right, 100);  // rightToLeft (7) is tried before leftToLeft (2)
    EXPECT_EQ(p.left, 95);
}

TEST(SnapWindow, VerticalTestUsesTheHorizontallyShiftedRectangle) {
    // Two pixels right of the main window and overlapping its bottom edge by one: the
    // horizontal jump makes the edges meet, so the vertical jump applies too.
    SnapState state;
    SnapRect p{502, 499, 602, 599};
    SnapWindow(kMain, p, state);
    EXPECT_EQ(p.left, 500);
    EXPECT_EQ(p.top, 500);
}

TEST(SnapWindow, AlignsFlushTopAndFarRectanglesDoNotWrap) {
    SnapState state;
    SnapRect p{480, 102, 680, 302};  // overlapping horizontally
    SnapWindow(kMain, p, state);
    EXPECT_EQ(p.top, 100);
    SnapState far;
    SnapRect q{INT32_MAX - 10, INT32_MIN + 10, INT32_MAX, INT32_MIN + 20};
    const SnapRect before = q;
    SnapWindow(kMain, q, far);
    EXPECT_EQ(q, before);
}

TEST(WindowLayout, DraggedWindowEndsAlignedWithTheLastOneThatCatchesIt) {
    WindowLayout layout;
    layout.Record(ViewWindow::Partner, {600, 100, 900, 400});
    layout.Record(ViewWindow::Statistics, {600, 403, 1079, 673});
    // The partner view first pulls the main window flush left and flush top (bottom at
    // 672); the statistics view, tried last, then pulls its bottom down to 673.
    const SnapRect moved = layout.Moving(ViewWindow::Main, {598, 102, 598 + 300, 102 + 572});
    EXPECT_EQ(moved.left, 600);
    EXPECT_EQ(moved.top, 101);
    EXPECT_EQ(moved.bottom, 673);
}

TEST(WindowLayout, WindowsNotYetOpenSnapToTheirStoredCorner) {
    WindowLayout layout;
    layout.SetInitialPosition(ViewWindow::Partner, 400, 100);
    layout.SetInitialPosition(ViewWindow::Statistics, 100, 10);
    EXPECT_EQ(layout.Recorded(ViewWindow::Partner), (SnapRect{400, 100, 0, 0}));
    // Each pair keeps its own state.
    layout.Moving(ViewWindow::Statistics, {200, 300, 679, 570});
    EXPECT_NE(layout.State(ViewWindow::Statistics, ViewWindow::Partner).distances,
              SnapState{}.distances);
    EXPECT_EQ(layout.State(ViewWindow::Partner, ViewWindow::Statistics).distances,
              SnapState{}.distances);
}

TEST(SnapRectConversion, UsesExclusiveRightAndBottom) {
    const QRect r(10, 20, 30, 40);
    EXPECT_EQ(ToSnapRect(r), (SnapRect{10, 20, 40, 60}));
    EXPECT_EQ(ToQRect(ToSnapRect(r)), r);
}

}  // namespace
}  // namespace vorma
