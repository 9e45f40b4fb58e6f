// The one-picture slot, the test pattern device and the kit over the system's devices.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <thread>

#include "video/CaptureSettingsDialog.h"
#include "video/DeviceCaptureKit.h"
#include "video/SampleGrabberCallback.h"
#include "video/SystemCaptureKit.h"
#include "video/TestPatternSource.h"
#include "video/V4l2CaptureSource.h"

namespace vorma {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> Flipped(const std::vector<std::uint8_t>& topDown, int w, int h) {
    std::vector<std::uint8_t> out(topDown.size());
    const std::size_t row = static_cast<std::size_t>(w) * 3;
    for (int y = 0; y < h; ++y)
        std::copy_n(topDown.begin() + static_cast<std::ptrdiff_t>(row * y), row,
                    out.begin() + static_cast<std::ptrdiff_t>(row * (h - 1 - y)));
    return out;
}

TEST(SampleGrabberCallback, KeepsOnlyTheFirstUncopiedPictureAndFlipsOnCopy) {
    SampleGrabberCallback slot;
    slot.Reset(2, 2);
    // Rows padded to 8 bytes, as a driver may deliver them.
    const std::uint8_t first[16] = {1, 1, 1, 2, 2, 2, 0, 0, 3, 3, 3, 4, 4, 4, 0, 0};
    // The content is irrelevant, since this picture has to be refused while the first one waits.
    const std::uint8_t second[16] = {9};
    EXPECT_FALSE(slot.IsFrameNew());
    EXPECT_TRUE(slot.SampleCB(first, 8, sizeof first));
    EXPECT_TRUE(slot.IsFrameNew());
    EXPECT_FALSE(slot.SampleCB(second, 8, sizeof second));  // dropped, not queued
    std::uint8_t out[12] = {};
    ASSERT_TRUE(slot.CopyTo(out, sizeof out, 0ms));
    // The lower line comes first and the two padding bytes of each row are gone, so 16 bytes in
    // become 12 out.
    const std::uint8_t bottomUp[12] = {3, 3, 3, 4, 4, 4, 1, 1, 1, 2, 2, 2};
    EXPECT_TRUE(std::equal(out, out + 12, bottomUp));
    EXPECT_FALSE(slot.IsFrameNew());  // copying empties the slot
    EXPECT_FALSE(slot.CopyTo(out, sizeof out, 10ms));
}

// A drawing source writes into the free slot only, at the slot's size.
TEST(SampleGrabberCallback, FillDrawsIntoTheFreeSlotOnly) {
    SampleGrabberCallback slot;
    int draws = 0;
    // Line y is addressed as top + stride * y, which works for either sign of the stride. In the
    // first call draws is already 1, so the top line is filled with 1 and the one below it with 2.
    const auto draw = [&](std::uint8_t* top, std::ptrdiff_t stride, int w, int h) {
        ++draws;
        EXPECT_EQ(w, 2);
        EXPECT_EQ(h, 2);
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < w * 3; ++i)
                top[stride * y + i] = static_cast<std::uint8_t>(y + draws);
    };
    EXPECT_FALSE(slot.Fill(draw));  // no size yet
    slot.Reset(2, 2);
    EXPECT_TRUE(slot.Fill(draw));
    EXPECT_TRUE(slot.IsFrameNew());
    EXPECT_FALSE(slot.Fill(draw));  // the first picture is still waiting
    // A refused Fill must not call the drawing function at all, neither before Reset nor while a
    // picture waits.
    EXPECT_EQ(draws, 1);
    std::uint8_t out[12] = {};
    ASSERT_TRUE(slot.CopyTo(out, sizeof out, 0ms));
    const std::uint8_t bottomUp[12] = {2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1};
    EXPECT_TRUE(std::equal(out, out + 12, bottomUp));
    EXPECT_TRUE(slot.Fill(draw));
    EXPECT_EQ(draws, 2);
}

