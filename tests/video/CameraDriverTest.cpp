// The camera path against scripted devices: the scripted driver (preloaded) answers the
// system calls beneath the real libv4l2, so format conversion, MJPEG decoding, the
// multi-planar plug-in and the error paths are libv4l2's own.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/video/ScriptedCamera.h"
#include "video/CaptureDevice.h"
#include "video/DeviceCaptureKit.h"
#include "video/SampleGrabberCallback.h"
#include "video/SystemCaptureKit.h"
#include "video/V4l2CaptureSource.h"

namespace vorma {
namespace {

using namespace std::chrono_literals;
using test::ScriptedLuma;

class CameraDriver : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(driver.Loaded()) << "the scripted camera driver is not preloaded";
        ASSERT_TRUE(dir.isValid());
    }

    std::string Node(int n) const {
        return dir.path().toStdString() + "/video" + std::to_string(n);
    }

    std::string Plug(int n, const std::string& script) const {
        const std::string path = Node(n);
        std::ofstream(path) << "#scripted-camera\n" << script;
        return path;
    }

    ScriptedCameraStats Stats(const std::string& path) const {
        ScriptedCameraStats s{};
        EXPECT_TRUE(driver.stats(path.c_str(), &s)) << path;
        return s;
    }

    test::ScriptedCameraControl driver;
    QTemporaryDir dir;
};

// Waits for a picture in the slot and takes it.
bool Take(SampleGrabberCallback& slot, std::vector<std::uint8_t>& picture,
          std::chrono::milliseconds wait = 3000ms) {
    picture.assign(static_cast<std::size_t>(slot.Width()) * slot.Height() * 3, 0);
    return slot.CopyTo(picture.data(), picture.size(), wait);
}

// Whether the picture is one grey all over, one of the scripted pictures' lumas.
::testing::AssertionResult IsScriptedPicture(const std::vector<std::uint8_t>& p) {
    if (p.empty()) return ::testing::AssertionFailure() << "no picture";
    const auto [lo, hi] = std::minmax_element(p.begin(), p.end());
    if (*hi - *lo > 6)
        return ::testing::AssertionFailure() << "not flat: " << int(*lo) << ".." << int(*hi);
    for (int k = 0; k < 8; ++k)
        if (std::abs(p[p.size() / 2] - ScriptedLuma(k)) <= 8) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "luma " << int(p[p.size() / 2]) << " is none of the pictures'";
}

struct FormatCase {
    const char* what;
    const char* script;
    int preferredWidth, preferredHeight;
    int width, height;              // as delivered
    int deviceWidth, deviceHeight;  // as the device was set to
};

class CameraFormats : public CameraDriver, public ::testing::WithParamInterface<FormatCase> {};

// Every common camera format reaches the slot as flat grey pictures of the expected
// size, through libv4l2's conversion and with the device's line padding left out.
TEST_P(CameraFormats, DeliverThePicturesAtTheNearestSize) {
    const FormatCase& c = GetParam();
    const std::string path = Plug(0, c.script);
    const auto devices = ListV4l2Devices(dir.path().toStdString());
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].name, "Cam");
    EXPECT_EQ(devices[0].id, "usb-1.2");
    EXPECT_TRUE(devices[0].mayBlock);
    {
        SampleGrabberCallback slot;  // outlives the source's thread
        V4l2CaptureSource source(path);
        ASSERT_TRUE(source.Start(c.preferredWidth, c.preferredHeight, slot));
        EXPECT_EQ(source.Width(), c.width);
        EXPECT_EQ(source.Height(), c.height);
        std::vector<std::uint8_t> picture;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(Take(slot, picture));
            EXPECT_TRUE(IsScriptedPicture(picture));
        }
        const ScriptedCameraStats s = Stats(path);
        EXPECT_EQ(s.width, c.deviceWidth);
        EXPECT_EQ(s.height, c.deviceHeight);
        EXPECT_EQ(s.field, static_cast<std::uint32_t>(V4L2_FIELD_NONE));
        EXPECT_EQ(source.Health(), CaptureHealth::Running);
    }
    const ScriptedCameraStats s = Stats(path);
    EXPECT_EQ(s.opens, 0) << "descriptor left open";
    EXPECT_EQ(s.maps, 0) << "buffer left mapped";
}

