// The capture device over the real kit plumbing: the built-in test device and a camera
// that is unplugged after its first picture.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "video/CaptureDevice.h"
#include "video/CaptureSource.h"
#include "video/DeviceCaptureKit.h"
#include "video/SampleGrabberCallback.h"
#include "video/SystemCaptureKit.h"
#include "video/TestPatternSource.h"

namespace vorma {
namespace {

using namespace std::chrono_literals;

// Keeps just the last request the device made, so a test reads the outcome from the fields. A
// period of -1 means that no timer runs, which is also the state before the first start.
struct Host : CameraHost {
    int period = -1;
    bool settings = false;
    void StartCaptureTimer(int ms) override { period = ms; }
    void StopCaptureTimer() override { period = -1; }
    void EnableVideoSettings(bool on) override { settings = on; }
};

// Polls `grab` (as the capture timer would) until it reports a picture.
bool GrabWithin(CaptureDevice& camera, std::chrono::seconds limit) {
    // The limit is measured on the steady clock, so a change of the system time can neither cut
    // the wait short nor stretch it. The short sleep between polls leaves the delivering thread
    // time to run.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (camera.GrabFrame()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

TEST(CameraWithKit, TestPatternRunsAsTheLastDevice) {
    QTemporaryDir noCameras;
    // The device writes the size it agreed with the camera back into these variables, so they are
    // declared before it and outlive it.
    std::uint32_t driver = 0, width = 352, height = 288, rate = 20;
    CaptureDevice camera(CameraSettings{driver, width, height, rate});
    // The empty directory stands in for the system's device directory. No real camera is found,
    // whatever the machine has, and the test pattern lands at index 0, the one that driver
    // selects.
    camera.CreateCapture(CreateSystemCaptureKit(true, noCameras.path().toStdString()));
    ASSERT_EQ(camera.Kit()->ListDevices(), 1);
    Host host;
    camera.StartCamera(host);
    ASSERT_TRUE(camera.IsActive());
    EXPECT_TRUE(host.settings);
    // A rate of 20 pictures a second gives 1000 / 20 = 50 ms between timer ticks.
    EXPECT_EQ(host.period, 50);
    EXPECT_EQ(width, 352u);
    ASSERT_TRUE(GrabWithin(camera, 10s));
    std::vector<std::uint8_t> grabbed;
    ASSERT_TRUE(camera.CopyCaptureBuffer(grabbed));
    ASSERT_EQ(grabbed.size(), 352u * 288 * 3);
    // Bottom line first: the last line in memory is the pattern's top line.
    std::vector<std::uint8_t> picture(grabbed.size());
    bool found = false;
    // The number of the grabbed picture depends on timing, so the first 3000 numbers are tried.
    // Only the outer lines are compared: the first 352 * 3 = 1056 bytes of the drawn picture
    // against the last 1056 grabbed, and the other way round.
    for (std::uint32_t n = 0; n < 3000 && !found; ++n) {
        RenderTestPattern(n, 352, 288, picture.data());
        found = std::equal(picture.begin(), picture.begin() + 352 * 3, grabbed.end() - 352 * 3) &&
                std::equal(picture.end() - 352 * 3, picture.end(), grabbed.begin());
    }
    EXPECT_TRUE(found);
    camera.StopCamera(host);
    EXPECT_FALSE(camera.IsActive());
}

TEST(CameraWithKit, WithoutTestSourceAMachineWithoutCamerasHasNone) {
    QTemporaryDir noCameras;
    std::uint32_t driver = 0, width = 640, height = 480, rate = 4;
    CaptureDevice camera(CameraSettings{driver, width, height, rate});
    camera.CreateCapture(CreateSystemCaptureKit(false, noCameras.path().toStdString()));
    Host host;
    // Set beforehand so that the false expected below has to come from the device and not from the
    // initial value.
    host.settings = true;
    camera.StartCamera(host);
    EXPECT_FALSE(camera.IsActive());
    EXPECT_FALSE(host.settings);
    // The reconstruction buffer is allocated even without a camera, from the stored size with
    // three extra columns: 3 * 643 * 480 = 925920 bytes.
    EXPECT_EQ(camera.ReconstructionSize(), 3u * 643 * 480);
}

// Delivers one picture from its thread, then is gone like an unplugged camera.
class UnpluggedSource : public CaptureSource {
  public:
    // Destroying a std::thread that is still joinable ends the program, so the destructor joins
    // through Stop.
    ~UnpluggedSource() override { Stop(); }
    bool Start(int, int, SampleGrabberCallback& sink) override {
        // The slot gets its size before the thread exists. The other way round, the picture could
        // arrive at a slot that does not yet know its size and be refused, and no second one would
        // follow.
        sink.Reset(16, 8);
        thread_ = std::thread([&sink] {
            // All 384 bytes are equal, so the line flip on the way to the reader does not matter
            // when the test compares the result.
            const std::vector<std::uint8_t> picture(16 * 8 * 3, 42);
            sink.SampleCB(picture.data(), 16 * 3, picture.size());
        });
        return true;
    }
    int Width() const override { return 16; }
    int Height() const override { return 8; }
    void Stop() override {
        // The check makes a second Stop harmless, which happens whenever the destructor follows an
        // explicit one.
        if (thread_.joinable()) thread_.join();
    }

  private:
    std::thread thread_;
};

TEST(CameraWithKit, UnpluggedCameraKeepsTheLastPictureAndNeverBlocks) {
    std::uint32_t driver = 0, width = 640, height = 480, rate = 20;
    CaptureDevice camera(CameraSettings{driver, width, height, rate});
    // The entry holds a factory instead of a source, so setting the device up again gets a fresh
    // source that delivers its one picture anew.
    camera.CreateCapture(std::make_unique<DeviceCaptureKit>([] {
        return std::vector<CaptureDeviceEntry>{
            {"USB Camera", [] { return std::make_unique<UnpluggedSource>(); }, "", false}};
    }));
    Host host;
    camera.StartCamera(host);
    ASSERT_TRUE(camera.IsActive());
    EXPECT_EQ(width, 16u);
    ASSERT_TRUE(GrabWithin(camera, 10s));
    // Each tick has to return at once with false, since nothing more will arrive. Silence alone
    // does not make the camera inactive, as the check after the copy shows.
    for (int tick = 0; tick < 5; ++tick) EXPECT_FALSE(camera.GrabFrame());
    std::vector<std::uint8_t> shown;
    ASSERT_TRUE(camera.CopyCaptureBuffer(shown));
    EXPECT_EQ(shown, std::vector<std::uint8_t>(16 * 8 * 3, 42));
    EXPECT_TRUE(camera.IsActive());
    camera.StopCamera(host);
    camera.StartCamera(host);  // plugged back in: the device can be set up again
    EXPECT_TRUE(camera.IsActive());
}

}  // namespace
}  // namespace vorma