// A buffer of the slot's size is swapped with it rather than copied into; any other
// buffer gets a copy. Either way the reader sees the picture bottom line first, and the
// next picture overwrites whatever the swap left in the slot.
TEST(SampleGrabberCallback, SwapHandsOverThePictureWithoutACopy) {
    SampleGrabberCallback slot;
    slot.Reset(2, 2);
    const std::uint8_t first[12] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    const std::vector<std::uint8_t> firstUp = {3, 3, 3, 4, 4, 4, 1, 1, 1, 2, 2, 2};
    // Exactly 2 * 2 * 3 bytes, the size that qualifies for a swap. The filler 0xee would show up
    // if the vector were returned untouched.
    std::vector<std::uint8_t> buffer(12, 0xee);
    EXPECT_FALSE(slot.SwapInto(buffer, 0ms));  // nothing waiting
    ASSERT_TRUE(slot.SampleCB(first, 6, sizeof first));
    const std::uint8_t* const before = buffer.data();
    ASSERT_TRUE(slot.SwapInto(buffer, 0ms));
    EXPECT_EQ(buffer, firstUp);
    EXPECT_NE(buffer.data(), before);  // handed over, not copied
    EXPECT_FALSE(slot.IsFrameNew());
    EXPECT_FALSE(slot.SwapInto(buffer, 10ms));

    const std::uint8_t second[12] = {5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8};
    ASSERT_TRUE(slot.SampleCB(second, 6, sizeof second));
    // One byte too long for a swap, so the picture is copied to the front and the thirteenth byte
    // keeps its filler.
    std::vector<std::uint8_t> larger(13, 0xee);
    ASSERT_TRUE(slot.SwapInto(larger, 0ms));
    EXPECT_EQ(larger, (std::vector<std::uint8_t>{7, 7, 7, 8, 8, 8, 5, 5, 5, 6, 6, 6, 0xee}));
    // One byte too short to hold the picture. The call fails and must not use up the picture.
    std::vector<std::uint8_t> small(11);
    ASSERT_TRUE(slot.SampleCB(second, 6, sizeof second));
    EXPECT_FALSE(slot.SwapInto(small, 0ms));
    EXPECT_TRUE(slot.IsFrameNew());  // still there for a proper reader
}

// The pattern drawn bottom line first through a negative stride is the same picture.
TEST(TestPattern, DrawsTheSamePictureThroughANegativeStride) {
    const int w = 176, h = 144;
    const std::size_t row = static_cast<std::size_t>(w) * 3;
    std::vector<std::uint8_t> topDown(row * h), bottomUp(row * h);
    RenderTestPattern(5, w, h, topDown.data());
    // The pointer names the start of the last line in memory, at 528 * 143 = 75504, and the stride
    // of -528 walks back from there. Starting at the front of the buffer would draw outside it.
    RenderTestPattern(5, w, h, bottomUp.data() + row * (h - 1), -static_cast<std::ptrdiff_t>(row));
    for (int y = 0; y < h; ++y)
        ASSERT_TRUE(std::equal(topDown.begin() + row * y, topDown.begin() + row * (y + 1),
                               bottomUp.begin() + row * (h - 1 - y)))
            << y;
}

TEST(SampleGrabberCallback, RefusesPicturesAndBuffersOfTheWrongSize) {
    SampleGrabberCallback slot;
    slot.Reset(4, 4);
    std::vector<std::uint8_t> picture(48, 1);
    // A 4x4 picture needs rows of 12 bytes and 48 in all. One byte too few in either is refused,
    // and a refusal leaves the slot free for the proper picture that follows.
    EXPECT_FALSE(slot.SampleCB(picture.data(), 12, 47));  // short picture
    EXPECT_FALSE(slot.SampleCB(picture.data(), 11, 48));  // rows shorter than a line
    EXPECT_TRUE(slot.SampleCB(picture.data(), 12, 48));
    std::vector<std::uint8_t> small(47);
    EXPECT_FALSE(slot.CopyTo(small.data(), small.size(), 0ms));
    EXPECT_TRUE(slot.IsFrameNew());  // still there for a proper reader
}

TEST(SampleGrabberCallback, CopyWaitsForAPictureFromAnotherThread) {
    SampleGrabberCallback slot;
    slot.Reset(1, 1);
    std::thread producer([&] {
        std::this_thread::sleep_for(20ms);
        // These bytes vanish when the lambda ends, possibly before the reader wakes, so SampleCB
        // has to have taken its own copy by the time it returns.
        const std::uint8_t px[3] = {5, 6, 7};
        slot.SampleCB(px, 3, 3);
    });
    std::uint8_t out[3] = {};
    // The limit is far longer than the producer's delay of 20 ms, so a slow machine does not fail
    // the test; the wait ends as soon as the picture is there.
    EXPECT_TRUE(slot.CopyTo(out, 3, 10s));
    producer.join();
    EXPECT_EQ(out[2], 7);
}

// Sizes on offer map to themselves, and anything larger or smaller than all of them goes to the
// end of the range. 330x250 is 10 off 320x240 each way but 22 and 38 off 352x288, so it becomes
// 320x240. Even 0x0 has an answer.
TEST(TestPattern, PicksTheNearestOfItsSizes) {
    struct Case {
        int w, h, ew, eh;
    };
    for (const Case& c :
         {Case{640, 480, 640, 480}, Case{160, 120, 160, 120}, Case{176, 144, 176, 144},
          Case{352, 288, 352, 288}, Case{800, 600, 800, 600}, Case{1280, 720, 1280, 720},
          Case{1920, 1080, 1280, 720}, Case{1, 1, 160, 120}, Case{330, 250, 320, 240},
          Case{0, 0, 160, 120}}) {
        EXPECT_EQ(NearestTestPatternSize(c.w, c.h), std::make_pair(c.ew, c.eh))
            << c.w << "x" << c.h;
    }
}

