// The phone's real main window: what it paints from the camera and the settings, its
// buttons in each call state, the size, mode, statistics and settings commands, dragging
// with snapping, and the program's settings and address book files.
#include <gtest/gtest.h>

#include <QScreen>

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <iterator>

#include "app/AddressBookCallChooser.h"
#include "tests/addressbook/DialogSteps.h"
#include "tests/video/FakeCaptureKit.h"
#include "tests/audio/FakeSoundLayer.h"
#include "ui/ImageButton.h"
#include "app/mainwindow/MainWindowButtons.h"
#include "app/mainwindow/MainWindowPainter.h"
#include "tests/app/media/MediaRig.h"
#include "app/prefs/OptionsDialog.h"
#include "app/PhoneProgram.h"
#include "tests/app/PhoneRig.h"
#include "tests/app/SkinPixels.h"
#include "app/prefs/SliderDialog.h"
#include "app/stats/StatisticsView.h"
#include "ui/WindowDragger.h"

namespace vorma {
namespace {

using test::Bitmap;
using test::Blue;
using test::Count;
using test::Shows;

// The fakes of the desktop; the media are the phone's own, on a fake camera and fake
// sound devices.
struct FakeDesk : test::FakeDesktop {
    audio::testing::FakeSoundLayer sound;
    // Not owned: it points at the kit made last, which the phone holds. It is null until the phone
    // asks for a kit, and is usable only while that kit lives.
    test::FakeCaptureKit* kit = nullptr;

    // `width` x `height` is what the camera delivers; 0 means no camera. No chooser: a
    // program chooses from its address book.
    PhoneParts Parts(int width, int height) {
        PhoneParts parts = DesktopParts();
        parts.chooser = nullptr;
        parts.mediaDevices.sound = &sound;
        // The phone calls this factory when it wants a camera, perhaps again after a restart. It
        // captures this, so the desk must stay where it is and outlive the phone.
        parts.mediaDevices.captureKit = [this, width, height] {
            auto k = std::make_unique<test::FakeCaptureKit>();
            // With a width of 0 the kit still exists but lists no device, which is how a machine
            // without a camera looks to the phone.
            if (width > 0) k->devices.push_back({"Fake Camera", width, height});
            kit = k.get();
            return k;
        };
        return parts;
    }
};

// The desk is a base class, so it is built before the phone and destroyed after it. The pointers
// to its fakes in the phone's parts therefore stay valid for the phone's whole life.
struct WindowPhone : FakeDesk {
    std::unique_ptr<Phone> phone;
    // Empty until the phone stores its settings, so a test can tell "not saved" from "saved with
    // default values".
    std::optional<Settings> saved;

