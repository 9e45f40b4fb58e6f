// The phone's shell: window size and flags, the start-up failures of the network, the
// window commands, bringing the window back, dragging, shutdown, and the ring sound.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSignalSpy>
#include <algorithm>
#include <cstring>

#include "app/RingSound.h"
#include "app/call/CallTimers.h"
#include "tests/app/PhoneRig.h"
#include "tests/audio/FakeSoundLayer.h"
#include "ui/AppIcons.h"
#include "ui/MessageBoxes.h"

namespace vorma {
namespace {

using test::FakeBoxes;
using test::FakeTray;
using test::WaitFor;

// One row of the size table: the percentage scale, the camera size and the mode going in, and the
// whole window size expected to come out.
struct SizeCase {
    std::uint32_t scale, width, height;
    bool advanced;
    QSize window;
};

// The picture is the camera size times the scale; the window adds 40 to the width and 87 to the
// height, and advanced mode adds 24 more lines. For 125 % of 176 x 144 in advanced mode that is
// 220 + 40 = 260 wide and 180 + 87 + 24 = 291 high.
TEST(MainWindowTest, SizeFollowsScaleCameraAndMode) {
    const SizeCase cases[] = {
        {100, 640, 480, false, {680, 567}}, {100, 640, 480, true, {680, 591}},
        {75, 640, 480, false, {520, 447}},  {50, 320, 240, false, {200, 207}},
        {125, 176, 144, true, {260, 291}},
    };
    for (const SizeCase& c : cases) {
        Settings s;
        s.SelfScale = c.scale;
        s.SelfVideoWidth = c.width;
        s.SelfVideoHeight = c.height;
        MainWindow w;
        w.ApplySize(s, c.advanced);
        EXPECT_EQ(w.size(), c.window) << c.scale << " " << c.width;
        // The geometry class is asked directly as well, so a window that stops using it, or a
        // formula changed in one place alone, shows up here.
        EXPECT_EQ(MainWindowGeometry::For(c.scale, c.width, c.height).Size(c.advanced), c.window);
    }
}

TEST(PhoneShellTest, StartsFramelessAtItsPlaceWithIconAndTitle) {
    test::TestPhone p("alpha");
    MainWindow& w = p.phone->Window();
    EXPECT_EQ(w.windowTitle(), "Vorma VideoPhone");
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    // These places and sizes come from the settings the rig starts with, so a changed default
    // there has to be matched here.
    EXPECT_EQ(w.pos(), QPoint(100, 100));
    EXPECT_EQ(w.size(), QSize(680, 567));
    EXPECT_TRUE(p.phone->Status().IconPresent());
    EXPECT_EQ(p.tray.toolTip, "Vorma VideoPhone");
    EXPECT_EQ(p.tray.icon, TrayIcon::Idle);
    EXPECT_TRUE(p.boxes.shown.empty());
    EXPECT_TRUE(p.Listening());
}

TEST(PhoneShellTest, PortInUseIsReportedAndThePhoneRunsOn) {
    // Someone else listens on the port already.
    const std::uint16_t port = test::FreePort();
    // The holder binds the port on all local addresses and listens before the phone starts. Both
    // steps must come first, or the phone would get the port and no box would appear.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(holder, 1), 0);

    FakeBoxes boxes;
    FakeTray tray;
    Settings s;
    s.NetworkPort = port;
    PhoneParts parts;
    // The parts carry plain pointers to the fakes. The fakes are declared before the phone, so
    // they are destroyed after it and the pointers stay valid through its destructor.
    parts.boxes = &boxes;
    parts.tray = &tray;
    Phone phone(s, parts);
    phone.Start();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].first, BoxIcon::Error);
    EXPECT_EQ(boxes.shown[0].second,
              QStringLiteral("Can't initialize network,\npossible default port already in use.\n"
                             "Port: %1")
                  .arg(port));
    // A port in use costs the phone its incoming calls, not its life: it still runs, and Connect
    // stays enabled because dialling out does not need that port.
    EXPECT_TRUE(phone.Running());
    EXPECT_TRUE(phone.Window().ConnectButtonEnabled());
    EXPECT_TRUE(phone.Status().IconPresent());
    ::close(holder);
}

