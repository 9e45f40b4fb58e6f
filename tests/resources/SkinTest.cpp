/*
 * Checks the pictures compiled into the program's resources against a table of expected sizes,
 * through the same path and icon functions that the interface uses. The table drives two tests:
 * one compares each picture and its double-size twin with the listed size, the other cuts the
 * button strips into three equal images and counts the pixels that differ between them. Pixmaps
 * need a running QGuiApplication, so main creates one before the tests start.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include "resources/Skin.h"

namespace vorma {
namespace {

struct SkinSize {
    int number;
    int width;
    int height;
};

// Every picture at the size that the window layout and painting rely on; button strips hold
// normal, pressed and disabled images of the button's size.
const SkinSize kBitmaps[] = {
    {101, 20, 25},   {102, 20, 25},  {103, 50, 25},  {104, 20, 50},  {105, 20, 50}, {106, 50, 62},
    {107, 20, 62},   {108, 20, 62},  {500, 50, 32},  {501, 20, 32},  {502, 20, 32}, {117, 112, 12},
    {701, 112, 12},  {300, 50, 24},  {301, 200, 24}, {122, 160, 24}, {302, 20, 24}, {147, 128, 96},
    {127, 479, 270}, {148, 360, 72}, {149, 96, 96},  {143, 19, 54},  {144, 19, 54}, {109, 36, 69},
    {110, 36, 39},   {114, 36, 39},  {118, 36, 48},  {130, 36, 48},  {120, 36, 48}, {599, 36, 48},
    {999, 36, 48},   {121, 36, 48},  {123, 36, 48},  {125, 36, 48},  {590, 36, 48}, {400, 10, 30},
};

TEST(Skin, PlaceholderLoadsByItsResourceName) {
    const QPixmap pixmap(QStringLiteral(":/skin/bitmap147.png"));
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.size(), QSize(128, 96));
}

// The assertions on null end the whole test, so the first picture that fails to load hides the
// state of those after it in the table.
TEST(Skin, EveryBitmapHasItsSizeAndADoubleSizeTwin) {
    for (const SkinSize& s : kBitmaps) {
        SCOPED_TRACE(s.number);
        const QPixmap plain(SkinBitmapPath(s.number));
        ASSERT_FALSE(plain.isNull());
        EXPECT_EQ(plain.size(), QSize(s.width, s.height));
        const QPixmap doubled(SkinBitmapPath(s.number, true));
        ASSERT_FALSE(doubled.isNull());
        EXPECT_EQ(doubled.size(), QSize(2 * s.width, 2 * s.height));
    }
}

// A number without a picture must give a null result that callers can test for; 9999 is not in the
// table.
TEST(Skin, MissingBitmapIsNull) {
    EXPECT_TRUE(QPixmap(SkinBitmapPath(9999)).isNull());
    EXPECT_TRUE(LoadSkinIcon(9999).isNull());
}

TEST(Skin, IconsCarryTwoSizes) {
    for (int number : {115, 139, 140, 145, 146}) {
        SCOPED_TRACE(number);
        const QIcon icon = LoadSkinIcon(number);
        ASSERT_FALSE(icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        EXPECT_TRUE(sizes.contains(QSize(32, 32)));
        EXPECT_TRUE(sizes.contains(QSize(64, 64)));
    }
}

// Counts the pixels in which two images of one strip differ clearly.
int DifferingPixels(const QImage& strip, int h, int a, int b) {
    int count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < strip.width(); ++x) {
            // Image a starts at row a * h of the strip: with h = 13, image 2 begins at row 26.
            const QColor p = strip.pixelColor(x, a * h + y), q = strip.pixelColor(x, b * h + y);
            // The three channel differences are summed and alpha is ignored. A change of 20 in
            // each channel gives exactly 60 and does not count.
            if (qAbs(p.red() - q.red()) + qAbs(p.green() - q.green()) + qAbs(p.blue() - q.blue()) >
                60)
                ++count;
        }
    return count;
}

TEST(Skin, PressedAndDisabledImagesLookDifferent) {
    for (const SkinSize& s : kBitmaps) {
        // Strips are picked by their width, 36 or 19, with number 400 named by itself; a new strip
        // of another width is skipped until it is added here.
        const bool strip = s.width == 36 || s.width == 19 || s.number == 400;
        if (!strip) continue;
        SCOPED_TRACE(s.number);
        const QImage image(SkinBitmapPath(s.number));
        const int h = s.height / 3;
        // The division above drops a remainder, so this makes sure that the three images fill the
        // strip exactly, as 13 * 3 = 39 does.
        ASSERT_EQ(h * 3, s.height);
        // At least a tenth of the image changes between the three looks.
        const int enough = s.width * h / 10;
        EXPECT_GT(DifferingPixels(image, h, 0, 1), enough);
        // Normal and disabled need only half the difference: for a 36 x 13 image the limits are 46
        // pixels for the other pairs and 23 here.
        EXPECT_GT(DifferingPixels(image, h, 0, 2), enough / 2);
        EXPECT_GT(DifferingPixels(image, h, 1, 2), enough);
    }
}

}  // namespace
}  // namespace vorma

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