    explicit WindowPhone(int width = 640, int height = 480, Settings s = {}) {
        // The port is replaced whatever the caller passed, so phones in different tests do not
        // meet on a fixed one.
        s.NetworkPort = test::FreePort();
        PhoneParts parts = Parts(width, height);
        parts.saveSettings = [this](const Settings& stored) { saved = stored; };
        phone = std::make_unique<Phone>(s, std::move(parts));
        phone->Start();
    }
    MainWindow& Window() { return phone->Window(); }
    ImageButton* Button(MainButton b) { return Window().Buttons().Button(b); }
    // A camera picture arrives and timer 1 fires.
    void Grab(const std::vector<std::uint8_t>& picture) {
        // The picture is in place before the flag announces it. The tick is then called directly,
        // so a test has the frame at once and does not wait for a timer.
        kit->picture = picture;
        kit->frameNew = true;
        phone->Media()->OnCaptureTick();
    }
    // RGB32 pixels read back as fully opaque, which is also what qRgb builds, so the two can be
    // compared as plain numbers.
    QImage Shot() { return Window().grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// At three bytes a pixel the width 176 makes rows of 528 bytes, a multiple of 4 that needs no
// padding. A width such as 175 would need padded rows and could not use this.
std::vector<std::uint8_t> Unpadded(int w, int h) {
    // The test widths are multiples of 4, where padded and plain rows agree.
    return test::QuadrantFrame(w, h);
}

// The picture fills x from 20 to pw + 19 and y from 25 to ph + 24. The four corners of the test
// frame differ in colour, so a mirrored, flipped or shifted picture fails on at least one of them.
TEST(PhoneWindowTest, CameraPictureSitsAt20x25AndTheWindowFollowsTheCameraSize) {
    struct Case {
        int camera_w, camera_h;
        std::uint32_t scale;
        QSize window;
    };
    // A 320 x 240 camera answering a 640 x 480 request at 200 %: 640 x 480 shown.
    for (const Case& c : {Case{640, 480, 100, {680, 567}}, Case{320, 240, 200, {680, 567}},
                          Case{176, 144, 100, {216, 231}}}) {
        SCOPED_TRACE(testing::Message() << c.camera_w << " at " << c.scale);
        Settings s;
        s.SelfScale = c.scale;
        WindowPhone p(c.camera_w, c.camera_h, s);
        // The settings must take over the size the camera really delivers, since the window size
        // is derived from them and not from what was requested.
        EXPECT_EQ(p.phone->CurrentSettings().SelfVideoWidth,
                  static_cast<std::uint32_t>(c.camera_w));
        EXPECT_EQ(p.Window().size(), c.window);
        EXPECT_TRUE(p.Button(MainButton::Settings)->isEnabled());
        p.Grab(Unpadded(c.camera_w, c.camera_h));
        const QImage image = p.Shot();
        // The shown size in pixels: a 320 x 240 camera at 200 % gives 640 x 480, so its corners
        // are tested at x = 20 and 659 and at y = 25 and 504.
        const int pw = static_cast<int>(c.scale) * c.camera_w / 100;
        const int ph = static_cast<int>(c.scale) * c.camera_h / 100;
        EXPECT_EQ(image.pixel(20, 25), qRgb(255, 0, 0));
        EXPECT_EQ(image.pixel(pw + 19, 25), qRgb(0, 255, 0));
        EXPECT_EQ(image.pixel(20, ph + 24), qRgb(255, 255, 0));
        EXPECT_EQ(image.pixel(pw + 19, ph + 24), qRgb(0, 0, 0));
        // One pixel to the left of, above and below the picture must not have its corner colour;
        // otherwise it would be painted too large or too far out.
        EXPECT_NE(image.pixel(19, 25), qRgb(255, 0, 0));
        EXPECT_NE(image.pixel(20, 24), qRgb(255, 0, 0));
        EXPECT_NE(image.pixel(pw + 19, ph + 25), qRgb(0, 0, 0));
    }
}

// Without a camera the default 640 x 480 area is kept, so the window has the same size as with a
// camera of that size and the blue reaches exactly the same corners.
TEST(PhoneWindowTest, WithoutCameraTheBlueRectangleCarriesThePlaceholder) {
    WindowPhone p(0, 0);
    EXPECT_FALSE(p.Button(MainButton::Settings)->isEnabled());
    const QImage image = p.Shot();
    ASSERT_EQ(image.size(), QSize(680, 567));
    for (QPoint corner : {QPoint(20, 25), QPoint(659, 25), QPoint(20, 504), QPoint(659, 504)})
        EXPECT_EQ(image.pixel(corner), Blue());
    const QImage placeholder = Bitmap(147);
    // The placeholder is centred in the 640 x 480 area, whose middle is at (340, 265) in the
    // window. A bitmap 100 pixels wide would start at 320 - 50 + 20 = 290.
    EXPECT_TRUE(
        Shows(image, placeholder,
              QPoint(320 - placeholder.width() / 2 + 20, 240 - placeholder.height() / 2 + 25)));
    EXPECT_NE(image.pixel(19, 25), Blue());
    EXPECT_TRUE(Shows(image, Bitmap(117), QPoint(10, 5)));
}

TEST(PhoneWindowTest, StatusTextIsDrawnInTheBandAndLeavesNoTrace) {
    WindowPhone p;
    // A black picture gives the white text something to stand out from, and makes any blue in the
    // band come from the band itself.
    const auto black = std::vector<std::uint8_t>(640 * 480 * 3, 0);
    p.Grab(black);
    const QImage plain = p.Shot();
    p.phone->Status().SetStatus(QStringLiteral("Connection established"));
    const QImage withText = p.Shot();
    const QRect band = p.Window().StatusBandRect();
    // The window and its painter must name the same band, because one decides what to repaint and
    // the other what to draw.
    EXPECT_EQ(band, p.Window().Painter().StatusBandRect(MainWindowGeometry::For(100, 640, 480)));
    // The band ends on the last line of the picture: 25 + 480 - 1 = 504.
    EXPECT_EQ(band.bottom(), 504);
    EXPECT_GT(Count(withText, band, Qt::white, 40), 20);
    EXPECT_EQ(withText.pixel(650, 504), Blue());
    // Outside the band the two shots must agree pixel by pixel, so that setting a status cannot
    // disturb the rest of the window.
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            if (band.contains(x, y)) continue;
            ASSERT_EQ(plain.pixel(x, y), withText.pixel(x, y)) << x << "," << y;
        }
    p.phone->Status().ClearStatus();
    // Clearing the status has to bring back the picture that lay under the band, not leave blue or
    // old letters behind.
    EXPECT_EQ(p.Shot(), plain);
}

TEST(PhoneWindowTest, ScaleButtonsResizeTheWindowAndTheLabelFollows) {
    WindowPhone p;
    // The label is as high as the system's fixed font makes it, which differs between machines, so
    // the test measures the height instead of assuming one.
    const int fh = QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont)).height();
    const auto labelPixels = [&](const QImage& image, int H) {
        return Count(image, QRect(QPoint(92, H - 51), QPoint(image.width() - 21, H - 51 + fh - 1)),
                     MainWindowPainter::kScaleLabelColour, 40);
    };
    // At 100 % this phone is at the upper end of its steps. Each SizeDown takes off 25, so two of
    // them reach the lower end at 50, where the other button goes grey.
    EXPECT_FALSE(p.Button(MainButton::SizeUp)->isEnabled());
    EXPECT_TRUE(p.Button(MainButton::SizeDown)->isEnabled());
    EXPECT_GT(labelPixels(p.Shot(), 567), 5);

