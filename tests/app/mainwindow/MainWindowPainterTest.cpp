/*
 * Renders the main window's painter into images and checks them pixel by pixel against skin
 * bitmaps, fixed colours and rectangles. PaintedWindow keeps the state and picture drawer of one
 * Render call, sizes itself from the geometry and grabs itself, which runs paintEvent and so the
 * painter. The tests render twice or more with one thing changed and compare the images, or
 * repaint a part with the same painter and compare it with the whole. The last test goes without
 * the widget and paints straight into an image of double density.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <memory>
#include <vector>

#include "video/DrawPicture.h"
#include "app/mainwindow/MainWindowPainter.h"
#include "ui/SkinImages.h"
#include "tests/app/SkinPixels.h"

namespace vorma {
namespace {

using test::Bitmap;
using test::Blue;
using test::Count;
using test::Shows;
using test::TestCard;

// A bare window painted by the main window's painter, grabbed as an image.
class PaintedWindow : public QWidget {
  public:
    PaintedWindow()
        : painter_(MainWindowSkin::Load(), QFontDatabase::systemFont(QFontDatabase::FixedFont),
                   QFontDatabase::systemFont(QFontDatabase::GeneralFont)) {}

    // State and drawer must be stored before grab(), because grab() calls paintEvent, which reads
    // them. The window need not be shown for this. The call counter starts again at 0 for each
    // render, while drawnScale_ keeps its old value if the painter does not ask for a picture.
    QImage Render(const MainWindowPaintState& state, PictureDrawer drawer = {}) {
        state_ = state;
        drawer_ = std::move(drawer);
        drawerCalls_ = 0;
        const MainWindowGeometry g =
            MainWindowGeometry::For(state.scale, state.videoWidth, state.videoHeight);
        resize(g.Size(state.advanced));
        // In RGB32 each pixel reads back with full alpha, so it compares directly with a qRgb()
        // value.
        return grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    const MainWindowPainter& Painter() const { return painter_; }
    int drawerCalls_ = 0;
    std::uint32_t drawnScale_ = 0;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The wrapper counts the painter's request even when no drawer was given; the check below
        // it keeps an empty drawer from being called.
        painter_.Paint(p, state_, [this](QPainter& q, std::uint32_t scale) {
            ++drawerCalls_;
            drawnScale_ = scale;
            if (drawer_) drawer_(q, scale);
        });
    }

  private:
    MainWindowPainter painter_;
    MainWindowPaintState state_;
    PictureDrawer drawer_;
};

// Fields not set here keep their defaults; a test that needs another value sets it on the returned
// state.
MainWindowPaintState State(std::uint32_t scale, std::uint32_t w, std::uint32_t h, bool camera) {
    MainWindowPaintState s;
    s.scale = scale;
    s.videoWidth = w;
    s.videoHeight = h;
    s.cameraActive = camera;
    return s;
}

class MainWindowPainterTest : public ::testing::Test {
  protected:
    // Each test gets a new window, but the renders within one test share it, so anything the
    // painter carried over from one render would show in the next.
    PaintedWindow window;
};

TEST_F(MainWindowPainterTest, PictureSitsAt20x25AtEveryScale) {
    struct Case {
        std::uint32_t scale, width, height;
    };
    for (const Case& c : {Case{50, 640, 480}, Case{75, 640, 480}, Case{100, 640, 480},
                          Case{200, 320, 240}, Case{100, 176, 144}}) {
        SCOPED_TRACE(testing::Message() << c.scale << "% of " << c.width);
        const QImage image =
            window.Render(State(c.scale, c.width, c.height, true), TestCard(c.width, c.height));
        EXPECT_EQ(window.drawerCalls_, 1);
        EXPECT_EQ(window.drawnScale_, c.scale);
        // Multiplying before dividing keeps the integer result exact: 75 * 640 / 100 is 480,
        // whereas 75 / 100 would already be 0.
        const int pw = static_cast<int>(c.scale * c.width / 100);
        const int ph = static_cast<int>(c.scale * c.height / 100);
        // The test card's corners are red, green, yellow and black. The picture's last column is
        // 20 + pw - 1 and its last row 25 + ph - 1, so at 50% of 640x480 the black corner lies at
        // (339, 264).
        EXPECT_EQ(image.pixel(20, 25), qRgb(255, 0, 0));
        EXPECT_EQ(image.pixel(pw + 19, 25), qRgb(0, 255, 0));
        EXPECT_EQ(image.pixel(20, ph + 24), qRgb(255, 255, 0));
        EXPECT_EQ(image.pixel(pw + 19, ph + 24), qRgb(0, 0, 0));
        // The frame is painted around it and not over it.
        for (QPoint outside :
             {QPoint(19, 25), QPoint(20, 24), QPoint(pw + 20, ph + 24), QPoint(pw + 19, ph + 25)}) {
            // Each point lies one pixel beyond one edge of the picture, so a picture drawn one
            // pixel too far or too large brings a corner colour here.
            const QRgb px = image.pixel(outside);
            EXPECT_NE(px, qRgb(255, 0, 0));
            EXPECT_NE(px, qRgb(0, 0, 0));
            EXPECT_NE(px, qRgb(255, 255, 0));
            EXPECT_NE(px, qRgb(0, 255, 0));
        }
    }
}

TEST_F(MainWindowPainterTest, WithoutCameraTheBlueRectangleCarriesThePlaceholderInItsCentre) {
    const QImage placeholder = Bitmap(147);
    for (std::uint32_t scale : {50u, 75u, 100u}) {
        SCOPED_TRACE(scale);
        // A drawer is passed although none should be used: the count of 0 shows that the painter
        // leaves it alone without a camera.
        const QImage image = window.Render(State(scale, 640, 480, false), TestCard(640, 480));
        EXPECT_EQ(window.drawerCalls_, 0);
        const int pw = static_cast<int>(scale * 640 / 100),
                  ph = static_cast<int>(scale * 480 / 100);
        for (QPoint corner :
             {QPoint(20, 25), QPoint(pw + 19, 25), QPoint(20, ph + 24), QPoint(pw + 19, ph + 24)})
            EXPECT_EQ(image.pixel(corner), Blue());
        // Dividing by 200 gives half the scaled size, 240 across at 75%. The placeholder keeps its
        // own size at every scale; only its position moves.
        const QPoint at(static_cast<int>(scale * 640 / 200) - placeholder.width() / 2 + 20,
                        static_cast<int>(scale * 480 / 200) - placeholder.height() / 2 + 25);
        EXPECT_TRUE(Shows(image, placeholder, at));
        EXPECT_NE(image.pixel(19, 25), Blue());
    }
}

TEST_F(MainWindowPainterTest, StatusTextOverTheLivePictureGetsABlueBand) {
    MainWindowPaintState state = State(100, 640, 480, true);
    // Fills the picture's area at 100% whatever scale it is given, so it fits only renders at that
    // scale. Black sets off the blue band and the text.
    const auto black = [](QPainter& p, std::uint32_t) { p.fillRect(20, 25, 640, 480, Qt::black); };
    const QImage plain = window.Render(state, black);
    state.statusShown = true;
    state.statusText = QStringLiteral("Connection established");
    const QImage withText = window.Render(state, black);

    const int th = window.Painter().TextHeight();
    ASSERT_GT(th, 4);
    // The band runs from here to the picture's last row, 504, which makes it th + 3 rows high:
    // with a text height of 16 it starts at 486 and has 19 rows.
    const int bandTop = 480 + 22 - th;
    // Right end of the band, beyond the text: blue from the band's top to the picture's end.
    for (int y = bandTop; y <= 504; ++y) EXPECT_EQ(withText.pixel(650, y), Blue()) << y;
    EXPECT_EQ(withText.pixel(650, bandTop - 1), qRgb(0, 0, 0));
    EXPECT_EQ(plain.pixel(650, 504), qRgb(0, 0, 0));
    // White text with its dark shadow, starting near x = 26.
    const QRect textArea(QPoint(20, bandTop), QPoint(400, 504));
    EXPECT_GT(Count(withText, textArea, Qt::white, 40), 20);
    EXPECT_GT(Count(withText, textArea, QColor(64, 64, 64), 30), 5);
    // The first four columns of the band stay free of white, so the text cannot start at the
    // picture's very edge.
    EXPECT_EQ(Count(withText, QRect(QPoint(20, bandTop), QPoint(23, 504)), Qt::white, 40), 0);
    // Nothing outside the area repainted for a status change differs, so showing and
    // clearing the text leaves no trace.
    const QRect band = window.Painter().StatusBandRect(MainWindowGeometry::For(100, 640, 480));
    // A QRect made from two points includes both, so 20 to 659 is the full 640 pixels.
    EXPECT_EQ(band, QRect(QPoint(20, bandTop), QPoint(659, 504)));
    // A new camera picture repaints the picture above the text's line only.
    const MainWindowGeometry g = MainWindowGeometry::For(100, 640, 480);
    EXPECT_EQ(window.Painter().PictureUpdateRect(g, false), QRect(20, 25, 640, 480));
    // With a status text the picture's area ends on the row above the band. The two meet without
    // overlapping and together cover the whole picture.
    EXPECT_EQ(window.Painter().PictureUpdateRect(g, true),
              QRect(QPoint(20, 25), QPoint(659, bandTop - 1)));
    EXPECT_FALSE(window.Painter().PictureUpdateRect(g, true).intersects(band));
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            if (band.contains(x, y)) continue;
            // ASSERT ends the test at the first differing pixel; EXPECT could report hundreds of
            // thousands of them.
            ASSERT_EQ(plain.pixel(x, y), withText.pixel(x, y)) << x << "," << y;
        }
}

// A repaint of part of the window (a new own picture, a status change) draws that part
// exactly as a repaint of the whole window does, the status text included.
TEST_F(MainWindowPainterTest, PartialRepaintsMatchTheWholeWindow) {
    const PictureDrawer card = TestCard(640, 480);
    const MainWindowGeometry g = MainWindowGeometry::For(100, 640, 480);
    for (bool status : {false, true}) {
        SCOPED_TRACE(status);
        // Made anew in each pass, so the dirty area set further down cannot reach the next render
        // of the whole window.
        MainWindowPaintState state = State(100, 640, 480, true);
        state.statusShown = status;
        state.statusText = status ? QStringLiteral("Connection established") : QString();
        const QImage whole = window.Render(state, card);
        const QRect band = window.Painter().StatusBandRect(g);
        // The last area straddles the frame, the title and the picture's top left corner, so
        // several parts have to be redrawn together.
        for (const QRect& dirty :
             {window.Painter().PictureUpdateRect(g, status), band, QRect(0, 0, 30, 30)}) {
            SCOPED_TRACE(dirty.bottom());
            QImage part = whole.copy();
            // Magenta stands in for stale content: whatever the painter wrongly skips inside the
            // dirty area stays magenta and fails the comparison.
            part.fill(Qt::magenta);
            {
                QPainter p(&part);
                // The clip and state.dirty name the same area, the one limiting what is drawn and
                // the other telling the painter what is needed.
                p.setClipRect(dirty);
                state.dirty = dirty;
                window.Painter().Paint(p, state, card);
            }
            EXPECT_EQ(part.copy(dirty), whole.copy(dirty));
        }
    }
}

TEST_F(MainWindowPainterTest, StatusTextWithoutCameraHasNoBandAndClearingRemovesIt) {
    MainWindowPaintState state = State(100, 640, 480, false);
    const QImage plain = window.Render(state);
    state.statusShown = true;
    state.statusText = QStringLiteral("No response");
    const QImage withText = window.Render(state);
    const QRect band = window.Painter().StatusBandRect(MainWindowGeometry::For(100, 640, 480));
    EXPECT_GT(Count(withText, band, Qt::white, 40), 20);
    state.statusShown = false;
    state.statusText.clear();
    // The whole image is compared, so a leftover of the text anywhere in the window would fail.
    EXPECT_EQ(window.Render(state), plain);
}

// A lost camera: the placeholder with "Camera lost" written under it, in the picture and
// nowhere else.
TEST_F(MainWindowPainterTest, ALostCameraIsNamedUnderThePlaceholder) {
    MainWindowPaintState state = State(100, 640, 480, false);
    const QImage plain = window.Render(state);
    state.cameraLost = true;
    const QImage lost = window.Render(state);
    const QRect picture = MainWindowGeometry::For(100, 640, 480).PictureRect();
    // Starts at the picture's middle row, 264, and is 240 rows high.
    const QRect lowerHalf(picture.left(), picture.center().y(), picture.width(),
                          picture.height() / 2);
    // Counted against the render without the message, since the placeholder may hold white pixels
    // of its own.
    EXPECT_GT(Count(lost, lowerHalf, Qt::white, 40), Count(plain, lowerHalf, Qt::white, 40) + 20);
    QImage outside = lost, outsidePlain = plain;
    // Blacking out the picture in both copies leaves only the surroundings to compare. Painting
    // detaches each copy from its source, and the temporary painter ends with its statement.
    QPainter(&outside).fillRect(picture, Qt::black);
    QPainter(&outsidePlain).fillRect(picture, Qt::black);
    EXPECT_EQ(outside, outsidePlain);
}

TEST_F(MainWindowPainterTest, ScaleLabelStartsAt92AboveTheButtonRow) {
    for (std::uint32_t scale : {50u, 100u}) {
        SCOPED_TRACE(scale);
        const QImage image = window.Render(State(scale, 640, 480, false));
        const MainWindowGeometry g = MainWindowGeometry::For(scale, 640, 480);
        const int H = g.baseHeight;
        const int fh = QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont)).height();
        const QColor label = MainWindowPainter::kScaleLabelColour;
        // The label's own colour appears only within its line, right of x = 92.
        const QRect line(QPoint(92, H - 51), QPoint(g.width - 21, H - 51 + fh - 1));
        EXPECT_GT(Count(image, line, label, 40), 5);
        const QRect bottom(QPoint(0, H - 62), QPoint(g.width - 1, H - 1));
        // The label's line lies within this bottom area, so equal counts mean that the colour
        // occurs nowhere else in it.
        EXPECT_EQ(Count(image, bottom, label, 40), Count(image, line, label, 40));
        EXPECT_EQ(MainWindowPainter::ScaleLabelPos(g), QPoint(92, H - 51));
    }
}

TEST_F(MainWindowPainterTest, TitleFollowsTheActiveFlag) {
    MainWindowPaintState state = State(100, 640, 480, false);
    // Relies on the active flag being set by default, as State() does not touch it.
    EXPECT_TRUE(Shows(window.Render(state), Bitmap(117), QPoint(10, 5)));
    state.active = false;
    const QImage inactive = window.Render(state);
    EXPECT_TRUE(Shows(inactive, Bitmap(701), QPoint(10, 5)));
    EXPECT_EQ(MainWindowPainter::TitleRect(), QRect(QPoint(10, 5), QPoint(121, 16)));
}

TEST_F(MainWindowPainterTest, FrameCornersAreFlushWithTheWindowEdges) {
    const QImage image = window.Render(State(100, 640, 480, false));
    // The frame adds 20 pixels on either side, 25 above and 62 below: 640 + 40 and 480 + 87.
    const int W = 680, H = 567;
    // The title lies on top of this corner bitmap, which is why its rectangle is handed over as
    // well.
    EXPECT_TRUE(Shows(image, Bitmap(101), QPoint(0, 0), MainWindowPainter::TitleRect()));
    EXPECT_TRUE(Shows(image, Bitmap(102), QPoint(W - 20, 0)));
    EXPECT_TRUE(Shows(image, Bitmap(107), QPoint(0, H - 62)));
    EXPECT_TRUE(Shows(image, Bitmap(108), QPoint(W - 20, H - 62)));
    EXPECT_TRUE(Shows(image, Bitmap(104), QPoint(0, 50)));
    EXPECT_TRUE(Shows(image, Bitmap(105), QPoint(W - 20, 450)));
    EXPECT_TRUE(Shows(image, Bitmap(103), QPoint(200, 0)));
    EXPECT_TRUE(Shows(image, Bitmap(106), QPoint(600, H - 62)));
}

TEST_F(MainWindowPainterTest, AdvancedStripUsesTheShortLeftEndWhenNarrow) {
    MainWindowPaintState wide = State(100, 640, 480, false);
    wide.advanced = true;
    const QImage image = window.Render(wide);
    // The strip adds 24 rows below the normal window. Without them the comparisons that follow
    // would look outside the image, so the test stops here.
    ASSERT_EQ(image.height(), 567 + 24);
    EXPECT_TRUE(Shows(image, Bitmap(301), QPoint(0, 567)));
    EXPECT_TRUE(Shows(image, Bitmap(302), QPoint(680 - 20, 567)));
    EXPECT_TRUE(Shows(image, Bitmap(300), QPoint(250, 567)));

    // A 176x144 picture gives a window of 216x231. Only the left end changes to another bitmap;
    // the right end is the same as in the wide window.
    MainWindowPaintState narrow = State(100, 176, 144, false);
    narrow.advanced = true;
    const QImage small = window.Render(narrow);
    EXPECT_TRUE(Shows(small, Bitmap(122), QPoint(0, 231)));
    EXPECT_TRUE(Shows(small, Bitmap(302), QPoint(216 - 20, 231)));
}

TEST(MainWindowPainterHiDpi, DoubleSizeSkinKeepsTheLayout) {
    MainWindowPainter painter(MainWindowSkin::Load(2.0),
                              QFontDatabase::systemFont(QFontDatabase::FixedFont),
                              QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    QImage image(2 * 680, 2 * 567, QImage::Format_RGB32);
    // With this ratio the painter works in 680x567 logical units while the image holds 1360x1134
    // pixels.
    image.setDevicePixelRatio(2.0);
    image.fill(Qt::magenta);
    {
        QPainter p(&image);
        painter.Paint(p, State(100, 640, 480, false), {});
    }
    // From here on positions are in real pixels, twice the logical ones. The title's 112x12 at
    // (10, 5) becomes 224x24 at (20, 10), and the picture's first pixel (20, 25) becomes (40, 50).
    image.setDevicePixelRatio(1.0);
    EXPECT_TRUE(
        Shows(image, LoadSkinBitmap(101, 2.0).toImage(), QPoint(0, 0), QRect(20, 10, 224, 24)));
    EXPECT_TRUE(Shows(image, LoadSkinBitmap(108, 2.0).toImage(), QPoint(2 * 660, 2 * 505)));
    EXPECT_EQ(image.pixel(40, 50), Blue());
    // No magenta left means the skin and the picture together cover every pixel, with no gaps from
    // scaling.
    EXPECT_EQ(Count(image, image.rect(), Qt::magenta), 0);
}

}  // namespace
}  // namespace vorma