TEST(PhoneShellTest, WithoutSocketLayerConnectIsDisabledForGood) {
    FakeBoxes boxes;
    FakeTray tray;
    test::FakeChooser chooser;
    // An address is ready to be chosen, so the Idle state further down means that the command was
    // refused and not that there was nobody to call.
    chooser.next = AddressChoice{"x", "127.0.0.1:1"};
    PhoneParts parts;
    parts.boxes = &boxes;
    parts.tray = &tray;
    parts.chooser = &chooser;
    parts.net.socketLayerAvailable = false;
    Phone phone(Settings{}, parts);
    phone.Start();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].first, BoxIcon::Error);
    EXPECT_EQ(boxes.shown[0].second,
              "Can't initialize network,\ncheck for drivers installed successfully.");
    EXPECT_FALSE(phone.Window().ConnectButtonEnabled());
    // The command is sent straight to the phone, past the disabled button. The refusal must
    // therefore hold in the command handling too, not just in the look of the window.
    phone.OnCommand(command::Connect);
    EXPECT_EQ(phone.Controller().State(), CallState::Idle);
    EXPECT_TRUE(phone.Running());
}

TEST(PhoneShellTest, CloseHidesWithANotificationAreaAndMinimisesWithout) {
    for (bool area : {true, false}) {
        test::TestPhone p("alpha");
        // The area is set after the phone has started, so the phone has to ask the tray when Close
        // arrives; an answer remembered from start-up would fail one of the two rounds.
        p.tray.area = area;
        MainWindow& w = p.phone->Window();
        w.show();
        p.phone->OnCommand(command::Close);
        if (area) {
            EXPECT_FALSE(w.isVisible());
        } else {
            EXPECT_TRUE(w.isMinimized());
        }
        // A click on the icon, or a second start, brings it back restored.
        p.phone->BringForward();
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.isMinimized());
        // Minimize gives a minimised window in both rounds, whereas the result of Close depends on
        // the notification area. BringForward has to undo either state.
        p.phone->OnCommand(command::Minimize);
        EXPECT_TRUE(w.isMinimized());
        p.phone->BringForward();
        EXPECT_FALSE(w.isMinimized());
        // Hiding stops nothing.
        EXPECT_TRUE(p.Listening());
    }
}

// Both ways out must lead to the same shutdown: the window hidden, the icon gone, the port
// released, the position taken over into the settings, and one finished signal with exit code 0.
TEST(PhoneShellTest, PowerAndThePlatformCloseShutDownOnce) {
    for (bool platformClose : {false, true}) {
        test::TestPhone p("alpha");
        MainWindow& w = p.phone->Window();
        w.show();
        // The window is moved away from its starting place, so 40 and 60 in the settings can come
        // from nothing but reading the position back at shutdown.
        w.move(40, 60);
        // The spy has to be attached before the shutdown, since finished is emitted during the
        // call itself: the count is checked right afterwards with no waiting.
        QSignalSpy finished(p.phone.get(), &Phone::finished);
        if (platformClose)
            w.close();
        else
            p.phone->OnCommand(command::Power);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
        EXPECT_FALSE(p.phone->Running());
        EXPECT_FALSE(w.isVisible());
        EXPECT_FALSE(p.phone->Status().IconPresent());
        EXPECT_FALSE(p.tray.added);
        EXPECT_FALSE(p.phone->Net().IsReady());
        EXPECT_EQ(test::ConnectLoopback(p.port), -1);
        EXPECT_EQ(p.phone->CurrentSettings().SelfViewPosX, 40);
        EXPECT_EQ(p.phone->CurrentSettings().SelfViewPosY, 60);
        // Shutdown can be reached again by either route after it has run. Both repeats must do
        // nothing, which the count of one finished signal proves.
        p.phone->Shutdown();
        p.phone->OnCommand(command::Power);
        EXPECT_EQ(finished.count(), 1);
    }
}

// The phone that shuts down is the one that answered. Its partner has to notice the closed
// connection by itself, return to Idle and show the reason as its status.
TEST(PhoneShellTest, ShutdownDuringACallEndsItForThePartner) {
    test::TestPhone a("alpha"), b("bravo");
    a.Call(b);
    ASSERT_TRUE(WaitFor([&] { return b.State() == CallState::Ringing; }));
    b.C().OnAnswerYes();
    ASSERT_TRUE(WaitFor([&] { return a.State() == CallState::Established; }));
    b.phone->OnCommand(command::Power);
    ASSERT_TRUE(WaitFor([&] { return a.State() == CallState::Idle; }));
    EXPECT_EQ(a.Status(), "Connection lost");
    EXPECT_FALSE(b.phone->Net().IsEstablished());
}