    p.phone->OnCommand(command::SizeDown);
    EXPECT_EQ(p.Window().size(), QSize(520, 447));
    EXPECT_TRUE(p.Button(MainButton::SizeUp)->isEnabled());
    p.phone->OnCommand(command::SizeDown);
    EXPECT_EQ(p.phone->CurrentSettings().SelfScale, 50u);
    // Half of 640 x 480 is 320 x 240, and the fixed borders of 40 and 87 make 360 x 327. The
    // borders do not shrink with the scale.
    EXPECT_EQ(p.Window().size(), QSize(360, 327));
    EXPECT_FALSE(p.Button(MainButton::SizeDown)->isEnabled());
    // A refused step changes nothing.
    p.phone->OnCommand(command::SizeDown);
    EXPECT_EQ(p.phone->CurrentSettings().SelfScale, 50u);
    const QImage small = p.Shot();
    EXPECT_GT(labelPixels(small, 327), 5);
    // The buttons moved with the bottom edge.
    EXPECT_EQ(p.Button(MainButton::Connect)->geometry(), QRect(12, 327 - 25, 36, 16));
    EXPECT_EQ(p.Button(MainButton::Power)->geometry(), QRect(360 - 52, 327 - 50, 36, 23));
    EXPECT_EQ(p.Button(MainButton::Close)->geometry(), QRect(360 - 19, 0, 19, 18));
}

// One button serves both directions: each click sends its current command, and the mode change
// then gives it the opposite command and tooltip. Advanced mode adds 24 lines below the normal
// window, from 567 to 590.
TEST(PhoneWindowTest, AdvancedModeShowsTheStripAndItsButtons) {
    WindowPhone p;
    ImageButton* exstyle = p.Button(MainButton::ExStyle);
    EXPECT_EQ(exstyle->toolTip(), "Switch To Advanced Mode");
    QTest::mouseClick(exstyle, Qt::LeftButton);
    EXPECT_EQ(p.Window().size(), QSize(680, 591));
    EXPECT_EQ(exstyle->Command(), command::SimpleMode);
    EXPECT_EQ(exstyle->toolTip(), "Switch To Simple Mode");
    // Both small buttons lie in the added strip, 5 lines below its start at 567.
    EXPECT_EQ(p.Button(MainButton::Settings)->geometry(), QRect(86, 572, 10, 10));
    EXPECT_EQ(p.Button(MainButton::Compression)->geometry(), QRect(170, 572, 10, 10));
    const QImage image = p.Shot();
    EXPECT_TRUE(Shows(image, Bitmap(302), QPoint(660, 567)));

    QTest::mouseClick(exstyle, Qt::LeftButton);
    EXPECT_EQ(p.Window().size(), QSize(680, 567));
    EXPECT_EQ(exstyle->Command(), command::AdvancedMode);
}

TEST(PhoneWindowTest, AllTwelveButtonsCarryTheirTooltips) {
    WindowPhone p;
    for (const ButtonSpec& def : MainButtons()) {
        ImageButton* b = p.Button(def.id);
        EXPECT_EQ(b->text(), def.windowText);
        // A fresh phone has every button on its first face, so the tooltip must be that of
        // faces[0]. Buttons with several faces change it later with the state.
        EXPECT_EQ(b->toolTip(), def.faces[0].tooltip);
        EXPECT_EQ(b->parentWidget(), &p.Window());
    }
}

// The view exists only while it is open: the second click destroys it and Statistics() is null at
// once, so a pointer kept from before the click must not be used afterwards.
TEST(PhoneWindowTest, StatisticsButtonOpensAndClosesTheView) {
    WindowPhone p;
    ImageButton* stats = p.Button(MainButton::Statistics);
    QTest::mouseClick(stats, Qt::LeftButton);
    StatisticsView* view = p.phone->Statistics();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), "Statistics View");
    EXPECT_EQ(view->pos(), QPoint(100, 10));
    EXPECT_EQ(stats->Command(), command::CloseStatistics);
    EXPECT_EQ(stats->toolTip(), "Close Statistics");
    QTest::mouseClick(stats, Qt::LeftButton);
    EXPECT_EQ(p.phone->Statistics(), nullptr);
    EXPECT_EQ(stats->Command(), command::OpenStatistics);
    EXPECT_EQ(stats->toolTip(), "Open Statistics");
}