constexpr const char* kCam = "card Cam\nbus usb-1.2\n";

INSTANTIATE_TEST_SUITE_P(
    Scripted, CameraFormats,
    ::testing::Values(
        FormatCase{"yuyv_padded",
                   "card Cam\nbus usb-1.2\nformat YUYV 320x240 640x480\npadding 64\n", 640, 480,
                   640, 480, 640, 480},
        FormatCase{"mjpeg_only", "card Cam\nbus usb-1.2\nformat MJPG 640x480 1280x720\n", 640, 480,
                   640, 480, 640, 480},
        FormatCase{"nv12", "card Cam\nbus usb-1.2\nformat NV12 640x480\n", 640, 480, 640, 480, 640,
                   480},
        FormatCase{"rgb", "card Cam\nbus usb-1.2\nformat RGB3 352x288\n", 640, 480, 352, 288, 352,
                   288},
        FormatCase{"multi_planar_only", "card Cam\nbus usb-1.2\nmplane\nformat NV12 640x480\n", 640,
                   480, 640, 480, 640, 480},
        FormatCase{"nearest_offered",
                   "card Cam\nbus usb-1.2\nformat YUYV 160x120 352x288 1280x720\n", 640, 480, 352,
                   288, 352, 288},
        FormatCase{"odd_width_cropped", "card Cam\nbus usb-1.2\nformat YUYV 322x240\n", 640, 480,
                   320, 240, 322, 240},
        FormatCase{"whole_frames_not_fields",
                   "card Cam\nbus usb-1.2\nformat YUYV 640x480\nalternate-fields\n", 640, 480, 640,
                   480, 640, 480},
        FormatCase{"one_buffer_granted", "card Cam\nbus usb-1.2\nformat YUYV 640x480\nbuffers 1\n",
                   640, 480, 640, 480, 640, 480}),
    [](const auto& c) { return std::string(c.param.what); });