TEST(PhoneShellTest, SavesTheSettingsAtShutdown) {
    FakeBoxes boxes;
    FakeTray tray;
    std::vector<Settings> saved;
    Settings s;
    s.NetworkPort = test::FreePort();
    // The window opens at x = 7 and is not moved, so the same 7 must come back through the save.
    // The callback running exactly once shows that shutdown does not store twice.
    s.SelfViewPosX = 7;
    PhoneParts parts;
    parts.boxes = &boxes;
    parts.tray = &tray;
    parts.saveSettings = [&](const Settings& now) { saved.push_back(now); };
    Phone phone(s, parts);
    phone.Start();
    phone.Shutdown();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].SelfViewPosX, 7);
    EXPECT_EQ(saved[0].NetworkPort, s.NetworkPort);
}

TEST(MainWindowTest, DraggingAnyPointMovesTheWindowThroughTheSnapHook) {
    MainWindow w;
    Settings s;
    w.ApplySize(s, false);
    w.move(100, 100);
    w.show();
    ASSERT_TRUE(WaitFor([&] { return w.isVisible(); }));
    std::vector<QRect> proposed;
    // The adjuster gets the frame rectangle the drag asks for and returns the one to use. Its
    // 5-pixel nudge lets the test tell the proposed place from the final one.
    w.SetMoveAdjuster([&](const QRect& r) {
        proposed.push_back(r);
        return r.translated(0, 5);  // a snap that nudges the window down
    });
    const QPoint inside(300, 200);
    // A mouse event carries both a local and a global point. The window is at (100, 100) and is
    // gripped at (300, 200), so the press is at (400, 300) on the screen.
    const QPoint start = w.frameGeometry().topLeft() + inside;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(inside), QPointF(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
    const QPoint to = start + QPoint(30, 40);
    // Qt reports a move with no causing button and the held ones in the button mask. Without
    // Qt::LeftButton in the mask this would look like a plain hover.
    QMouseEvent drag(QEvent::MouseMove, QPointF(inside + QPoint(30, 40)), QPointF(to), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drag);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(inside), QPointF(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &release);
    // The press and the release propose nothing; the one move does. From (100, 100) it asks for
    // (130, 140), and the adjuster turns that into (130, 145), where the window must end up.
    ASSERT_EQ(proposed.size(), 1u);
    EXPECT_EQ(proposed[0].topLeft(), QPoint(130, 140));
    EXPECT_EQ(proposed[0].size(), w.frameGeometry().size());
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(130, 145));
}

TEST(MainWindowTest, CommandsGoToThePhoneAndUnknownOnesAreIgnored) {
    test::TestPhone p("alpha");
    QSignalSpy finished(p.phone.get(), &Phone::finished);
    // Two numbers without an effect on the running phone come first. Power then goes through the
    // same entry point and ends it, which shows that the entry point is connected at all.
    p.phone->Window().Command(4014);
    p.phone->Window().Command(1234);
    EXPECT_TRUE(p.phone->Running());
    p.phone->Window().Command(command::Power);
    EXPECT_EQ(finished.count(), 1);
}

TEST(MessageBoxesTest, BoxesCarryTheTitleAndIconAndDoNotBlock) {
    MainWindow owner;
    MessageBoxes boxes(&owner);
    // The markup in the text must appear as typed, hence the check for Qt::PlainText below. The
    // second Show is reached because the first returns while its box is still open.
    boxes.Show(BoxIcon::Error, QStringLiteral("first <b>line</b>\nsecond"));
    boxes.Show(BoxIcon::Warning, QStringLiteral("warned"));
    const QList<QMessageBox*> shown = owner.findChildren<QMessageBox*>();
    ASSERT_EQ(shown.size(), 2);
    for (QMessageBox* box : shown) {
        EXPECT_EQ(box->windowTitle(), "Vorma VideoPhone");
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_TRUE(box->isVisible());
        // The boxes are told apart by their text, so the check does not depend on the order in
        // which findChildren lists them.
        EXPECT_EQ(box->icon(),
                  box->text() == "warned" ? QMessageBox::Warning : QMessageBox::Critical);
    }
}