TEST(PhoneWindowTest, WindowsStoredOffEveryScreenOpenOnTheNearest) {
    Settings s;
    s.SelfViewPosX = 3000;  // right of the 800-pixel test screen
    s.StatisticsViewPosX = -4000;
    s.StatisticsViewPosY = 5000;
    WindowPhone p(640, 480, s);
    const QRect screen = p.Window().screen()->availableGeometry();
    EXPECT_TRUE(screen.intersects(p.Window().frameGeometry()));
    // The window is moved just as far as needed, until its right edge meets the screen's. With all
    // 800 pixels available a 680-pixel window would land at x = 120.
    EXPECT_EQ(p.Window().frameGeometry().right(), screen.right());
    EXPECT_EQ(p.Window().y(), 100);  // what was on the screen stays
    p.phone->OnCommand(command::OpenStatistics);
    ASSERT_NE(p.phone->Statistics(), nullptr);
    // The statistics view is off the screen in both directions, left and below, so both
    // coordinates must be corrected.
    EXPECT_TRUE(screen.contains(p.phone->Statistics()->frameGeometry()));
}

TEST(PhoneWindowTest, TheEndOfACallRefreshesTheOpenStatisticsView) {
    WindowPhone p;
    p.phone->OnCommand(command::OpenStatistics);
    StatisticsView* view = p.phone->Statistics();
    ASSERT_NE(view, nullptr);
    MediaFlow& media = *p.phone->Media();
    media.StartMedia();
    // A count that differs from the last tick makes a rate appear in the view. Without it there
    // would be nothing for the end of the call to wipe out.
    p.phone->Net().Counters().sentAudio += 73;
    media.StatisticsTick();
    media.StopMedia();
    // The reset has to repaint the open view itself. The refresh below reports the cells that
    // still differ, and a rate cell among them would mean the old number had stayed visible.
    media.ResetStatistics();
    // Already repainted with "N/A": a further refresh finds no changed rate.
    const std::vector<QRect> changed = view->StatsRefresh();
    for (const StatisticsCell& cell : StatisticsCellTable()) {
        if (cell.kind != StatisticsCell::Kind::Rate) continue;
        for (const QRect& r : changed) EXPECT_NE(r, CellRect(cell)) << cell.position;
    }
}

