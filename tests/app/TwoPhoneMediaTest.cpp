// Two phones with their real media flows in one process: a call carries video and sound
// both ways and either side can hang up while both flow. Under ThreadSanitizer this is the
// test that watches the video sender, the network threads and the main thread together.
// clang-format off
// First: it brings the codec's headers in before Qt's keywords.
#include "tests/app/LivePhone.h"
#include "codec/EfficientEncoder.h"
#include "codec/VideoDecoder.h"
// clang-format on

#include <gtest/gtest.h>

#include "video/PartnerView.h"

namespace vorma {
namespace {

using test::LivePhone;
using test::MediaOptions;
using test::WaitFor;

constexpr MediaOptions kCallMedia{320, 240, 20, true, true};

void Establish(LivePhone& caller, LivePhone& callee) {
    caller.T().Call(callee.T());
    ASSERT_TRUE(WaitFor([&] { return callee.T().State() == CallState::Ringing; }));
    callee.T().C().OnAnswerYes();
    ASSERT_TRUE(WaitFor([&] { return caller.T().State() == CallState::Established; }));
}

// Pictures were decoded into the partner view and sound was played, on both sides.
void ExpectMediaBothWays(LivePhone& a, LivePhone& b) {
    const auto flowing = [](LivePhone& p, std::uint32_t shown, std::size_t played) {
        return p.P().Partner() != nullptr && p.M().Counts().shown >= shown + 5 &&
               p.PlayedBlocks() >= played + 5;
    };
    const std::uint32_t shownA = a.M().Counts().shown, shownB = b.M().Counts().shown;
    const std::size_t playedA = a.PlayedBlocks(), playedB = b.PlayedBlocks();
    ASSERT_TRUE(
        WaitFor([&] { return flowing(a, shownA, playedA) && flowing(b, shownB, playedB); }, 60000));
    for (LivePhone* p : {&a, &b}) {
        EXPECT_TRUE(p->M().VideoSending());
        EXPECT_TRUE(p->M().RecordingActive());
        EXPECT_TRUE(p->M().PlaybackActive());
        EXPECT_EQ(p->P().Partner()->PictureWidth(), 320);
    }
}

TEST(TwoPhoneMediaTest, VideoAndSoundFlowBothWaysUntilEitherSideHangsUp) {
    for (const bool callerHangsUp : {true, false}) {
        SCOPED_TRACE(callerHangsUp);
        LivePhone a("alpha", kCallMedia), b("bravo", kCallMedia);
        Establish(a, b);
        ExpectMediaBothWays(a, b);
        LivePhone& leaving = callerHangsUp ? a : b;
        LivePhone& staying = callerHangsUp ? b : a;
        leaving.P().OnCommand(command::Disconnect);
        EXPECT_FALSE(leaving.M().VideoSending());
        ASSERT_TRUE(WaitFor([&] { return staying.T().State() == CallState::Idle; }));
        EXPECT_EQ(staying.T().Status(), "Connection lost");
        for (LivePhone* p : {&a, &b}) {
            EXPECT_FALSE(p->M().VideoSending());
            EXPECT_FALSE(p->M().RecordingActive());
            EXPECT_FALSE(p->M().PlaybackActive());
            EXPECT_EQ(p->P().Partner(), nullptr);
            EXPECT_TRUE(WaitFor([&] { return p->T().Listening(); }));
        }
    }
}

TEST(TwoPhoneMediaTest, EfficientEncoderReachesAPhoneWithTheCompatibleOne) {
    MediaOptions efficient = kCallMedia;
    efficient.encoder = Settings::kEfficientEncoderChoice;
    LivePhone a("alpha", efficient), b("bravo", kCallMedia);
    Establish(a, b);
    ExpectMediaBothWays(a, b);
    EXPECT_NE(dynamic_cast<const codec::EfficientEncoder*>(a.M().Encoder().Codec()), nullptr);
    EXPECT_EQ(dynamic_cast<const codec::EfficientEncoder*>(b.M().Encoder().Codec()), nullptr);
    // What the compatible phone shows decoded whole: no frame cut short, no damaged block.
    const codec::VideoDecoder& received = b.M().Decoder();
    EXPECT_FALSE(received.LastFrameTruncated());
    for (const auto& plane : received.Codec()->LastModeCounts().blocks) EXPECT_EQ(plane[3], 0);
    a.P().OnCommand(command::Disconnect);
    ASSERT_TRUE(WaitFor([&] { return a.T().Listening() && b.T().Listening(); }));
}

TEST(TwoPhoneMediaTest, ASecondCallAfterAHangUpCarriesMediaAgain) {
    LivePhone a("alpha", kCallMedia), b("bravo", kCallMedia);
    Establish(a, b);
    ExpectMediaBothWays(a, b);
    a.P().OnCommand(command::Disconnect);
    ASSERT_TRUE(WaitFor([&] { return a.T().Listening() && b.T().Listening(); }));
    Establish(b, a);
    ExpectMediaBothWays(a, b);
    // Shutting a phone down mid-call ends the call for the other.
    b.P().Shutdown();
    ASSERT_TRUE(WaitFor([&] { return a.T().State() == CallState::Idle; }));
    EXPECT_FALSE(b.M().VideoSending());
}

}  // namespace
}  // namespace vorma