TEST_F(CameraDriver, FrameIntervalFollowsTheCaptureRate) {
    const std::string path = Plug(0, std::string(kCam) + "format MJPG 640x480\nfps 30 15 5\n");
    SampleGrabberCallback slot;  // outlives the source's thread
    V4l2CaptureSource source(path);
    source.SetFrameRate(4);
    ASSERT_TRUE(source.Start(640, 480, slot));
    EXPECT_EQ(Stats(path).framesPerSecond, 5);
    std::vector<std::uint8_t> picture;
    ASSERT_TRUE(Take(slot, picture));
    // A new rate on a running camera restarts its stream with the new interval.
    source.SetFrameRate(15);
    for (int i = 0; i < 100 && Stats(path).framesPerSecond != 15; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(Stats(path).framesPerSecond, 15);
    ASSERT_TRUE(Take(slot, picture));
    EXPECT_TRUE(IsScriptedPicture(picture));
    source.Stop();
    // Without a rate the device keeps its own.
    const std::string other = Plug(1, std::string(kCam) + "format YUYV 640x480\nfps 30 15 5\n");
    V4l2CaptureSource free(other);
    ASSERT_TRUE(free.Start(640, 480, slot));
    EXPECT_EQ(Stats(other).framesPerSecond, 30);
}

struct FaultCase {
    const char* what;
    const char* script;
    CaptureHealth health;  // at the end
    bool restarts;         // the stream was started again
    bool flat = true;      // every picture shown is a whole scripted one
};

class CameraFaults : public CameraDriver, public ::testing::WithParamInterface<FaultCase> {};

// What real drivers do now and then: the camera survives what is transient and shows no
// damaged picture; only what lasts makes it lost.
TEST_P(CameraFaults, AreSurvivedOrEndInALostCamera) {
    const FaultCase& c = GetParam();
    const std::string path = Plug(0, std::string(kCam) + c.script);
    SampleGrabberCallback slot;  // outlives the source's thread
    V4l2CaptureSource source(path);
    ASSERT_TRUE(source.Start(640, 480, slot));
    std::vector<std::uint8_t> picture;
    int shown = 0;
    const auto end = std::chrono::steady_clock::now() + 4s;
    while (std::chrono::steady_clock::now() < end && source.Health() == CaptureHealth::Running &&
           shown < 30) {
        if (Take(slot, picture, 200ms)) {
            ++shown;
            if (c.flat) {
                EXPECT_TRUE(IsScriptedPicture(picture)) << "picture " << shown;
            }
        }
    }
    for (int i = 0; i < 400 && source.Health() != c.health; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(source.Health(), c.health);
    if (c.health == CaptureHealth::Running) {
        EXPECT_EQ(shown, 30);
    }
    EXPECT_EQ(Stats(path).streamOns > 1, c.restarts);
}

INSTANTIATE_TEST_SUITE_P(
    Scripted, CameraFaults,
    ::testing::Values(
        FaultCase{"eio_burst", "format YUYV 640x480\neio 3 3\n", CaptureHealth::Running, true},
        FaultCase{"epipe_burst", "format YUYV 640x480\nepipe 2 2\n", CaptureHealth::Running, true},
        FaultCase{"eio_for_good", "format YUYV 640x480\neio 3 100000\n", CaptureHealth::Lost, true},
        FaultCase{"error_flagged_buffers", "format YUYV 640x480\nerror-every 2\n",
                  CaptureHealth::Running, false},
        // libv4l2 decodes what there is of a cut JPEG picture and hands it on as a
        // picture: the camera keeps running and the next whole picture replaces it.
        FaultCase{"truncated_jpegs", "format MJPG 640x480\ntruncate-every 3\n",
                  CaptureHealth::Running, false, false}),
    [](const auto& c) { return std::string(c.param.what); });

TEST_F(CameraDriver, UnpluggedIsToldFromBroken) {
    const std::string path = Plug(0, std::string(kCam) + "format YUYV 640x480\n");
    SampleGrabberCallback slot;  // outlives the source's thread
    V4l2CaptureSource source(path);
    ASSERT_TRUE(source.Start(640, 480, slot));
    std::vector<std::uint8_t> picture;
    ASSERT_TRUE(Take(slot, picture));
    driver.unplug(path.c_str());
    for (int i = 0; i < 300 && source.Health() == CaptureHealth::Running; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(source.Health(), CaptureHealth::Unplugged);
    source.Stop();
    EXPECT_EQ(Stats(path).opens, 0);
    EXPECT_TRUE(ListV4l2Devices(dir.path().toStdString()).empty());
}

TEST_F(CameraDriver, AHugeMenuIsWalkedOnlyAsFarAsItsEntries) {
    const std::string path =
        Plug(0, std::string(kCam) + "format YUYV 640x480\nmenu-maximum 2147483647\n");
    SampleGrabberCallback slot;  // outlives the source's thread
    V4l2CaptureSource source(path);
    ASSERT_TRUE(source.Start(640, 480, slot));
    const std::vector<CaptureControl> controls = source.Controls();
    const auto scene = std::find_if(controls.begin(), controls.end(),
                                    [](const CaptureControl& c) { return c.name == "Scene"; });
    ASSERT_NE(scene, controls.end());
    EXPECT_EQ(scene->kind, CaptureControl::Kind::Menu);
    ASSERT_EQ(scene->menu.size(), 3u);
    EXPECT_EQ(scene->menu[2].second, "Scene 2");
    EXPECT_LE(Stats(path).menuQueries, 256);
}

// The capture device over the system kit, with its results coming back through the
// event loop as in the running phone.
struct Host : CameraHost {
    int period = 0;
    bool settings = false;
    int changes = 0;
    void StartCaptureTimer(int ms) override { period = ms; }
    void StopCaptureTimer() override { period = 0; }
    void EnableVideoSettings(bool on) override { settings = on; }
    void CameraChanged() override { ++changes; }
};

bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limit.count()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

TEST_F(CameraDriver, TheWindowKeepsRunningWhileACameraTakesTwoSecondsToStart) {
    Plug(0, std::string(kCam) + "format MJPG 640x480\nstreamon-delay-ms 2000\nopen-delay-ms 300\n");
    std::uint32_t driverIndex = 0, width = 640, height = 480, rate = 4;
    std::string name;
    CaptureDevice camera(CameraSettings{driverIndex, width, height, rate, &name});
    camera.CreateCapture(CreateSystemCaptureKit(false, dir.path().toStdString()));
    Host host;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(Until([&] { return camera.Kit()->ListDevices() == 1; }));
    // Ticks of a 20 ms timer: the main thread must keep serving them all along.
    int ticks = 0;
    QTimer ui;
    QObject::connect(&ui, &QTimer::timeout, [&] { ++ticks; });
    ui.start(20);
    clock.restart();
    camera.StartCamera(host);
    EXPECT_LT(clock.elapsed(), 250) << "StartCamera waited for the camera";
    EXPECT_TRUE(camera.IsStarting());
    EXPECT_FALSE(camera.IsActive());
    ASSERT_TRUE(Until([&] { return camera.IsActive(); }, 10000ms));
    EXPECT_GE(clock.elapsed(), 2000);
    EXPECT_GE(ticks, 40) << "the event loop stalled while the camera started";
    EXPECT_TRUE(host.settings);
    EXPECT_EQ(host.period, 250);
    EXPECT_EQ(host.changes, 1);
    EXPECT_EQ(name, "usb-1.2");
    EXPECT_TRUE(Until([&] { return camera.GrabFrame(); }));
    std::vector<std::uint8_t> shown;
    ASSERT_TRUE(camera.CopyCaptureBuffer(shown));
    EXPECT_TRUE(IsScriptedPicture(shown));
    camera.StopCamera(host);
}

// A restart asked for while the camera is still starting (the options applied at once)
// waits for the first answer: the camera is never opened twice and ends up running.
TEST_F(CameraDriver, ARestartDuringASlowStartOpensTheCameraOnceAtATime) {
    const std::string path =
        Plug(0, std::string(kCam) + "format YUYV 320x240\nstreamon-delay-ms 500\n");
    std::uint32_t driverIndex = 0, width = 320, height = 240, rate = 10;
    CaptureDevice camera(CameraSettings{driverIndex, width, height, rate});
    camera.CreateCapture(CreateSystemCaptureKit(false, dir.path().toStdString()));
    Host host;
    ASSERT_TRUE(Until([&] { return camera.Kit()->ListDevices() == 1; }));
    camera.StartCamera(host);
    camera.StopCamera(host);
    camera.StartCamera(host);
    int mostOpen = 0;
    ASSERT_TRUE(Until([&] {
        mostOpen = std::max(mostOpen, Stats(path).opens);
        return camera.IsActive();
    }));
    EXPECT_EQ(mostOpen, 1);
    EXPECT_EQ(Stats(path).opens, 1);
    EXPECT_TRUE(Until([&] { return camera.GrabFrame(); }));
    camera.StopCamera(host);
}

// Plugged in after the start, pulled out, plugged in again at another node: the phone
// takes the first camera that comes, counts a lost one as none and takes it back.
TEST_F(CameraDriver, CamerasComeAndGoWhileThePhoneRuns) {
    std::uint32_t driverIndex = 0, width = 640, height = 480, rate = 20;
    std::string name;
    CaptureDevice camera(CameraSettings{driverIndex, width, height, rate, &name});
    camera.CreateCapture(CreateSystemCaptureKit(true, dir.path().toStdString()));
    Host host;
    // The test pattern is listed at once; the first look for cameras comes after.
    ASSERT_TRUE(Until([&] { return camera.Kit()->Listed(); }));
    ASSERT_EQ(camera.Kit()->ListDevices(), 1);
    driverIndex = 5;  // a camera that is not there
    camera.StartCamera(host);
    EXPECT_FALSE(camera.IsActive());

    const std::string first = Plug(3, std::string(kCam) + "format YUYV 352x288\n");
    ASSERT_TRUE(Until([&] { return camera.IsActive(); }));
    EXPECT_EQ(camera.Kit()->ListDevices(), 2);  // the camera, then the test pattern
    EXPECT_EQ(camera.Kit()->DeviceName(0), "Cam");
    EXPECT_EQ(driverIndex, 0u);
    EXPECT_EQ(width, 352u);

    driver.unplug(first.c_str());
    ASSERT_TRUE(Until([&] {
        camera.GrabFrame();
        return camera.IsLost();
    }));
    EXPECT_FALSE(camera.IsActive());
    EXPECT_EQ(camera.FrameSize(), 0u);
    EXPECT_FALSE(host.settings);
    EXPECT_NE(host.period, 0) << "the timer keeps looking for the camera";
    ASSERT_TRUE(Until([&] { return camera.Kit()->ListDevices() == 1; }));
    EXPECT_EQ(camera.Kit()->DeviceName(0), "Test Pattern");
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(camera.GrabFrame());
    EXPECT_TRUE(camera.IsLost()) << "a lost camera is not replaced by another device";

    Plug(7, std::string(kCam) + "format YUYV 352x288\n");
    ASSERT_TRUE(Until([&] { return camera.IsActive(); }));
    EXPECT_FALSE(camera.IsLost());
    EXPECT_EQ(name, "usb-1.2");
    EXPECT_TRUE(Until([&] { return camera.GrabFrame(); }));
    camera.StopCamera(host);
}

// A camera that keeps failing is lost, and taken again once the failures are over.
TEST_F(CameraDriver, AFailingCameraIsLostThenRetaken) {
    const std::string path = Plug(0, std::string(kCam) + "format YUYV 320x240\n");
    std::uint32_t driverIndex = 0, width = 320, height = 240, rate = 20;
    CaptureDevice camera(CameraSettings{driverIndex, width, height, rate});
    camera.CreateCapture(CreateSystemCaptureKit(false, dir.path().toStdString()));
    Host host;
    ASSERT_TRUE(Until([&] { return camera.Kit()->ListDevices() == 1; }));
    camera.StartCamera(host);
    ASSERT_TRUE(Until([&] { return camera.IsActive(); }));
    driver.inject(path.c_str(), "eio 0 12\n");
    ASSERT_TRUE(Until([&] {
        camera.GrabFrame();
        return camera.IsLost();
    }));
    ASSERT_TRUE(Until(
        [&] {
            camera.GrabFrame();
            std::this_thread::sleep_for(40ms);
            return camera.IsActive();
        },
        15000ms));
    EXPECT_TRUE(Until([&] { return camera.GrabFrame(); }));
}

TEST_F(CameraDriver, SettingsAreReadOffTheMainThread) {
    Plug(0, std::string(kCam) + "format YUYV 320x240\nmenu-maximum 2\n");
    auto kit = CreateSystemCaptureKit(false, dir.path().toStdString());
    auto* devices = static_cast<DeviceCaptureKit*>(kit.get());
    ASSERT_TRUE(Until([&] { return kit->ListDevices() == 1; }));
    bool ok = false, answered = false;
    kit->SetupDeviceLater(0, 320, 240, [&](bool r) {
        ok = r;
        answered = true;
    });
    ASSERT_TRUE(Until([&] { return answered; }));
    ASSERT_TRUE(ok);
    kit->ShowSettings(0, nullptr);
    ASSERT_TRUE(Until([&] { return devices->SettingsWindow(0) != nullptr; }));
    EXPECT_TRUE(devices->SettingsWindow(0)->isVisible());
    kit->StopDevice(0);
    EXPECT_EQ(devices->SettingsWindow(0), nullptr);
}

}  // namespace
}  // namespace vorma