TEST(PhoneWindowTest, VideoSettingsOpenTheCamerasOwnSettings) {
    WindowPhone p;
    p.phone->OnCommand(command::VideoSettings);
    EXPECT_EQ(p.kit->settingsShown, 1);
}

TEST(PhoneWindowTest, PreferencesListTheMediaDevices) {
    WindowPhone p;
    // The names are set after the phone has started, so the lists must be read from the sound
    // layer when asked for, with the layer's own first entry ahead of them.
    p.sound.inputNames = {"Mic"};
    p.sound.outputNames = {"Speakers", "Headset"};
    PreferencesHost& prefs = p.phone->Preferences();
    EXPECT_TRUE(prefs.CameraActive());
    EXPECT_EQ(prefs.VideoDeviceNames(), QStringList{"Fake Camera"});
    EXPECT_EQ(prefs.InputDeviceNames(), (QStringList{"Fake Input", "Mic"}));
    EXPECT_EQ(prefs.OutputDeviceNames(), (QStringList{"Fake Output", "Speakers", "Headset"}));
    // A restart on another device that does not exist leaves the window without a camera.
    prefs.StopCamera();
    // There is one fake camera, so index 3 names none. The camera is stopped before the setting
    // changes and started after it, because the driver index is read at the start.
    p.phone->CurrentSettings().VideoDriver = 3;
    prefs.StartCamera();
    EXPECT_FALSE(prefs.CameraActive());
    EXPECT_FALSE(p.Button(MainButton::Settings)->isEnabled());
}

TEST(PhoneWindowTest, OptionsApplyRestartsTimerOneAndTheOtherDialogsOpen) {
    // Declared before the phone, which gets a plain pointer to it and may still use it while
    // shutting down.
    test::FakeCameraHost host;
    FakeDesk desk;
    PhoneParts parts = desk.Parts(640, 480);
    parts.mediaDevices.cameraHost = &host;
    Settings s;
    s.NetworkPort = test::FreePort();
    Phone phone(s, std::move(parts));
    phone.Start();
    // The period follows from the capture rate as 1000 divided by pictures per second: 250 stands
    // for a rate of 4, and the rate of 10 set below must give 100.
    EXPECT_EQ(host.period, 250);

    bool seen = false;
    // The handler is registered before the command, because the command does not return until the
    // dialog closes. The handler itself must close it, or the test would hang there.
    test::WhenModalOpens([&](QWidget* modal) {
        auto* options = qobject_cast<OptionsDialog*>(modal);
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(options->windowTitle(), "Options");
        EXPECT_TRUE(options->SendVideoBox()->isEnabled());
        EXPECT_EQ(options->VideoList()->currentText(), "Fake Camera");
        options->RateSlider()->setValue(10);
        QTest::mouseClick(options->ApplyButton(), Qt::LeftButton);
        // Read while the dialog is still open, so it proves that Apply alone restarts the timer.
        // Cancel afterwards must not take the applied rate back.
        seen = host.period == 100;
        QTest::mouseClick(options->CancelButton(), Qt::LeftButton);
    });
    phone.OnCommand(command::Options);
    EXPECT_TRUE(seen);
    EXPECT_EQ(phone.CurrentSettings().CaptureRate, 10u);

    test::WhenModalOpens([](QWidget* modal) {
        auto* compression = qobject_cast<SliderDialog*>(modal);
        ASSERT_NE(compression, nullptr);
        // The far end of the slider has to arrive in the settings as 99, the highest value the
        // coding accepts through this dialog.
        compression->Slider()->setValue(compression->Slider()->maximum());
        compression->accept();
    });
    phone.OnCommand(command::Compression);
    EXPECT_EQ(phone.CurrentSettings().QualityCoding, 99u);

    QString aboutTitle;
    test::WhenModalOpens([&](QWidget* modal) {
        aboutTitle = modal->windowTitle();
        static_cast<QDialog*>(modal)->reject();
    });
    phone.OnCommand(command::About);
    EXPECT_EQ(aboutTitle, "About Vorma VideoPhone");
}

