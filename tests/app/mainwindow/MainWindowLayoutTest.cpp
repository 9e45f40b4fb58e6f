/*
 * Pins down the button table, the window geometry, the button places in the wide and narrow
 * layouts, the order of moves and the stepping of the picture scale. Camera size and scale give a
 * geometry, whose width, base height and narrow flag feed MainButtonLayout; that returns
 * rectangles indexed by button id. MainWindowSizing works on a Settings object shared with the
 * test, so a step shows both in SelfScale and in the window size. Expected values are plain
 * numbers, and no widget is created.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/mainwindow/ButtonTable.h"
#include "app/mainwindow/MainWindowLayout.h"
#include "app/mainwindow/MainWindowSizing.h"
#include "app/settings/Settings.h"

namespace vorma {
namespace {

// The row order matters as much as the contents, since rows are compared with the table by index.
// A button added or moved in the table needs the same change here.
TEST(ButtonTable, TwelveButtonsInCreationOrderWithTheirCommandsAndBitmaps) {
    struct Row {
        MainButton id;
        const char* text;
        int command;
        int bitmap;
        const char* tooltip;
        QSize size;
    };
    const Row rows[] = {
        {MainButton::Minimize, "minimize", 3998, 143, "Minimize", {19, 18}},
        {MainButton::Close, "close", 3999, 144, "Close", {19, 18}},
        {MainButton::Power, "power", 4002, 109, "Power Off (exit)", {36, 23}},
        {MainButton::SizeUp, "sizeup", 4003, 110, "Increase Screen Size", {36, 13}},
        {MainButton::SizeDown, "sizedown", 4004, 114, "Decrease Screen Size", {36, 13}},
        {MainButton::ExStyle, "exstyle", 4005, 118, "Switch To Advanced Mode", {36, 16}},
        {MainButton::Connect, "connect", 4007, 120, "Connect To", {36, 16}},
        {MainButton::Options, "options", 4010, 121, "Open Preferences", {36, 16}},
        {MainButton::Statistics, "statistics", 4011, 123, "Open Statistics", {36, 16}},
        {MainButton::About, "about", 4016, 590, "About Video Phone", {36, 16}},
        {MainButton::Settings, "settings", 4013, 400, "Open Video Settings", {10, 10}},
        {MainButton::Compression, "compression", 4015, 400, "Open Compression Options", {10, 10}},
    };
    ASSERT_EQ(std::size(rows), MainButtons().size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const ButtonSpec& def = MainButtons()[i];
        SCOPED_TRACE(rows[i].text);
        EXPECT_EQ(def.id, rows[i].id);
        // Comparing addresses shows that the lookup returns the table's own entry and not a copy.
        EXPECT_EQ(&MainButtonSpec(rows[i].id), &def);
        EXPECT_STREQ(def.windowText, rows[i].text);
        EXPECT_EQ(def.faces[0].command, rows[i].command);
        EXPECT_EQ(def.faces[0].bitmap, rows[i].bitmap);
        EXPECT_STREQ(def.faces[0].tooltip, rows[i].tooltip);
        EXPECT_EQ(def.size, rows[i].size);
        // Goes through the alternative faces too, not just the first one checked above, so a
        // command added to any face must stay within 3998 to 4016.
        for (int f = 0; f < def.faceCount; ++f) {
            EXPECT_GE(def.faces[f].command, 3998);
            EXPECT_LE(def.faces[f].command, 4016);
        }
    }
}

TEST(ButtonTable, AlternativeFaces) {
    EXPECT_EQ(ExStyleButtonFace(ExStyleFace::Advanced).command, 4006);
    EXPECT_EQ(ExStyleButtonFace(ExStyleFace::Advanced).bitmap, 130);
    EXPECT_STREQ(ExStyleButtonFace(ExStyleFace::Advanced).tooltip, "Switch To Simple Mode");
    EXPECT_EQ(ConnectButtonFace(ConnectMode::Stop).command, 4008);
    EXPECT_EQ(ConnectButtonFace(ConnectMode::Stop).bitmap, 599);
    EXPECT_STREQ(ConnectButtonFace(ConnectMode::Stop).tooltip, "Stop Connection");
    EXPECT_EQ(ConnectButtonFace(ConnectMode::Disconnect).command, 4009);
    EXPECT_EQ(ConnectButtonFace(ConnectMode::Disconnect).bitmap, 999);
    EXPECT_STREQ(ConnectButtonFace(ConnectMode::Disconnect).tooltip, "Disconnect From");
    EXPECT_EQ(StatisticsButtonFace(StatisticsFace::Open).command, 4012);
    EXPECT_EQ(StatisticsButtonFace(StatisticsFace::Open).bitmap, 125);
    EXPECT_STREQ(StatisticsButtonFace(StatisticsFace::Open).tooltip, "Close Statistics");
}

// The window is 40 wider and 87 higher than the scaled picture: 640 + 40 = 680 and 480 + 87 = 567.
// Advanced mode adds a strip of 24 at the bottom, 567 + 24 = 591. The picture's corner stays at
// (20, 25).
TEST(MainWindowGeometry, FollowsScaleAndCameraSize) {
    const MainWindowGeometry g = MainWindowGeometry::For(100, 640, 480);
    EXPECT_EQ(g.width, 680);
    EXPECT_EQ(g.baseHeight, 567);
    EXPECT_EQ(g.Size(false), QSize(680, 567));
    EXPECT_EQ(g.Size(true), QSize(680, 591));
    EXPECT_EQ(g.PictureRect(), QRect(20, 25, 640, 480));
    EXPECT_FALSE(g.Narrow());

    // Unsigned arithmetic truncates: 75 % of 350 is 262.
    EXPECT_EQ(MainWindowGeometry::For(75, 350, 290).PictureRect(), QRect(20, 25, 262, 217));
    // The layout turns narrow below a window width of 280: 239 + 40 = 279 is narrow, 240 + 40 =
    // 280 is not.
    EXPECT_TRUE(MainWindowGeometry::For(100, 239, 200).Narrow());
    EXPECT_FALSE(MainWindowGeometry::For(100, 240, 200).Narrow());
}

struct LayoutCase {
    MainButton id;
    QRect wide;    // W = 680, H = 567
    QRect narrow;  // W = 216, H = 231 (176 x 144 at 100 %)
};

// Buttons at the right keep their distance from the right edge: Minimize is at W - 40, which is
// 640 or 176, and Power at W - 52. The lower ones hang on the base height, with Power at H - 50,
// which is 517 or 181. The two strip buttons lie at H + 5, below the base height, and stand 30
// further left in the narrow layout.
TEST(MainWindowLayout, ButtonTableForBothLayouts) {
    const LayoutCase cases[] = {
        {MainButton::Minimize, {640, 0, 19, 18}, {176, 0, 19, 18}},
        {MainButton::Close, {661, 0, 19, 18}, {197, 0, 19, 18}},
        {MainButton::Power, {628, 517, 36, 23}, {164, 181, 36, 23}},
        {MainButton::SizeUp, {12, 516, 36, 13}, {12, 180, 36, 13}},
        {MainButton::SizeDown, {48, 516, 36, 13}, {48, 180, 36, 13}},
        {MainButton::Connect, {12, 542, 36, 16}, {12, 206, 36, 16}},
        {MainButton::Options, {48, 542, 36, 16}, {48, 206, 36, 16}},
        {MainButton::About, {88, 542, 36, 16}, {88, 206, 36, 16}},
        {MainButton::Statistics, {592, 542, 36, 16}, {128, 206, 36, 16}},
        {MainButton::ExStyle, {628, 542, 36, 16}, {164, 206, 36, 16}},
        {MainButton::Settings, {86, 572, 10, 10}, {56, 236, 10, 10}},
        {MainButton::Compression, {170, 572, 10, 10}, {140, 236, 10, 10}},
    };
    const MainWindowGeometry wide = MainWindowGeometry::For(100, 640, 480);
    const MainWindowGeometry narrow = MainWindowGeometry::For(100, 176, 144);
    ASSERT_FALSE(wide.Narrow());
    ASSERT_TRUE(narrow.Narrow());
    const auto wideRects = MainButtonLayout(wide.width, wide.baseHeight, wide.Narrow());
    const auto narrowRects = MainButtonLayout(narrow.width, narrow.baseHeight, narrow.Narrow());
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(MainButtonSpec(c.id).windowText);
        // The layout array is indexed by the button id, not by the row in this list, so the rows
        // may stand in another order.
        EXPECT_EQ(wideRects[static_cast<std::size_t>(c.id)], c.wide);
        EXPECT_EQ(narrowRects[static_cast<std::size_t>(c.id)], c.narrow);
        EXPECT_EQ(MainButtonRect(c.id, 680, 567, false), c.wide);
    }
}

TEST(MainWindowLayout, StripButtonsAreVisibleOnlyInAdvancedMode) {
    const MainWindowGeometry g = MainWindowGeometry::For(100, 640, 480);
    const QRect simple(QPoint(0, 0), g.Size(false));
    const QRect advanced(QPoint(0, 0), g.Size(true));
    for (const ButtonSpec& def : MainButtons()) {
        SCOPED_TRACE(def.windowText);
        const QRect r = MainButtonRect(def.id, g.width, g.baseHeight, false);
        // The strip runs from 567 to 591 and these two buttons from 572 to 582. They keep their
        // rectangles in simple mode and are hidden just by lying outside the window.
        const bool inStrip = def.id == MainButton::Settings || def.id == MainButton::Compression;
        EXPECT_EQ(simple.contains(r), !inStrip);
        EXPECT_TRUE(advanced.contains(r));
    }
}

TEST(MainWindowLayout, NoTwoButtonsOverlapDownToTheSmallestPicture) {
    // The widths cover the narrow layout (216), the smallest wide one (240 + 40 = 280) and a roomy
    // one (680). Touching is allowed: SizeUp ends at 12 + 36 = 48, where SizeDown begins.
    for (const auto& [w, h] : {std::pair{176u, 144u}, {240u, 180u}, {640u, 480u}}) {
        const MainWindowGeometry g = MainWindowGeometry::For(100, w, h);
        const auto rects = MainButtonLayout(g.width, g.baseHeight, g.Narrow());
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j)
                EXPECT_FALSE(rects[i].intersects(rects[j])) << w << " " << i << " " << j;
    }
}

TEST(MainWindowLayout, MoveOrderRunsTopDownWhenGrowingAndBottomUpWhenShrinking) {
    const auto grow = MainButtonMoveOrder(true);
    const auto shrink = MainButtonMoveOrder(false);
    // The set drops duplicates, so a full count means that no button is left out of the order.
    std::set<MainButton> all(grow.begin(), grow.end());
    EXPECT_EQ(all.size(), kMainButtonCount);
    const auto rects = MainButtonLayout(680, 567, false);
    for (std::size_t i = 1; i < grow.size(); ++i) {
        // One pixel of tolerance is needed because neighbours in a row can differ: Power has its
        // top at 517 and the size buttons at 516, and either may come first.
        EXPECT_LE(rects[static_cast<std::size_t>(grow[i - 1])].top() - 1,
                  rects[static_cast<std::size_t>(grow[i])].top());
        EXPECT_EQ(shrink[i], grow[grow.size() - 1 - i]);
    }
}

// Sets just what the sizing tests vary. The other settings keep their defaults.
Settings Camera(std::uint32_t width, std::uint32_t height, std::uint32_t scale = 100) {
    Settings s;
    s.SelfVideoWidth = width;
    s.SelfVideoHeight = height;
    s.SelfScale = scale;
    return s;
}

TEST(MainWindowSizing, At100PercentWith640x480SizeUpIsDisabledAndTwoSizeDownsReach50) {
    Settings settings = Camera(640, 480);
    MainWindowSizing sizing(settings);
    EXPECT_FALSE(sizing.SizeUpEnabled());
    EXPECT_TRUE(sizing.SizeDownEnabled());
    // A refused step returns false and leaves the setting alone. Here 125 % would make the picture
    // 800 x 600.
    EXPECT_FALSE(sizing.SizeUp());
    EXPECT_EQ(settings.SelfScale, 100u);

    ASSERT_TRUE(sizing.SizeDown());
    EXPECT_EQ(settings.SelfScale, 75u);
    EXPECT_TRUE(sizing.SizeUpEnabled());
    EXPECT_TRUE(sizing.SizeDownEnabled());
    // At 75 % the picture is 480 x 360, and with the margins of 40 and 87 the window becomes 520 x
    // 447.
    EXPECT_EQ(sizing.WindowSize(), QSize(520, 447));

    ASSERT_TRUE(sizing.SizeDown());
    EXPECT_EQ(settings.SelfScale, 50u);
    // The next step would be 25 %, a picture of 160 x 120, which is refused.
    EXPECT_FALSE(sizing.SizeDownEnabled());
    EXPECT_FALSE(sizing.SizeDown());
    EXPECT_EQ(settings.SelfScale, 50u);
    EXPECT_EQ(sizing.WindowSize(), QSize(360, 327));
    EXPECT_FALSE(sizing.Narrow());
}

TEST(MainWindowSizing, With320x240TheScaleRisesTo200AndRefuses225) {
    Settings settings = Camera(320, 240);
    MainWindowSizing sizing(settings);
    EXPECT_TRUE(sizing.SizeDownEnabled());
    // Steps are 25 points. At 200 % the picture is 640 x 480, the size at which the larger camera
    // could not grow either; 225 % would be 720 x 540. The limit thus follows the picture's size
    // and not the percentage.
    for (std::uint32_t expected : {125u, 150u, 175u, 200u}) {
        ASSERT_TRUE(sizing.SizeUp());
        EXPECT_EQ(settings.SelfScale, expected);
        EXPECT_TRUE(sizing.SizeDownEnabled());
    }
    EXPECT_FALSE(sizing.SizeUpEnabled());
    EXPECT_FALSE(sizing.SizeUp());
    EXPECT_EQ(settings.SelfScale, 200u);
    EXPECT_EQ(sizing.Geometry().PictureRect(), QRect(20, 25, 640, 480));
}

TEST(MainWindowSizing, NarrowLayoutBelow280PixelsFollowsTheScale) {
    Settings settings = Camera(176, 144);
    MainWindowSizing sizing(settings);
    EXPECT_TRUE(sizing.Narrow());  // W = 216
    ASSERT_TRUE(sizing.SizeUp());  // 220 + 40 = 260
    EXPECT_TRUE(sizing.Narrow());
    ASSERT_TRUE(sizing.SizeUp());  // 264 + 40 = 304
    EXPECT_FALSE(sizing.Narrow());
    // Going back to 125 % gives 260 again, so the layout changes at the same width in both
    // directions.
    ASSERT_TRUE(sizing.SizeDown());
    EXPECT_TRUE(sizing.Narrow());
}

TEST(MainWindowSizing, ModeAddsTheStripAndSwitchesTheButtonFace) {
    Settings settings = Camera(640, 480);
    MainWindowSizing sizing(settings);
    EXPECT_EQ(sizing.WindowSize(), QSize(680, 567));
    EXPECT_EQ(sizing.ExStyleButton().command, 4005);
    sizing.SetAdvanced(true);
    EXPECT_EQ(sizing.WindowSize(), QSize(680, 591));
    EXPECT_EQ(sizing.ExStyleButton().command, 4006);
    EXPECT_EQ(sizing.ExStyleButton().bitmap, 130);
    ASSERT_TRUE(sizing.SizeDown());
    // The strip does not scale with the picture: 447 + 24 = 471, the same 24 as at 100 %.
    EXPECT_EQ(sizing.WindowSize(), QSize(520, 471));
    sizing.SetAdvanced(false);
    EXPECT_EQ(sizing.ExStyleButton().bitmap, 118);
}

TEST(MainWindowSizing, ResetAfterTheCameraSizeChanged) {
    Settings settings = Camera(640, 480);
    MainWindowSizing sizing(settings);
    EXPECT_FALSE(sizing.Narrow());
    // The settings are changed behind the sizing object's back, as after a switch of camera. Reset
    // must follow such a change before the enabled states and the layout are read.
    settings.SelfVideoWidth = 176;
    settings.SelfVideoHeight = 144;
    sizing.Reset();
    EXPECT_TRUE(sizing.SizeUpEnabled());
    // 75 % of 176 x 144 would be 132 x 108 and is refused, although 75 % was allowed for the 640 x
    // 480 camera.
    EXPECT_FALSE(sizing.SizeDownEnabled());
    EXPECT_TRUE(sizing.Narrow());  // 176 + 40
}

}  // namespace
}  // namespace vorma