TEST(TestPattern, EachPictureDependsOnlyOnItsNumberAndSizeAndMoves) {
    for (const auto& [w, h] : {std::pair{176, 144}, std::pair{640, 480}}) {
        // The two buffers start with different filler, so a byte the drawing leaves out would make
        // them differ.
        std::vector<std::uint8_t> a(static_cast<std::size_t>(w) * h * 3, 1);
        std::vector<std::uint8_t> b(a.size(), 2), c(a.size());
        RenderTestPattern(17, w, h, a.data());
        RenderTestPattern(17, w, h, b.data());
        EXPECT_EQ(a, b);
        RenderTestPattern(18, w, h, c.data());
        EXPECT_NE(a, c);
    }
}

TEST(TestPattern, DeliversThroughTheSlotAtTheNearestSize) {
    TestPatternSource source;
    SampleGrabberCallback slot;
    ASSERT_TRUE(source.Start(330, 250, slot));
    EXPECT_EQ(source.Width(), 320);
    EXPECT_EQ(slot.Width(), 320);
    EXPECT_EQ(slot.Height(), 240);
    std::vector<std::uint8_t> got(320 * 240 * 3);
    ASSERT_TRUE(slot.CopyTo(got.data(), got.size(), 10s));
    // The slot is declared after the source and so is destroyed first. Delivery has to end before
    // that, or the source would write into a slot that is gone.
    source.Stop();
    // Which picture number arrived depends on timing; that it is one of them does not.
    std::vector<std::uint8_t> picture(got.size());
    bool found = false;
    for (std::uint32_t n = 0; n < 3000 && !found; ++n) {
        RenderTestPattern(n, 320, 240, picture.data());
        found = Flipped(picture, 320, 240) == got;
    }
    EXPECT_TRUE(found);
}

TEST(V4l2Devices, ListingFindsNothingWithoutCameras) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(ListV4l2Devices(dir.path().toStdString()).empty());
    // Files that look like devices but are not.
    for (const char* name : {"video0", "video12", "videoX", "video"})
        std::ofstream(dir.filePath(name).toStdString()) << "x";
    // A matching name is not enough: these are plain files, and an entry is listed only if it
    // really behaves as a camera.
    EXPECT_TRUE(ListV4l2Devices(dir.path().toStdString()).empty());
    EXPECT_TRUE(ListV4l2Devices("/nonexistent-directory").empty());
    // The real device directory is used here, so only the upper limit of 20 can be checked, not an
    // exact count.
    EXPECT_LE(ListV4l2Devices().size(), 20u);  // whatever this machine has
}

TEST(V4l2Devices, OpeningSomethingThatIsNoCameraFailsCleanly) {
    SampleGrabberCallback slot;
    // The two paths fail at different points: the first does not exist, while /dev/null can be
    // opened but is no video device. After either failure the other calls must still be harmless.
    for (const char* path : {"/nonexistent/video0", "/dev/null"}) {
        V4l2CaptureSource source(path);
        EXPECT_FALSE(source.Start(640, 480, slot)) << path;
        EXPECT_TRUE(source.Controls().empty());
        EXPECT_FALSE(source.SetControl(1, 1));
        source.Stop();
    }
}

TEST(SystemCaptureKit, TestPatternIsTheLastDeviceOnlyWhenSwitchedOn) {
    QTemporaryDir dir;
    auto off = CreateSystemCaptureKit(false, dir.path().toStdString());
    EXPECT_EQ(off->ListDevices(), 0);
    EXPECT_FALSE(off->SetupDevice(0, 640, 480));
    auto on = CreateSystemCaptureKit(true, dir.path().toStdString());
    ASSERT_EQ(on->ListDevices(), 1);
    EXPECT_EQ(on->DeviceName(0), "Test Pattern");
    // An index past the end gives an empty name instead of failing.
    EXPECT_EQ(on->DeviceName(1), "");
}