// Drags `w` by a point of its own surface to `targets` (its top-left corner) in turn.
void Drag(QWidget& w, std::initializer_list<QPoint> targets) {
    // The point by which the window is held, measured from its top-left corner. Adding it to a
    // target turns a wanted corner into a mouse position.
    const QPoint grip(300, 10);
    // The local point is worked out anew for each event from where the window is then, since the
    // window has moved or snapped since the event before.
    const auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(w.mapFromGlobal(global)), QPointF(global), Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(&w, &e);
    };
    send(QEvent::MouseButtonPress, w.pos() + grip, Qt::LeftButton);
    for (QPoint t : targets) send(QEvent::MouseMove, t + grip, Qt::LeftButton);
    // Releases at the last target, so the list of targets must not be empty.
    send(QEvent::MouseButtonRelease, targets.end()[-1] + grip, Qt::NoButton);
}

TEST(PhoneWindowTest, DraggingSnapsToThePartnerViewAndThePlacesAreSaved) {
    Settings s;
    s.PartnerViewPosX = 900;
    s.PartnerViewPosY = 100;
    WindowPhone p(640, 480, s);
    // No partner view is open here; its place is entered in the layout by hand, which is enough
    // for the main window to snap to it.
    p.phone->Layout().Record(ViewWindow::Partner, {900, 100, 1580, 637});
    MainWindow& w = p.Window();
    // Hidden windows hear of their moves only once shown.
    w.show();
    // Coming closer: 20 pixels, then 8 pixels from the partner view's left edge.
    Drag(w, {QPoint(900 - 680 - 20, 120), QPoint(900 - 680 - 8, 120)});
    // With the left edge at 212 the right edge is at 892, 8 pixels short of 900. The snap closes
    // that gap and leaves the window at 900 - 680 = 220.
    EXPECT_EQ(w.pos(), QPoint(900 - 680, 120));
    // The layout keeps edges, not sizes: 220 + 680 = 900 on the right and 120 + 567 = 687 at the
    // bottom. It must hold the snapped place and not the one the mouse asked for.
    EXPECT_EQ(p.phone->Layout().Recorded(ViewWindow::Main), (SnapRect{220, 120, 900, 687}));

    p.phone->OnCommand(command::OpenStatistics);
    StatisticsView* view = p.phone->Statistics();
    ASSERT_NE(view, nullptr);
    // The view stands at (100, 10), so this grips it 50 pixels in and 10 down. The move then asks
    // for (200, 610), which snapping may still change, so the result is read from the view.
    view->Dragger()->Press(QPoint(150, 20));
    view->Dragger()->MoveTo(QPoint(250, 620));
    view->Dragger()->Release();
    // Taken before Shutdown, which closes the view and would leave the pointer dangling.
    const QPoint statsAt = view->pos();
    p.phone->Shutdown();
    ASSERT_TRUE(p.saved.has_value());
    EXPECT_EQ(p.saved->SelfViewPosX, 220);
    EXPECT_EQ(p.saved->SelfViewPosY, 120);
    EXPECT_EQ(p.saved->StatisticsViewPosX, statsAt.x());
    EXPECT_EQ(p.saved->StatisticsViewPosY, statsAt.y());
    EXPECT_NE(statsAt, QPoint(100, 10));
    // The partner view was not opened, so its stored place must pass through the shutdown
    // unchanged.
    EXPECT_EQ(p.saved->PartnerViewPosX, 900);
}

