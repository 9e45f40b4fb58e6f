/*
 * Drives CaptureDevice by hand, without hardware or a real timer: a scripted kit plays the cameras
 * and a recording host plays the window. StartCamera looks up the device chosen in the settings,
 * sets it up through the kit, writes the size it answered with back into the settings and starts
 * the host's timer. The tests then call GrabFrame themselves in place of timer ticks, after
 * changing the kit's fields to make a picture arrive or a camera vanish. Results are read from the
 * host, the kit's counters and the settings variables. A kit has to be installed before a start
 * can succeed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "video/CaptureDevice.h"
#include "tests/video/FakeCaptureKit.h"

namespace vorma {
namespace {

using test::FakeCaptureKit;

// Records what the device asks of its window. The settings flag starts as true, so a test that
// finds it false knows the device switched it off.
struct FakeHost : CameraHost {
    int timerPeriod = -1;  // -1: not running
    int timerStarts = 0;
    bool settingsEnabled = true;
    void StartCaptureTimer(int ms) override {
        timerPeriod = ms;
        ++timerStarts;
    }
    void StopCaptureTimer() override { timerPeriod = -1; }
    void EnableVideoSettings(bool on) override { settingsEnabled = on; }
    void CameraChanged() override { ++changes; }
    int changes = 0;
};

// Holds the settings variables, the device under test and its host. The variables come before the
// camera because members are built in that order and the camera is bound to them: tests change
// them directly and see the device's changes in them.
class CaptureDeviceTest : public ::testing::Test {
  protected:
    std::uint32_t videoDriver = 0, width = 640, height = 480, rate = 4;
    CaptureDevice camera{CameraSettings{videoDriver, width, height, rate}};
    FakeHost host;
    // Not owned: the camera owns the kit, and this pointer only lets a test script it. It is null
    // until InstallKit has run.
    FakeCaptureKit* kit = nullptr;

    void InstallKit(std::vector<FakeCaptureKit::Device> devices) {
        auto k = std::make_unique<FakeCaptureKit>();
        k->devices = std::move(devices);
        // The pointer is taken before the move, which leaves k empty.
        kit = k.get();
        camera.CreateCapture(std::move(k));
    }
};

TEST_F(CaptureDeviceTest, CameraOfferingOnly320x240RunsAtThatSizeAndStoresIt) {
    InstallKit({{"Small Cam", 320, 240}});
    camera.StartCamera(host);
    // The stored size is what the kit is asked for; the fake answers with its own 320x240, and
    // that answer decides the buffers and replaces the stored size.
    EXPECT_EQ(kit->askedWidth, 640);
    EXPECT_EQ(kit->askedHeight, 480);
    EXPECT_TRUE(camera.IsActive());
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 240u);
    EXPECT_EQ(camera.FrameSize(), 320u * 240 * 3);
    // Each line of the reconstruction has three pixels more than the picture: 3 * 323 * 240 =
    // 232560 bytes, against 230400 for the frame.
    EXPECT_EQ(camera.ReconstructionSize(), 3u * (320 + 3) * 240);
    EXPECT_EQ(host.timerPeriod, 250);
    EXPECT_TRUE(host.settingsEnabled);
}

TEST_F(CaptureDeviceTest, NoCameraStaysInactiveButAllocatesReconstruction) {
    InstallKit({});
    camera.StartCamera(host);
    EXPECT_FALSE(camera.IsActive());
    EXPECT_FALSE(camera.IsSetUp());
    EXPECT_FALSE(host.settingsEnabled);
    EXPECT_EQ(host.timerPeriod, -1);
    EXPECT_EQ(camera.FrameSize(), 0u);
    // With no camera to answer, the stored 640x480 stays in force and sizes this buffer, while the
    // capture buffer stays empty.
    EXPECT_EQ(camera.ReconstructionSize(), 3u * (640 + 3) * 480);
    EXPECT_EQ(width, 640u);
    EXPECT_FALSE(camera.GrabFrame());
    // Filled beforehand to show that a failed copy also empties the caller's vector, so no stale
    // bytes can pass for a picture.
    std::vector<std::uint8_t> out{1, 2};
    EXPECT_FALSE(camera.CopyCaptureBuffer(out));
    EXPECT_TRUE(out.empty());
    camera.ShowCaptureSettings(nullptr);  // nothing to show, nothing happens
}

TEST_F(CaptureDeviceTest, NoKitAndIndexBeyondTheListFailLikeAMissingCamera) {
    // No kit has been installed yet, and the start must cope with that.
    camera.StartCamera(host);
    EXPECT_FALSE(camera.IsActive());
    EXPECT_FALSE(host.settingsEnabled);
    InstallKit({{"Cam", 640, 480}});
    // The list has one entry, so 0 is the only valid index. 1 is the first one past the end and 25
    // lies far beyond it.
    videoDriver = 1;
    camera.StartCamera(host);
    EXPECT_FALSE(camera.IsActive());
    videoDriver = 25;
    camera.StartCamera(host);
    EXPECT_FALSE(camera.IsActive());
}

TEST_F(CaptureDeviceTest, DeviceAnnouncingAnImpossibleSizeIsNotUsed) {
    InstallKit({{"Broken", 0, 480}});
    camera.StartCamera(host);
    EXPECT_FALSE(camera.IsActive());
    // The fake accepts the setup and only then reports a width of 0, so the device has to be
    // stopped again after a setup that succeeded. The impossible width must not reach the stored
    // settings either.
    EXPECT_EQ(kit->setUpIndex, -1);  // released again
    EXPECT_EQ(width, 640u);
}

// A camera that stops for good while it runs counts as none (no picture, the settings
// button off) and is taken again on a later tick once the kit has it running again.
TEST_F(CaptureDeviceTest, LostCameraCountsAsNoneUntilItIsBack) {
    InstallKit({{"Cam", 320, 240}});
    camera.StartCamera(host);
    ASSERT_TRUE(camera.IsActive());
    // The loss is noticed in GrabFrame, which asks the kit for the device's health; no separate
    // notification comes from the kit.
    kit->health = CaptureHealth::Unplugged;
    EXPECT_FALSE(camera.GrabFrame());
    EXPECT_TRUE(camera.IsLost());
    EXPECT_FALSE(camera.IsActive());
    EXPECT_EQ(camera.FrameSize(), 0u);
    EXPECT_FALSE(host.settingsEnabled);
    EXPECT_EQ(host.changes, 1);
    // The lost device is released at once. The fake refuses a setup while another is in force, so
    // the later retake depends on this stop.
    EXPECT_EQ(kit->stops, 1);
    EXPECT_EQ(host.timerPeriod, 250) << "the timer keeps looking for the camera";
    kit->health = CaptureHealth::Running;
    // At rate 4 one tick stands for 250 ms, so a retake is due after kRetakeMs / 250 ticks. The
    // loop starts at 1 and runs one tick fewer, leaving the due one to the call after it.
    const int ticks = CaptureDevice::kRetakeMs / 250;
    for (int i = 1; i < ticks; ++i) EXPECT_FALSE(camera.GrabFrame());
    EXPECT_TRUE(camera.IsLost());
    camera.GrabFrame();
    EXPECT_TRUE(camera.IsActive());
    EXPECT_FALSE(camera.IsLost());
    EXPECT_TRUE(host.settingsEnabled);
    EXPECT_EQ(kit->setups, 2);
    // Picking it again in the options restarts a lost camera, unlike a running one.
    kit->health = CaptureHealth::Lost;
    camera.GrabFrame();
    ASSERT_TRUE(camera.IsLost());
    kit->health = CaptureHealth::Running;
    EXPECT_TRUE(camera.ChangeDevice(0, host));
    EXPECT_TRUE(camera.IsActive());
}

// The stable name finds the camera where the list has it now; an index the user picked
// since wins over the name, which then follows the new camera.
TEST_F(CaptureDeviceTest, StoredNameFindsTheCameraUnlessTheUserPickedAnother) {
    // The settings take the name by pointer, so the string is declared before the device and is
    // rewritten by it.
    std::string name = "Second";
    CaptureDevice named{CameraSettings{videoDriver, width, height, rate, &name}};
    auto k = std::make_unique<FakeCaptureKit>();
    k->devices = {{"First", 320, 240}, {"Second", 640, 480}};
    FakeCaptureKit* devices = k.get();
    named.CreateCapture(std::move(k));
    named.StartCamera(host);
    EXPECT_EQ(devices->setUpIndex, 1);
    // The stored index was 0, but the name matches the second entry, so the index is corrected to
    // 1.
    EXPECT_EQ(videoDriver, 1u);
    EXPECT_TRUE(named.ChangeDevice(0, host));
    EXPECT_EQ(devices->setUpIndex, 0);
    EXPECT_EQ(name, "First");
}

TEST_F(CaptureDeviceTest, TheCaptureRateIsAskedOfTheKit) {
    InstallKit({{"Cam", 320, 240}});
    // The rate of 4 reaches the kit when it is installed, before any start. A later change is
    // passed on even though no camera is running.
    EXPECT_EQ(kit->frameRate, 4);
    camera.ChangeCaptureRate(10, host);
    EXPECT_EQ(kit->frameRate, 10);
}

// The division is whole-numbered and rounds down, so a rate of 3 gives 333 ms. A rate of 0 is
// treated like 1, which avoids dividing by zero.
TEST(CapturePeriod, IsThousandDividedByTheRate) {
    EXPECT_EQ(CapturePeriodMs(20), 50);
    EXPECT_EQ(CapturePeriodMs(3), 333);
    EXPECT_EQ(CapturePeriodMs(4), 250);
    EXPECT_EQ(CapturePeriodMs(1), 1000);
    EXPECT_EQ(CapturePeriodMs(0), 1000);  // an edited setting must not stop the program
}

TEST_F(CaptureDeviceTest, RateChangeRestartsTheTimerWithTheNewPeriod) {
    InstallKit({{"Cam", 640, 480}});
    // Changed after the camera was built and still honoured, because the device reads the variable
    // itself and keeps no copy from construction.
    rate = 20;
    camera.StartCamera(host);
    EXPECT_EQ(host.timerPeriod, 50);
    camera.ChangeCaptureRate(3, host);
    EXPECT_EQ(rate, 3u);
    EXPECT_EQ(host.timerPeriod, 333);
}

TEST_F(CaptureDeviceTest, SameDevicePickedAgainDoesNotRestart) {
    InstallKit({{"A", 640, 480}, {"B", 352, 288}});
    camera.StartCamera(host);
    ASSERT_EQ(kit->setups, 1);
    // False means that nothing was done: the running device is neither stopped nor set up again.
    EXPECT_FALSE(camera.ChangeDevice(0, host));
    EXPECT_EQ(kit->setups, 1);
    EXPECT_EQ(kit->stops, 0);
    EXPECT_TRUE(camera.ChangeDevice(1, host));
    EXPECT_EQ(videoDriver, 1u);
    // A must be stopped before B is set up, since the fake holds one device at a time and would
    // otherwise refuse B.
    EXPECT_EQ(kit->stops, 1);
    EXPECT_EQ(kit->setUpIndex, 1);
    EXPECT_EQ(width, 352u);
    EXPECT_EQ(camera.DeviceIndex(), 1);
    EXPECT_TRUE(camera.IsActive());
}

TEST_F(CaptureDeviceTest, StartOnAnActiveCameraStopsTheDeviceFirst) {
    InstallKit({{"A", 640, 480}});
    camera.StartCamera(host);
    camera.StartCamera(host);
    // Without this stop the fake would refuse the second setup and the camera would end up
    // inactive.
    EXPECT_EQ(kit->stops, 1);
    EXPECT_EQ(kit->setups, 2);
    EXPECT_TRUE(camera.IsActive());
}

TEST_F(CaptureDeviceTest, FailedRestartLeavesTheCameraInactive) {
    InstallKit({{"A", 640, 480}});
    camera.StartCamera(host);
    // The fake's StopDevice compares indices and does not look at the list, so the old device can
    // still be released after the list is emptied.
    kit->devices.clear();  // unplugged
    camera.StartCamera(host);
    EXPECT_FALSE(camera.IsActive());
    EXPECT_EQ(host.timerPeriod, -1);
    EXPECT_FALSE(host.settingsEnabled);
    EXPECT_EQ(camera.FrameSize(), 0u);
}

TEST_F(CaptureDeviceTest, StopCameraReleasesEverything) {
    InstallKit({{"A", 640, 480}});
    camera.StartCamera(host);
    camera.StopCamera(host);
    EXPECT_FALSE(camera.IsActive());
    EXPECT_FALSE(camera.IsSetUp());
    EXPECT_EQ(kit->setUpIndex, -1);
    EXPECT_EQ(host.timerPeriod, -1);
    EXPECT_FALSE(host.settingsEnabled);
    EXPECT_EQ(camera.FrameSize(), 0u);
    // Unlike a start that fails, which keeps a reconstruction buffer of the stored size, a stop
    // frees both buffers.
    EXPECT_EQ(camera.ReconstructionSize(), 0u);
    EXPECT_FALSE(camera.GrabFrame());
}

TEST_F(CaptureDeviceTest, GrabTakesOnlyNewPicturesAndKeepsTheLastOne) {
    InstallKit({{"A", 4, 2}});
    camera.StartCamera(host);
    EXPECT_FALSE(camera.GrabFrame());  // nothing arrived yet
    // 4 * 2 pixels of 3 bytes make 24, exactly the capture buffer of this device.
    kit->picture.assign(24, 7);
    kit->frameNew = true;
    EXPECT_TRUE(camera.GrabFrame());
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(camera.CopyCaptureBuffer(out));
    EXPECT_EQ(out, std::vector<std::uint8_t>(24, 7));
    // A camera that stopped delivering: no new picture, the last one stays.
    EXPECT_FALSE(camera.GrabFrame());
    // A copy that found nothing still counts as a grab but keeps the previous picture.
    kit->frameNew = true;
    // The fake clears frameNew and then reports failure without touching the buffer, so the sevens
    // from the earlier grab must survive.
    kit->copySucceeds = false;
    EXPECT_TRUE(camera.GrabFrame());
    ASSERT_TRUE(camera.CopyCaptureBuffer(out));
    EXPECT_EQ(out, std::vector<std::uint8_t>(24, 7));
}

TEST_F(CaptureDeviceTest, SettingsWindowOnlyWhileSetUp) {
    InstallKit({{"A", 640, 480}});
    camera.ShowCaptureSettings(nullptr);
    // Before the start the request must not reach the kit at all, so the counter stays at 0.
    EXPECT_EQ(kit->settingsShown, 0);
    camera.StartCamera(host);
    camera.ShowCaptureSettings(nullptr);
    EXPECT_EQ(kit->settingsShown, 1);
}

// A reader on another thread never sees a picture that is half one grab, half another.
TEST_F(CaptureDeviceTest, ReadersNeverSeeAHalfWrittenPicture) {
    InstallKit({{"A", 64, 48}});
    camera.StartCamera(host);
    std::atomic<bool> done{false};
    // Each picture is filled with one value, so a byte that differs from the first one betrays a
    // mixture of two pictures. Both ways of reading are checked: in place through the callback and
    // through a copy.
    std::atomic<int> torn{0};
    std::thread reader([&] {
        std::vector<std::uint8_t> out;
        while (!done) {
            camera.ReadCaptureBuffer([&](const std::uint8_t* p, std::size_t n) {
                for (std::size_t i = 1; i < n; ++i)
                    if (p[i] != p[0]) {
                        ++torn;
                        break;
                    }
            });
            // The copy is inspected only if it succeeded; the loop would otherwise look at a
            // vector without a picture.
            if (camera.CopyCaptureBuffer(out))
                for (std::uint8_t v : out)
                    if (v != out[0]) {
                        ++torn;
                        break;
                    }
        }
    });
    for (int i = 0; i < 300; ++i) {
        // The value wraps after 255, so picture 256 is filled with 0 again, but neighbouring
        // pictures always differ. The kit's fields are touched by this thread alone; only the
        // device's buffer is shared with the reader.
        kit->picture.assign(64 * 48 * 3, static_cast<std::uint8_t>(i));
        kit->frameNew = true;
        camera.GrabFrame();
    }
    // The reader ends its loop on this flag, so it has to be set before the join, which would
    // otherwise wait forever.
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}

TEST_F(CaptureDeviceTest, ReconstructionBufferIsWrittenAndReadWhole) {
    InstallKit({{"A", 176, 144}});
    camera.StartCamera(host);
    // 3 * 179 * 144 = 77328 bytes, and the callbacks below must be handed all of them.
    ASSERT_EQ(camera.ReconstructionSize(), 3u * 179 * 144);
    EXPECT_TRUE(camera.WriteReconstruction(
        [](std::uint8_t* p, std::size_t n) { std::fill(p, p + n, std::uint8_t{9}); }));
    std::size_t nines = 0;
    EXPECT_TRUE(camera.ReadReconstruction([&](const std::uint8_t* p, std::size_t n) {
        nines = static_cast<std::size_t>(std::count(p, p + n, 9));
    }));
    EXPECT_EQ(nines, camera.ReconstructionSize());
    camera.StopCamera(host);
    EXPECT_FALSE(camera.ReadReconstruction([](const std::uint8_t*, std::size_t) {}));
}

// A reader that keeps what it saw reads again exactly when a buffer holds another picture,
// and never takes one buffer's picture for the other's.
TEST_F(CaptureDeviceTest, StampedReadsSeeEachNewPictureOnce) {
    InstallKit({{"A", 4, 2}});
    // One stamp serves both buffers and stands for the picture read last; 0 means that none has
    // been read.
    CaptureDevice::Stamp seen = 0;
    int reads = 0;
    const auto read = [&](const std::uint8_t*, std::size_t) { ++reads; };
    EXPECT_FALSE(camera.ReadCaptureBufferIfNew(seen, read));  // inactive
    camera.StartCamera(host);
    // The result says whether there is a buffer, not whether the callback ran. Both calls return
    // true, but the second finds its stamp unchanged and skips the callback, so reads stays at 1.
    EXPECT_TRUE(camera.ReadCaptureBufferIfNew(seen, read));
    EXPECT_TRUE(camera.ReadCaptureBufferIfNew(seen, read));
    EXPECT_EQ(reads, 1);
    kit->picture.assign(24, 7);
    kit->frameNew = true;
    ASSERT_TRUE(camera.GrabFrame());
    EXPECT_TRUE(camera.ReadCaptureBufferIfNew(seen, read));
    EXPECT_TRUE(camera.ReadCaptureBufferIfNew(seen, read));
    EXPECT_EQ(reads, 2);
    // The reconstruction is another picture, and so is the capture buffer after it.
    EXPECT_TRUE(camera.ReadReconstructionIfNew(seen, read));
    EXPECT_EQ(reads, 3);
    // The callback changes no byte, yet the write counts as a new picture: the stamp goes by
    // writes and not by content.
    EXPECT_TRUE(camera.WriteReconstruction([](std::uint8_t*, std::size_t) {}));
    EXPECT_TRUE(camera.ReadReconstructionIfNew(seen, read));
    EXPECT_TRUE(camera.ReadReconstructionIfNew(seen, read));
    EXPECT_EQ(reads, 4);
    // The capture buffer has not changed since it was last read, but the stamp now belongs to the
    // reconstruction, so it is read again and reads goes from 4 to 5.
    EXPECT_TRUE(camera.ReadCaptureBufferIfNew(seen, read));
    EXPECT_EQ(reads, 5);
    // A restart brings new buffers; a stopped camera has none.
    camera.StartCamera(host);
    EXPECT_TRUE(camera.ReadCaptureBufferIfNew(seen, read));
    EXPECT_EQ(reads, 6);
    camera.StopCamera(host);
    EXPECT_FALSE(camera.ReadCaptureBufferIfNew(seen, read));
    EXPECT_FALSE(camera.ReadReconstructionIfNew(seen, read));
    EXPECT_EQ(reads, 6);
}

}  // namespace
}  // namespace vorma