TEST(SystemCaptureKit, RunsTheTestPatternThroughTheKitOperations) {
    QTemporaryDir dir;
    auto kit = CreateSystemCaptureKit(true, dir.path().toStdString());
    ASSERT_EQ(kit->ListDevices(), 1);
    // A device that is listed but not set up has no frame size yet.
    EXPECT_EQ(kit->FrameSize(0), 0);
    ASSERT_TRUE(kit->SetupDevice(0, 176, 144));
    EXPECT_FALSE(kit->SetupDevice(0, 176, 144));  // already set up
    EXPECT_EQ(kit->Width(0), 176);
    EXPECT_EQ(kit->Height(0), 144);
    EXPECT_EQ(kit->FrameSize(0), 176 * 144 * 3);
    std::vector<std::uint8_t> buffer(176 * 144 * 3);
    // One byte short of the 76032 needed, so the copy is refused. The full-sized one after it is
    // made without polling IsFrameNew, so it has to wait for the picture itself if none has
    // arrived.
    EXPECT_FALSE(kit->CopyPixels(0, buffer.data(), buffer.size() - 1));
    EXPECT_TRUE(kit->CopyPixels(0, buffer.data(), buffer.size()));
    kit->StopDevice(0);
    EXPECT_FALSE(kit->IsFrameNew(0));
    EXPECT_FALSE(kit->CopyPixels(0, buffer.data(), buffer.size()));
    ASSERT_TRUE(kit->SetupDevice(0, 640, 480));  // can be set up again
    EXPECT_EQ(kit->Width(0), 640);
}

// A source that delivers no pictures and exists for its controls. Each setting it is given is
// noted in applied, which belongs to the test and must outlive the source.
struct FakeSource : CaptureSource {
    std::vector<std::pair<std::uint32_t, int>>* applied;
    explicit FakeSource(std::vector<std::pair<std::uint32_t, int>>* a) : applied(a) {}
    bool Start(int, int, SampleGrabberCallback& sink) override {
        sink.Reset(8, 8);
        return true;
    }
    int Width() const override { return 8; }
    int Height() const override { return 8; }
    void Stop() override {}
    std::vector<CaptureControl> Controls() override {
        // One control of each kind the window has to show, with current values of 128, on and
        // entry 1, so the test can tell that the widgets start from the device's values.
        CaptureControl bright{1, "Brightness", CaptureControl::Kind::Integer, 0, 255, 1, 128, {}};
        CaptureControl autoWb{
            2, "White Balance, Automatic", CaptureControl::Kind::Boolean, 0, 1, 1, 1, {}};
        CaptureControl power{3,
                             "Power Line Frequency",
                             CaptureControl::Kind::Menu,
                             0,
                             2,
                             1,
                             1,
                             {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}}};
        return {bright, autoWb, power};
    }
    bool SetControl(std::uint32_t id, int value) override {
        applied->emplace_back(id, value);
        return true;
    }
};

TEST(CaptureSettings, OpensWithoutBlockingAppliesAtOnceAndClosesWithTheDevice) {
    // Declared before the kit so that it is still there when the kit and its source are destroyed.
    std::vector<std::pair<std::uint32_t, int>> applied;
    DeviceCaptureKit kit([&] {
        return std::vector<CaptureDeviceEntry>{
            {"Fake Cam", [&] { return std::make_unique<FakeSource>(&applied); }, "", false}};
    });
    ASSERT_EQ(kit.ListDevices(), 1);
    kit.ShowSettings(0, nullptr);  // not set up: nothing opens
    EXPECT_EQ(kit.SettingsWindow(0), nullptr);
    ASSERT_TRUE(kit.SetupDevice(0, 8, 8));
    kit.ShowSettings(0, nullptr);  // returns at once with a visible, modeless window
    QWidget* window = kit.SettingsWindow(0);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    kit.ShowSettings(0, nullptr);  // a second request raises the same window
    EXPECT_EQ(kit.SettingsWindow(0), window);

    // The widgets are found by their object names, "control" followed by the control's id.
    auto* slider = window->findChild<QSlider*>("control1");
    auto* box = window->findChild<QCheckBox*>("control2");
    auto* list = window->findChild<QComboBox*>("control3");
    ASSERT_TRUE(slider && box && list);
    EXPECT_EQ(slider->value(), 128);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(list->currentText(), "50 Hz");
    // Changing a Qt widget in code emits the same change signal as a user's action, so each line
    // reaches SetControl at once, without an apply button. The order of the calls is the order in
    // applied; an unchecked box is sent as 0.
    slider->setValue(200);
    box->setChecked(false);
    list->setCurrentIndex(2);
    const std::vector<std::pair<std::uint32_t, int>> expected{{1, 200}, {2, 0}, {3, 2}};
    EXPECT_EQ(applied, expected);

    // The window acts on the device's source, so it must not stay open once that device is
    // stopped.
    kit.StopDevice(0);
    EXPECT_EQ(kit.SettingsWindow(0), nullptr);
}

}  // namespace
}  // namespace vorma