// The buttons of both phones through a call: dialling, ringing, established, ended.
TEST(PhoneWindowButtonsTest, FollowTheCallState) {
    test::TestPhone a("alpha"), b("beta");
    const auto buttons = [](test::TestPhone& t) -> MainWindowButtons& {
        return t.phone->Window().Buttons();
    };
    // Checks the connect button's command and tooltip, which change with the call, and that it can
    // be clicked in each state tested. Options is open to use only while the phone is not calling
    // out or connected.
    const auto expectConnect = [&](test::TestPhone& t, int command, const char* tip, bool options) {
        ImageButton* connect = buttons(t).Button(MainButton::Connect);
        EXPECT_EQ(connect->Command(), command);
        EXPECT_EQ(connect->toolTip(), tip);
        EXPECT_TRUE(connect->isEnabled());
        EXPECT_EQ(buttons(t).Button(MainButton::Options)->isEnabled(), options);
    };
    expectConnect(a, command::Connect, "Connect To", true);

    a.Call(b);
    // The caller's buttons change within Call itself, so no wait is needed here; the partner's
    // change has to wait for the connection to come through.
    expectConnect(a, command::StopConnection, "Stop Connection", false);
    ASSERT_TRUE(test::WaitFor([&] { return b.State() == CallState::Ringing; }));
    // A ringing phone has not accepted yet, so its buttons stay as they were when idle.
    expectConnect(b, command::Connect, "Connect To", true);

    b.C().OnAnswerYes();
    ASSERT_TRUE(test::WaitFor([&] { return a.State() == CallState::Established; }));
    expectConnect(a, command::Disconnect, "Disconnect From", false);
    expectConnect(b, command::Disconnect, "Disconnect From", false);
    // A disabled options button opens nothing.
    a.phone->OnCommand(command::Options);

    // The same button now carries Disconnect. By the time the partner has noticed the end and is
    // Idle, the phone that hung up must have its first buttons back as well.
    QTest::mouseClick(buttons(a).Button(MainButton::Connect), Qt::LeftButton);
    ASSERT_TRUE(test::WaitFor([&] { return b.State() == CallState::Idle; }));
    expectConnect(a, command::Connect, "Connect To", true);
    expectConnect(b, command::Connect, "Connect To", true);
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// vector, not an error.
std::vector<char> FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

TEST(PhoneProgramTest, LoadsSettingsAndAddressBookAtStartAndStoresThemAtExit) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settingsFile = dir.filePath(QStringLiteral("phone.conf"));
    const std::uint16_t port = test::FreePort();
    {
        Settings s;
        s.SelfScale = 75;
        s.NetworkPort = port;
        SettingsStore(settingsFile).Save(s);
    }
    const std::filesystem::path bookFile =
        dir.filePath(QStringLiteral("address.book")).toStdString();
    AddressBook book;
    // The count says how many entries are in use, so it has to be set together with the entry; an
    // entry beyond the count would not belong to the book.
    book.count = 1;
    book.entries[0] = MakeAddressEntry("Bea", "127.0.0.2:4600", "");
    ASSERT_TRUE(book.Save(bookFile));
    const std::vector<char> bookBytes = FileBytes(bookFile);

    FakeDesk desk;
    {
        // The inner block ends the program before the files are read back. The desk is declared
        // outside it, so its fakes outlive the phone that uses them.
        PhoneProgram program(ProgramFiles{settingsFile, bookFile}, desk.Parts(640, 480));
        program.Start();
        Phone& phone = program.GetPhone();
        EXPECT_EQ(phone.Window().size(), QSize(520, 447));
        EXPECT_EQ(phone.Net().ListeningPort(), port);
        EXPECT_EQ(program.Book().count, 1u);
        // One step up from the loaded 75 gives 100, so the file must change at exit and cannot
        // simply keep what the test wrote into it.
        phone.OnCommand(command::SizeUp);
        bool finished = false;
        // Connected before Power is sent, so the signal cannot be missed whether it comes during
        // the command or later.
        QObject::connect(&program, &PhoneProgram::finished, [&] { finished = true; });
        phone.OnCommand(command::Power);
        EXPECT_TRUE(test::WaitFor([&] { return finished; }));
    }
    Settings stored;
    SettingsStore(settingsFile).Load(stored);
    EXPECT_EQ(stored.SelfScale, 100u);
    EXPECT_EQ(stored.NetworkPort, port);
    // The book was loaded and not edited, so storing it again must give the same file byte for
    // byte.
    EXPECT_EQ(FileBytes(bookFile), bookBytes);
}

