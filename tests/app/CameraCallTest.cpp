// A call from a phone whose camera is a scripted MJPEG device (the scripted camera driver
// preloaded beneath the real libv4l2): the partner sees the camera's pictures, and a
// camera pulled out during the call leaves the phone without video, as without a camera.
// clang-format off
// First: it brings the codec's headers in before Qt's keywords.
#include "tests/app/LivePhone.h"
// clang-format on

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <QTemporaryDir>
#include <algorithm>
#include <fstream>

#include "tests/video/ScriptedCamera.h"
#include "video/PartnerView.h"

namespace vorma {
namespace {

using test::LivePhone;
using test::MediaOptions;
using test::WaitFor;

// Whether the partner view holds one of the scripted pictures: flat grey of one of their
// lumas, give or take what the codec changes.
bool ShowsScriptedPicture(PartnerView& view) {
    if (!view.HasPicture() || !view.PictureBuffer()) return false;
    const std::uint8_t* p = view.PictureBuffer();
    const std::size_t n = static_cast<std::size_t>(view.PictureWidth()) * view.PictureHeight() * 3;
    const auto [lo, hi] = std::minmax_element(p, p + n);
    if (*hi - *lo > 16) return false;
    for (int k = 0; k < 8; ++k)
        if (std::abs(p[n / 2] - test::ScriptedLuma(k)) <= 10) return true;
    return false;
}

TEST(CameraCallTest, ThePartnerSeesTheCamerasPicturesUntilItIsPulledOut) {
    const test::ScriptedCameraControl driver;
    ASSERT_TRUE(driver.Loaded()) << "the scripted camera driver is not preloaded";
    QTemporaryDir dir;
    const std::string node = dir.path().toStdString() + "/video0";
    std::ofstream(node) << "#scripted-camera\ncard Desk Camera\nbus usb-3\n"
                           "format MJPG 320x240 640x480\nfps 30 15 5\n";
    constexpr MediaOptions kMedia{320, 240, 10, true, true};
    LivePhone a("alpha", kMedia, nullptr, dir.path().toStdString()), b("bravo", kMedia);
    // The camera opens in the background once the device list is made.
    ASSERT_TRUE(WaitFor([&] { return a.M().Camera().IsActive(); }));
    EXPECT_EQ(a.P().CurrentSettings().VideoDriverName, "usb-3");
    ScriptedCameraStats stats{};
    ASSERT_TRUE(driver.stats(node.c_str(), &stats));
    EXPECT_EQ(stats.pixelFormat, static_cast<std::uint32_t>(V4L2_PIX_FMT_MJPEG));
    EXPECT_EQ(stats.framesPerSecond, 15) << "the interval nearest to 10 per second";

    a.T().Call(b.T());
    ASSERT_TRUE(WaitFor([&] { return b.T().State() == CallState::Ringing; }));
    b.T().C().OnAnswerYes();
    ASSERT_TRUE(WaitFor([&] { return a.T().State() == CallState::Established; }));
    EXPECT_TRUE(a.M().OwnParameters().sendsVideo);
    ASSERT_TRUE(
        WaitFor([&] { return b.P().Partner() && ShowsScriptedPicture(*b.P().Partner()); }, 30000));
    EXPECT_EQ(b.P().Partner()->PictureWidth(), 320);

    driver.unplug(node.c_str());
    ASSERT_TRUE(WaitFor([&] { return a.M().Camera().IsLost(); }));
    EXPECT_FALSE(a.M().Camera().IsActive());
    a.P().OnCommand(command::Disconnect);
    ASSERT_TRUE(WaitFor([&] { return b.T().State() == CallState::Idle; }));
    ASSERT_TRUE(WaitFor([&] { return a.T().Listening() && b.T().Listening(); }));
    // The next call goes without video from the phone whose camera is gone.
    a.T().Call(b.T());
    ASSERT_TRUE(WaitFor([&] { return b.T().State() == CallState::Ringing; }));
    b.T().C().OnAnswerYes();
    ASSERT_TRUE(WaitFor([&] { return a.T().State() == CallState::Established; }));
    EXPECT_FALSE(a.M().OwnParameters().sendsVideo);
    EXPECT_FALSE(a.M().VideoSending());
    a.P().OnCommand(command::Disconnect);
}

}  // namespace
}  // namespace vorma
