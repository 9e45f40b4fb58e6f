/*
 * Tests a button that paints one image of a vertical strip according to its state, and the helpers
 * that cut such strips. The strip is three plain colour bands, so one pixel read from the middle
 * of an image tells which band was drawn. The helpers are tried at the strip's end, with null
 * pictures and at a device pixel ratio of 2.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QSignalSpy>

#include "ui/ImageButton.h"
#include "ui/SkinImages.h"

namespace vorma {
namespace {

QPixmap ThreeColourStrip() {
    QPixmap strip(36, 39);
    QPainter p(&strip);
    p.fillRect(0, 0, 36, 13, Qt::red);
    p.fillRect(0, 13, 36, 13, Qt::green);
    p.fillRect(0, 26, 36, 13, Qt::blue);
    return strip;
}

TEST(ImageButton, DrawsNormalPressedAndDisabledImagesOfItsStrip) {
    ImageButton button("sizeup", 4003, ThreeColourStrip(), "Increase Screen Size", nullptr);
    button.resize(36, 13);
    EXPECT_EQ(button.ImageIndex(), 0);
    EXPECT_EQ(button.grab().toImage().pixelColor(18, 6), QColor(Qt::red));
    button.setDown(true);
    EXPECT_EQ(button.ImageIndex(), 1);
    EXPECT_EQ(button.grab().toImage().pixelColor(18, 6), QColor(Qt::green));
    // Released first, so that the disabled image is checked without the pressed state.
    button.setDown(false);
    button.setEnabled(false);
    EXPECT_EQ(button.ImageIndex(), 2);
    EXPECT_EQ(button.grab().toImage().pixelColor(18, 6), QColor(Qt::blue));
    EXPECT_EQ(button.text(), "sizeup");
    EXPECT_EQ(button.toolTip(), "Increase Screen Size");
}

TEST(ImageButton, ClickSendsItsCommand) {
    ImageButton button("connect", 4007, QPixmap(), "Connect To", nullptr);
    QSignalSpy spy(&button, &ImageButton::CommandTriggered);
    button.click();
    button.SetCommand(4009);
    button.click();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 4007);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 4009);
}

TEST(SkinImages, StripImagesNeedEnoughStripAndMissingBitmapsAreNull) {
    const QPixmap strip = ThreeColourStrip();
    EXPECT_FALSE(StripImage(strip, 2, {36, 13}).isNull());
    // Image 2 takes rows 26 to 38, the last of the strip; image 3 would start at row 39, past its
    // end.
    EXPECT_TRUE(StripImage(strip, 3, {36, 13}).isNull());
    EXPECT_TRUE(StripImage(QPixmap(), 0, {36, 13}).isNull());
    EXPECT_TRUE(LoadSkinBitmap(99999).isNull());
    EXPECT_TRUE(LoadSkinBitmap(99999, 2.0).isNull());
}

TEST(SkinImages, DenseStripsAreCutInLayoutPixels) {
    QPixmap dense(72, 78);
    {
        // The inner block ends the painter before the pixmap is changed and cut.
        QPainter p(&dense);
        p.fillRect(0, 0, 72, 26, Qt::red);
        p.fillRect(0, 26, 72, 26, Qt::green);
        p.fillRect(0, 52, 72, 26, Qt::blue);
    }
    dense.setDevicePixelRatio(2.0);
    const QPixmap pressed = StripImage(dense, 1, {36, 13});
    EXPECT_EQ(LogicalSize(pressed), QSize(36, 13));
    // The image is read in device pixels. A cut that ignored the ratio would start at row 13, and
    // this pixel would come from row 23, which is red.
    EXPECT_EQ(pressed.toImage().pixelColor(10, 10), QColor(Qt::green));
}

}  // namespace
}  // namespace vorma