// The desktop asking the program to quit (session end, the platform's quit) closes every
// window it can; the partner and statistics views refuse that. The phone must still shut
// down and store its files.
TEST(PhoneProgramTest, AQuitRequestWithTheViewsOpenEndsThePhoneAndStoresItsFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settingsFile = dir.filePath(QStringLiteral("phone.conf"));
    {
        Settings s;
        s.NetworkPort = test::FreePort();
        SettingsStore(settingsFile).Save(s);
    }
    const std::filesystem::path bookFile =
        dir.filePath(QStringLiteral("address.book")).toStdString();
    FakeDesk desk;
    PhoneProgram program(ProgramFiles{settingsFile, bookFile}, desk.Parts(640, 480));
    program.Start();
    Phone& phone = program.GetPhone();
    // Moves the scale away from 100, so the 75 read back at the end shows that this run's settings
    // were stored.
    phone.OnCommand(command::SizeDown);
    ASSERT_EQ(phone.CurrentSettings().SelfScale, 75u);
    phone.OnCommand(command::OpenStatistics);
    ASSERT_NE(phone.Statistics(), nullptr);
    phone.Media()->StartMedia();
    const MediaParameters p{false, true, 176, 144, 24};
    const auto bytes = EncodeMediaParameters(p);
    // The message is handed over as if the partner had sent it. It makes the partner view open, so
    // that both views are there when the quit request comes.
    phone.Media()->OnMediaMessage(wire::kMediaParameters, bytes);
    ASSERT_NE(phone.Partner(), nullptr);
    // A partner to store: an empty book would leave no file where there was none.
    program.Book().entries[0] = MakeAddressEntry("Bea", "127.0.0.2:4600", "");
    program.Book().count = 1;
    bool finished = false;
    QObject::connect(&program, &PhoneProgram::finished, [&] { finished = true; });

    // Sent to the application object, which is where a quit from the platform arrives. Calling
    // Shutdown instead would bypass the closing of windows that this test is about.
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    EXPECT_TRUE(test::WaitFor([&] { return finished; }));
    EXPECT_FALSE(phone.Running());
    // The views refuse a close from outside, but the phone's own shutdown must still remove both
    // of them.
    EXPECT_EQ(phone.Partner(), nullptr);
    EXPECT_EQ(phone.Statistics(), nullptr);
    Settings stored;
    SettingsStore(settingsFile).Load(stored);
    EXPECT_EQ(stored.SelfScale, 75u);
    AddressBook book;
    // The book file did not exist before, so a successful load with one entry proves that the exit
    // wrote it.
    EXPECT_EQ(book.Load(bookFile).status, AddressBook::LoadResult::Status::Loaded);
    EXPECT_EQ(book.count, 1u);
}

TEST(PhoneProgramTest, ConnectChoosesFromTheAddressBook) {
    AddressBook book;
    book.count = 2;
    book.entries[0] = MakeAddressEntry("Ann", "ann.example", "");
    // The name is given as UTF-8 bytes, with two bytes for its last letter. The choice must return
    // it as the one right character, which a byte-by-byte conversion would not.
    book.entries[1] = MakeAddressEntry("Zo\xc3\xab", "127.0.0.2:4601", "");
    AddressBookCallChooser chooser(book);
    // Registered before ChooseAddress, which blocks in the dialog until the click on Connect ends
    // it.
    test::WhenModalOpens([](QWidget* dialog) {
        // Rows follow the order of the book, counted from 0, so row 1 is the second entry. It must
        // be selected before the click, since the click takes whatever is selected.
        test::Child<QTableWidget>(dialog, "list")->selectRow(1);
        QTest::mouseClick(test::Child<QPushButton>(dialog, "connect"), Qt::LeftButton);
    });
    const std::optional<AddressChoice> choice = chooser.ChooseAddress();
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->name, QString::fromUtf8("Zo\xc3\xab"));
    EXPECT_EQ(choice->address, "127.0.0.2:4601");
}

}  // namespace
}  // namespace vorma