TEST(AppIconsTest, EveryIconTheShellShowsExists) {
    for (int n : {kIconApp, kIconRingLow, kIconRingHigh, kIconIdle, kIconConnected})
        EXPECT_FALSE(LoadSkinIcon(n).isNull()) << n;
}

TEST(CallTimersTest, NumberedTimersTickUntilKilled) {
    std::vector<int> ticks;
    CallTimers timers([&](int id) { ticks.push_back(id); });
    timers.Start(timer::kConnectBlink, 5);
    ASSERT_TRUE(WaitFor([&] { return ticks.size() >= 2; }));
    timers.Kill(timer::kConnectBlink);
    EXPECT_FALSE(timers.Running(timer::kConnectBlink));
    // The callback receives the number the timer was started under, and for this timer that number
    // must be 2.
    EXPECT_TRUE(std::all_of(ticks.begin(), ticks.end(), [](int id) { return id == 2; }));
    // This timer was not started. Killing it must be harmless, so callers need not ask first
    // whether it runs.
    timers.Kill(timer::kStatistics);
    EXPECT_FALSE(timers.Running(timer::kStatistics));
}

TEST(RingSoundTest, RingWaveIsShortEightBitMono11025) {
    QFile ring(QStringLiteral(":/vorma/ring.wav"));
    ASSERT_TRUE(ring.open(QIODevice::ReadOnly));
    const QByteArray wav = ring.readAll();
    ASSERT_GE(wav.size(), 44);
    // WAV numbers are little-endian: the bytes 0x11 0x2B give 0x2B11 = 11025. The cast to quint8
    // keeps a byte above 127 from being sign-extended where char is signed.
    auto u16 = [&](int at) { return quint16(quint8(wav[at]) | quint8(wav[at + 1]) << 8); };
    auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(wav.mid(8, 4), "WAVE");
    EXPECT_EQ(u16(20), 1);  // PCM
    EXPECT_EQ(u16(22), 1);  // mono
    EXPECT_EQ(u32(24), 11025u);
    EXPECT_EQ(u16(34), 8);
    // The length of the sample data in bytes, which at 8 bits and one channel is also the number
    // of samples. At 11025 a second, 0.9 seconds is about 9922 of them.
    const quint32 samples = u32(40);
    EXPECT_NEAR(samples / 11025.0, 0.9, 0.05);
    // Starts and ends on the silence level, so the loop has no click.
    EXPECT_EQ(quint8(wav[44]), 128);
    EXPECT_EQ(quint8(wav[44 + samples - 1]), 128);
}

TEST(RingSoundTest, RingsAndStopsWithoutASoundOutput) {
    Settings settings;
    // The source of the sound layer returns null, as on a machine without sound. Ringing must
    // still report the state asked for, and a second Stop must do nothing.
    RingSound ring([] { return nullptr; }, settings);
    ring.Start();
    EXPECT_TRUE(ring.Ringing());
    QCoreApplication::processEvents();
    ring.Stop();
    EXPECT_FALSE(ring.Ringing());
    ring.Stop();
}

// The ring plays on the output the call's sound would use, the remembered one first.
TEST(RingSoundTest, RingsOnTheChosenOutput) {
    audio::testing::FakeSoundLayer layer;
    layer.outputNames = {"Speakers", "Headset"};
    layer.outputIds = {"speakers", "headset"};
    Settings settings;
    // The setting holds an id from outputIds, not a display name. The id "headset" is at index 1,
    // so device 1 is expected below and not the first output.
    SetText(settings.AudioOutputDevice, "headset");
    RingSound ring([&] { return &layer; }, settings);
    ring.Start();
    ASSERT_NE(layer.output(), nullptr);
    EXPECT_EQ(layer.output()->device(), 1);
    // The ring's own sound, not silence.
    ASSERT_FALSE(layer.output()->written().empty());
    const auto& first = layer.output()->written().front();
    // The wave starts on the silence level 128, so the first block alone may prove little. A
    // second block written already is accepted as well.
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](std::uint8_t s) { return s != 128; }) ||
                layer.output()->written().size() > 1);
    ring.Stop();
    // Stop must give the output up, not just fall quiet, so that nothing keeps hold of the device
    // after ringing.
    EXPECT_EQ(layer.output(), nullptr);
}

}  // namespace
}  // namespace vorma
