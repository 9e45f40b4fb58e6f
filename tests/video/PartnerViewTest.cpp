/*
 * Checks a partner picture window from the outside: its size and stored place, its scale buttons,
 * its snapping while dragged, its full screen mode and the pixels it paints. Each test opens a
 * real widget through the fixture, drives it with clicks, commands, drags or keys, and then reads
 * the result back from the widget, from the fixture's scale and refresh count, or from the
 * layout's record. Tests of the painting fill a picture buffer, hand it over and grab the widget
 * into an image. The expected window is the picture plus 40 pixels in width and 57 in height, with
 * the picture at (20, 25).
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include "video/DrawPicture.h"
#include "ui/ImageButton.h"
#include "video/PartnerView.h"
#include "ui/ViewScale.h"
#include "ui/WindowDragger.h"
#include "ui/WindowLayout.h"

namespace vorma {
namespace {

// The view works on this fixture's layout and scale, so a click in the view shows up in these
// members. Views are locals of the tests and therefore go before the members they use.
class PartnerViewTest : public ::testing::Test {
  protected:
    WindowLayout layout;
    std::uint32_t scale = 100;
    int refreshes = 0;

    PartnerViewTest() { layout.SetInitialPosition(ViewWindow::Partner, 400, 100); }

    std::unique_ptr<PartnerView> Open(int w, int h) {
        // The callback counts how often the view reports a change, which lets a test tell a
        // refused command from an obeyed one.
        return std::make_unique<PartnerView>(nullptr, layout, scale, w, h, [this] { ++refreshes; });
    }
};

TEST_F(PartnerViewTest, OpensAsAFramelessWindowAtItsStoredPlace) {
    auto view = Open(640, 480);
    EXPECT_EQ(view->windowTitle(), "Partner View");
    EXPECT_TRUE(view->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(view->isWindow());
    // 640 + 40 = 680 wide and 480 + 57 = 537 high. The SnapRect below holds edges, not sizes: 400
    // + 680 = 1080 and 100 + 537 = 637.
    EXPECT_EQ(view->geometry(), QRect(400, 100, 680, 537));
    EXPECT_FALSE(view->HasPicture());
    EXPECT_EQ(view->BufferSize(), 640u * 3 * 480);
    EXPECT_EQ(layout.Recorded(ViewWindow::Partner), (SnapRect{400, 100, 1080, 637}));
}

// A stored place as far off as loading the settings lets it be (2^30 px either way).
TEST_F(PartnerViewTest, OpensAtTheExtremesOfAStoredPlace) {
    // 2^30 plus the window's 680 pixels still fits an int, so the far edge can be computed at both
    // extremes.
    for (const int at : {1 << 30, -(1 << 30)}) {
        layout.SetInitialPosition(ViewWindow::Partner, at, at);
        auto view = Open(640, 480);
        EXPECT_EQ(view->size(), QSize(680, 537)) << at;
    }
}

TEST_F(PartnerViewTest, OwnedByTheMainWindow) {
    QWidget mainWindow;
    PartnerView view(&mainWindow, layout, scale, 176, 144);
    EXPECT_EQ(view.parentWidget(), &mainWindow);
    EXPECT_TRUE(view.isWindow());
}

// A width of 176 gives 528 bytes, already a multiple of four, so nothing is added. Widths of 0 and
// 5000 are refused with an empty buffer.
TEST_F(PartnerViewTest, PictureBufferRowsArePaddedToFourBytes) {
    EXPECT_EQ(Open(176, 144)->BufferSize(), 176u * 3 * 144);
    EXPECT_EQ(Open(10, 2)->BufferSize(), 32u * 2);  // 30 bytes a row, padded to 32
    EXPECT_EQ(Open(0, 480)->BufferSize(), 0u);
    EXPECT_EQ(Open(5000, 480)->BufferSize(), 0u);
}

TEST_F(PartnerViewTest, ScaleWalkOf176x144) {
    auto view = Open(176, 144);
    EXPECT_EQ(view->size(), QSize(216, 201));
    EXPECT_FALSE(view->SizeDownButton()->isEnabled());
    EXPECT_TRUE(view->SizeUpButton()->isEnabled());
    int steps = 0;
    // The bound of 20 ends the loop if the button never becomes disabled, so that such an error
    // fails the test rather than hanging it.
    while (view->SizeUpButton()->isEnabled() && steps < 20) {
        view->SizeUpButton()->click();
        ++steps;
        EXPECT_TRUE(view->SizeDownButton()->isEnabled());
    }
    // Nine steps of 25 lead from 100 to 325, where 176 x 144 becomes 572 x 468. One more step
    // would make it 616 x 504, higher than 480.
    EXPECT_EQ(scale, 325u);
    EXPECT_EQ(steps, 9);
    EXPECT_EQ(refreshes, 9);
    EXPECT_EQ(view->PictureRect(), QRect(20, 25, 572, 468));
    EXPECT_EQ(view->size(), QSize(612, 525));
    EXPECT_EQ(view->pos(), QPoint(400, 100));  // position kept
}

TEST_F(PartnerViewTest, ScaleWalkOf640x480) {
    auto view = Open(640, 480);
    EXPECT_FALSE(view->SizeUpButton()->isEnabled());
    EXPECT_TRUE(view->SizeDownButton()->isEnabled());
    view->SizeDownButton()->click();
    EXPECT_EQ(scale, 75u);
    EXPECT_EQ(view->PictureRect().size(), QSize(480, 360));
    EXPECT_TRUE(view->SizeUpButton()->isEnabled());
    EXPECT_TRUE(view->SizeDownButton()->isEnabled());
    view->SizeDownButton()->click();
    EXPECT_EQ(scale, 50u);
    EXPECT_FALSE(view->SizeDownButton()->isEnabled());
    EXPECT_EQ(view->size(), QSize(360, 297));
    // The limits also hold for a command that arrives while the button is disabled.
    view->OnCommand(kCommandSizeDown);
    EXPECT_EQ(scale, 50u);
    // Two clicks were obeyed; the refused command must not call the refresh callback.
    EXPECT_EQ(refreshes, 2);
}

TEST_F(PartnerViewTest, OutOfLimitFormatIsShownAtTheStoredScale) {
    scale = 100;
    auto view = Open(1280, 720);
    EXPECT_EQ(view->PictureRect().size(), QSize(1280, 720));
    EXPECT_FALSE(view->SizeUpButton()->isEnabled());
    EXPECT_TRUE(view->SizeDownButton()->isEnabled());
}

TEST_F(PartnerViewTest, ButtonsSitBelowThePicture) {
    scale = 75;
    auto view = Open(640, 480);
    // At 75 % the picture is 480 x 360 and ends at y = 25 + 360 = 385, so the buttons start 11
    // pixels below it. The second button begins where the first ends, at 12 + 36 = 48.
    EXPECT_EQ(view->SizeUpButton()->geometry(), QRect(12, 360 + 36, 36, 13));
    EXPECT_EQ(view->SizeDownButton()->geometry(), QRect(48, 360 + 36, 36, 13));
    EXPECT_EQ(view->SizeUpButton()->Command(), kCommandSizeUp);
    EXPECT_EQ(view->SizeUpButton()->toolTip(), "Increase Screen Size");
    EXPECT_EQ(view->SizeDownButton()->toolTip(), "Decrease Screen Size");
    EXPECT_EQ(view->SizeUpButton()->text(), "sizeup");
    EXPECT_EQ(view->SizeDownButton()->text(), "sizedown");
}

TEST_F(PartnerViewTest, IgnoresTheWindowClose) {
    auto view = Open(176, 144);
    view->show();
    EXPECT_FALSE(view->close());
    EXPECT_TRUE(view->isVisible());
    // A new event starts out accepted, so finding it not accepted proves that the view itself
    // turned it down.
    QCloseEvent event;
    QCoreApplication::sendEvent(view.get(), &event);
    EXPECT_FALSE(event.isAccepted());
}

// Top half red, bottom half green, bottom line first in memory.
std::vector<std::uint8_t> RedOverGreen(int w, int h) {
    // The vector starts zeroed, so any padding at the end of a row stays 0.
    std::vector<std::uint8_t> bits(PaddedRowBytes(w) * static_cast<std::size_t>(h));
    for (int row = 0; row < h; ++row) {  // row 0 is the bottom line
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = bits.data() + PaddedRowBytes(w) * row + x * 3;
            // Rows count upwards from the bottom line, so the upper half of the picture is the
            // second half of the memory.
            const bool top = row >= h / 2;
            // The bytes of a pixel are blue, green, red, in that order.
            p[0] = 0;
            p[1] = top ? 0 : 255;
            p[2] = top ? 255 : 0;
        }
    }
    return bits;
}

TEST_F(PartnerViewTest, DrawsThePictureAtItsPlaceAtEveryScale) {
    auto view = Open(176, 144);
    const auto bits = RedOverGreen(176, 144);
    view->ShowPicture(bits.data(), bits.size());
    ASSERT_TRUE(view->HasPicture());
    // Each grab comes before the step up, so the scales drawn are 100, 125 and so on up to 300.
    for (int step = 0; step < 9; ++step) {
        const QRect pic = view->PictureRect();
        const QImage shot = view->grab().toImage();
        EXPECT_EQ(shot.pixelColor(20, 25), QColor(255, 0, 0)) << scale;
        EXPECT_EQ(shot.pixelColor(pic.right(), 25), QColor(255, 0, 0)) << scale;
        EXPECT_EQ(shot.pixelColor(20, pic.bottom()), QColor(0, 255, 0)) << scale;
        EXPECT_EQ(shot.pixelColor(pic.right(), pic.bottom()), QColor(0, 255, 0)) << scale;
        // The halves meet in the middle of the picture; samples two pixels above and below it show
        // that the picture is neither upside down nor shifted.
        EXPECT_EQ(shot.pixelColor(20, 25 + pic.height() / 2 - 2), QColor(255, 0, 0)) << scale;
        EXPECT_EQ(shot.pixelColor(20, 25 + pic.height() / 2 + 2), QColor(0, 255, 0)) << scale;
        view->OnCommand(kCommandSizeUp);
    }
}

// Each picture that arrives replaces the one on the screen.
TEST_F(PartnerViewTest, EachNewPictureReplacesTheShownOne) {
    auto view = Open(176, 144);
    view->show();
    auto bits = RedOverGreen(176, 144);
    view->ShowPicture(bits.data(), bits.size());
    EXPECT_EQ(view->grab().toImage().pixelColor(20, 25), QColor(255, 0, 0));
    // Swapping green and red turns the halves round. Stepping by 3 through the whole buffer stays
    // on pixel boundaries only because rows of 176 pixels have no padding.
    for (std::size_t i = 0; i < bits.size(); i += 3) std::swap(bits[i + 1], bits[i + 2]);
    view->ShowPicture(bits.data(), bits.size());
    const QImage second = view->grab().toImage();
    EXPECT_EQ(second.pixelColor(20, 25), QColor(0, 255, 0));
    EXPECT_EQ(second.pixelColor(20, 25 + 143), QColor(255, 0, 0));
    // Into the buffer as the decoder writes it, then announced.
    std::fill(view->PictureBuffer(), view->PictureBuffer() + view->BufferSize(), 0);
    view->SetHasPicture();
    EXPECT_EQ(view->grab().toImage().pixelColor(20 + 100, 25 + 100), QColor(0, 0, 0));
}

TEST_F(PartnerViewTest, ShowsABlueRectangleUntilTheFirstPicture) {
    auto view = Open(176, 144);
    const QImage shot = view->grab().toImage();
    EXPECT_EQ(shot.pixelColor(20, 25), QColor(0, 0, 0));  // outline
    // The far corner of the picture is 20 + 176 - 1 = 195 and 25 + 144 - 1 = 168; one pixel
    // further in, the fill begins, so the outline is one pixel wide.
    EXPECT_EQ(shot.pixelColor(195, 168), QColor(0, 0, 0));
    EXPECT_EQ(shot.pixelColor(21, 26), QColor(49, 156, 255));
    EXPECT_EQ(shot.pixelColor(194, 167), QColor(49, 156, 255));
}

TEST_F(PartnerViewTest, SnapsToTheMainWindowWhileDragged) {
    // The main window's right edge, 500, is what the view snaps to. It has to be recorded before
    // the drag, and its height range overlaps that of the view.
    layout.Record(ViewWindow::Main, {0, 100, 500, 600});
    auto view = Open(176, 144);  // 216 x 201
    view->move(530, 150);
    view->show();
    WindowDragger* drag = view->Dragger();
    // Pressing at 600 with the window at 530 fixes an offset of 70, so a pointer at 585 asks for a
    // left edge of 515, and one at 579 asks for 509.
    drag->Press({600, 200});
    drag->MoveTo({585, 200});  // gap 15
    EXPECT_EQ(view->x(), 515);
    drag->MoveTo({579, 200});  // gap 9 while closing in: jumps
    EXPECT_EQ(view->x(), 500);
    drag->MoveTo({572, 200});  // gap 2: held
    EXPECT_EQ(view->x(), 500);
    drag->MoveTo({571, 200});  // gap 1: held
    EXPECT_EQ(view->x(), 500);
    drag->MoveTo({573, 200});  // gap 3: lets go
    EXPECT_EQ(view->x(), 503);
    drag->Release();
    // Letting go of the drag stores the place where the window ended, not the snapped place it had
    // before.
    EXPECT_EQ(layout.Recorded(ViewWindow::Partner).left, 503);
}

// Past 640 x 480 the picture still grows to 200 %, as far as the screen (800 x 800 here)
// lets the window grow.
TEST_F(PartnerViewTest, ThePartnersPictureGrowsPast640x480AsTheScreenAllows) {
    const struct {
        int width, height;
        std::uint32_t largest;
    } cases[] = {{480, 360, 150}, {320, 240, 200}, {640, 480, 100}};
    for (const auto& c : cases) {
        scale = 100;
        auto view = Open(c.width, c.height);
        while (view->SizeUpButton()->isEnabled() && scale < 400) view->SizeUpButton()->click();
        EXPECT_EQ(scale, c.largest) << c.width;
        view->OnCommand(kCommandSizeUp);  // refused at the limit
        EXPECT_EQ(scale, c.largest) << c.width;
        EXPECT_EQ(view->PictureRect().size(),
                  QSize(c.width * static_cast<int>(c.largest) / 100,
                        c.height * static_cast<int>(c.largest) / 100));
    }
}

TEST_F(PartnerViewTest, AboveFullSizeThePictureIsSmoothed) {
    scale = 100;
    auto view = Open(320, 240);
    const auto bits = RedOverGreen(320, 240);
    view->ShowPicture(bits.data(), bits.size());
    view->OnCommand(kCommandSizeUp);
    view->OnCommand(kCommandSizeUp);
    ASSERT_EQ(scale, 150u);
    const QImage shot = view->grab().toImage();
    // Around the edge between the halves the colours blend; nearest pixels would jump.
    const int edge = 25 + view->PictureRect().height() / 2;
    bool blended = false;
    for (int y = edge - 2; y <= edge + 2; ++y) {
        const QColor c = shot.pixelColor(40, y);
        // Unblended red has no green and unblended green has no red, so a pixel with both above 20
        // can only come from mixing the two halves.
        blended |= c.red() > 20 && c.green() > 20;
    }
    EXPECT_TRUE(blended);
}

TEST_F(PartnerViewTest, FullScreenFillsTheScreenInProportionAndComesBackToItsPlace) {
    auto view = Open(320, 240);
    view->show();
    const QRect before = view->geometry();
    const SnapRect recorded = layout.Recorded(ViewWindow::Partner);
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_TRUE(view->IsFullScreen());
    // The change of geometry arrives through events, so they are processed before the geometry is
    // compared.
    QCoreApplication::processEvents();
    const QRect screen = view->screen()->geometry();
    EXPECT_EQ(view->geometry(), screen);
    const QRect picture = view->FullScreenPictureRect();
    // Compared by multiplying across, which avoids rounding: 800 x 600 gives 2400 on both sides.
    EXPECT_EQ(picture.width() * 3, picture.height() * 4);  // 4:3 kept
    EXPECT_TRUE(picture.width() == screen.width() || picture.height() == screen.height());
    // QRect::center() rounds down: a width of 800 spans 0 to 799 and gives 399, one less than
    // half; an odd width needs no correction.
    EXPECT_EQ(picture.center().x(), screen.width() / 2 - (screen.width() % 2 == 0 ? 1 : 0));
    EXPECT_FALSE(view->SizeUpButton()->isVisible());
    EXPECT_EQ(layout.Recorded(ViewWindow::Partner), recorded);  // full screen is not stored
    const auto bits = RedOverGreen(320, 240);
    view->ShowPicture(bits.data(), bits.size());
    const QImage shot = view->grab().toImage();
    EXPECT_EQ(shot.pixelColor(picture.center().x(), picture.top() + 5), QColor(255, 0, 0));
    // There are bars above and below only where the picture does not fill the height of the
    // screen.
    if (picture.top() > 0) {
        EXPECT_EQ(shot.pixelColor(2, 2), QColor(Qt::black));
    }

    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->IsFullScreen());
    QCoreApplication::processEvents();
    EXPECT_EQ(view->geometry(), before);
    EXPECT_TRUE(view->SizeUpButton()->isVisible());
    QTest::keyClick(view.get(), Qt::Key_F);
    EXPECT_TRUE(view->IsFullScreen());
}

}  // namespace
}  // namespace vorma
