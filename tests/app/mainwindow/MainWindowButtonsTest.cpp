/*
 * Tests the real button widgets on a window that is not shown, against the button table and the
 * layout functions. The table gives the text, command, tooltip and size the widgets must have, and
 * MainButtonRect their places. Clicks are observed through the CommandTriggered signal, and a
 * sizing object supplies the enabled states and the mode face. The last test compares drawn pixels
 * with the images cut from the skin bitmap.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QWidget>

#include "ui/ImageButton.h"
#include "app/mainwindow/MainWindowButtons.h"
#include "app/mainwindow/MainWindowLayout.h"
#include "app/mainwindow/MainWindowSizing.h"
#include "app/settings/Settings.h"
#include "ui/SkinImages.h"

namespace vorma {
namespace {

// The window is declared first because the buttons are made as its children in the constructor.
// Members are destroyed in reverse order, so the buttons object goes before the window.
class MainWindowButtonsTest : public ::testing::Test {
  protected:
    MainWindowButtonsTest() : buttons(&window) {}
    QWidget window;
    MainWindowButtons buttons;
};

TEST_F(MainWindowButtonsTest, CreatesTheTwelveButtonsWithTextCommandAndTooltip) {
    for (const ButtonSpec& def : MainButtons()) {
        SCOPED_TRACE(def.windowText);
        ImageButton* b = buttons.Button(def.id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->parentWidget(), &window);
        EXPECT_EQ(b->text(), QString::fromLatin1(def.windowText));
        EXPECT_EQ(b->Command(), def.faces[0].command);
        EXPECT_EQ(b->toolTip(), QString::fromLatin1(def.faces[0].tooltip));
        EXPECT_EQ(b->size(), def.size);
    }
    // Created in table order, which is their order among the window's children.
    const QList<ImageButton*> children = window.findChildren<ImageButton*>();
    ASSERT_EQ(children.size(), static_cast<qsizetype>(kMainButtonCount));
    for (std::size_t i = 0; i < kMainButtonCount; ++i)
        EXPECT_EQ(children[static_cast<qsizetype>(i)], buttons.Button(MainButtons()[i].id));
}

TEST_F(MainWindowButtonsTest, LayoutPlacesEveryButton) {
    for (bool narrow : {false, true}) {
        // The last two arguments take opposite values, so both are seen as true and as false. The
        // expected rectangle depends on narrow alone: the last argument must not move a button.
        buttons.Layout(216, 231, narrow, !narrow);
        for (const ButtonSpec& def : MainButtons())
            EXPECT_EQ(buttons.Button(def.id)->geometry(),
                      MainButtonRect(def.id, 216, 231, narrow))
                << def.windowText;
    }
}

TEST_F(MainWindowButtonsTest, ClicksReportTheCurrentCommand) {
    QSignalSpy spy(&buttons, &MainWindowButtons::CommandTriggered);
    buttons.Button(MainButton::Connect)->click();
    // A new face replaces the command as well as the tooltip, so the same button reports 4007
    // before this line and 4009 after it.
    buttons.SetFace(MainButton::Connect, ConnectButtonFace(ConnectMode::Disconnect));
    EXPECT_EQ(buttons.Button(MainButton::Connect)->toolTip(), QStringLiteral("Disconnect From"));
    buttons.Button(MainButton::Connect)->click();
    buttons.Button(MainButton::Power)->click();
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy[0][0].toInt(), 4007);
    EXPECT_EQ(spy[1][0].toInt(), 4009);
    EXPECT_EQ(spy[2][0].toInt(), 4002);
}

TEST_F(MainWindowButtonsTest, SizingEnablesTheSizeButtonsAndSwitchesTheModeFace) {
    Settings settings;  // 640 x 480 at 100 %
    MainWindowSizing sizing(settings);
    // At 100 % the 640 x 480 picture cannot grow. Two steps down, 75 and 50 %, reach the other
    // end, and the second ApplySizing must reverse both enabled states.
    buttons.ApplySizing(sizing);
    EXPECT_FALSE(buttons.Button(MainButton::SizeUp)->isEnabled());
    EXPECT_TRUE(buttons.Button(MainButton::SizeDown)->isEnabled());
    sizing.SizeDown();
    sizing.SizeDown();
    sizing.SetAdvanced(true);
    buttons.ApplySizing(sizing);
    EXPECT_TRUE(buttons.Button(MainButton::SizeUp)->isEnabled());
    EXPECT_FALSE(buttons.Button(MainButton::SizeDown)->isEnabled());
    EXPECT_EQ(buttons.Button(MainButton::ExStyle)->Command(), 4006);
    EXPECT_EQ(buttons.Button(MainButton::ExStyle)->toolTip(),
              QStringLiteral("Switch To Simple Mode"));
    // A disabled button does not report its command.
    QSignalSpy spy(&buttons, &MainWindowButtons::CommandTriggered);
    // Qt's click() does nothing on a disabled button, so no signal may arrive.
    buttons.Button(MainButton::SizeDown)->click();
    EXPECT_EQ(spy.count(), 0);
}

// The button shows the image of its state: normal, pressed (held down) and disabled.
TEST_F(MainWindowButtonsTest, ButtonsDrawTheImageOfTheirState) {
    ImageButton* options = buttons.Button(MainButton::Options);
    // Bitmap 121 is the Options button's strip, which holds its state images side by side: index 0
    // normal, 1 pressed, 2 disabled.
    const QPixmap strip = LoadSkinBitmap(121);
    const QSize size = options->size();
    auto expected = [&](int index) {
        // Both sides are converted to one pixel format without alpha, so the comparison is about
        // colours and not about how the images are stored.
        return StripImage(strip, index, size).toImage().convertToFormat(QImage::Format_RGB32);
    };
    auto shown = [&] { return options->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    EXPECT_EQ(shown(), expected(0));
    // setDown changes the look without a click, so no command is sent.
    options->setDown(true);
    EXPECT_EQ(shown(), expected(1));
    options->setDown(false);
    options->setEnabled(false);
    EXPECT_EQ(shown(), expected(2));
    // If the strip's images were alike, the checks above would pass whatever state was drawn.
    EXPECT_NE(expected(0), expected(1));
    EXPECT_NE(expected(0), expected(2));
}

}  // namespace
}  // namespace vorma
