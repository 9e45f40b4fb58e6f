// Two phones in one process in a call over real loopback sockets, each with its own media
// flow: the built-in test camera, the real codec and a hand-driven sound layer.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/app/media/MediaRig.h"
#include "video/PartnerView.h"

namespace vorma {
namespace {

using test::MediaPhone;
using test::WaitFor;

constexpr int kW = 176, kH = 144;

void Establish(MediaPhone& caller, MediaPhone& callee) {
    ASSERT_TRUE(caller.Establish(callee));
}

void HangUp(MediaPhone& a, MediaPhone& b) {
    a.phone->OnCommand(command::Disconnect);
    ASSERT_TRUE(WaitFor([&] { return b.State() == CallState::Idle; }));
    EXPECT_FALSE(a.Media().VideoSending());
    EXPECT_FALSE(b.Media().VideoSending());
}

// Every picture `to` showed is, byte for byte, what `from`'s encoder reconstructed for
// the same frame, in order; frames still on the way at the hang-up may be missing.
void ExpectShownAsReconstructed(MediaPhone& from, MediaPhone& to) {
    const auto& sent = from.probe.sent;
    const auto& shown = to.probe.shown;
    ASSERT_LE(shown.size(), sent.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        ASSERT_EQ(shown[i].size(), std::size_t{kW} * kH * 3);
        ASSERT_TRUE(shown[i] == sent[i]) << "picture " << i << " of " << shown.size();
    }
}

TEST(MediaCallTest, EachPartnerViewShowsTheOtherSidesReconstructionBothWaysAtOnce) {
    MediaPhone a("alpha", kW, kH), b("bravo", kW, kH);
    ASSERT_TRUE(a.Media().Camera().IsActive());
    Establish(a, b);
    for (MediaPhone* p : {&a, &b}) {
        EXPECT_TRUE(p->Media().VideoSending());
        EXPECT_TRUE(p->Media().OwnParameters().sendsVideo);
    }
    ASSERT_TRUE(WaitFor([&] { return a.Shown() >= 12 && b.Shown() >= 12; }, 30000))
        << a.Shown() << " " << b.Shown();
    for (MediaPhone* p : {&a, &b}) {
        PartnerView* view = p->P().Partner();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->PictureWidth(), kW);
        EXPECT_EQ(view->PictureHeight(), kH);
        EXPECT_TRUE(view->HasPicture());
        EXPECT_TRUE(view->isVisible());
    }
    HangUp(a, b);
    EXPECT_EQ(a.P().Partner(), nullptr);
    EXPECT_EQ(b.P().Partner(), nullptr);
    ExpectShownAsReconstructed(a, b);
    ExpectShownAsReconstructed(b, a);
    // The test device moves: the pictures are not all alike.
    EXPECT_NE(b.probe.shown.front(), b.probe.shown.back());
}

int ZeroCrossings(const audio::PcmBlock& block) {
    int crossings = 0;
    for (std::size_t i = 1; i < block.size(); ++i)
        if ((block[i - 1] < 128) != (block[i] < 128)) ++crossings;
    return crossings;
}

TEST(MediaCallTest, AToneRecordedOnOneSideIsPlayedOnTheOtherAfterThePrefill) {
    MediaPhone a("alpha", kW, kH), b("bravo", kW, kH);
    Establish(a, b);
    // Each side's player opens on the other's announcement.
    ASSERT_TRUE(WaitFor([&] { return b.Media().PlaybackActive() && a.Media().PlaybackActive(); }));
    ASSERT_NE(a.sound.input(), nullptr);
    ASSERT_NE(b.sound.output(), nullptr);

    // 500 Hz at 8 kHz: 16 samples a period, 40 zero crossings a block.
    constexpr int kBlocks = 6;
    std::vector<std::uint8_t> tone(320);
    for (int block = 0; block < kBlocks; ++block) {
        for (std::size_t i = 0; i < tone.size(); ++i) {
            const double t = static_cast<double>(block * 320 + static_cast<int>(i)) / 8000.0;
            tone[i] =
                static_cast<std::uint8_t>(128 + std::lround(90 * std::sin(2 * M_PI * 500 * t)));
        }
        ASSERT_TRUE(a.sound.input()->Record(tone));
        a.sound.input()->DeliverNotices();
    }
    const std::size_t delay = b.phone->CurrentSettings().AudioDelayBlocks;
    ASSERT_TRUE(WaitFor([&] { return b.sound.output()->written().size() >= delay + kBlocks; }));
    const auto& written = b.sound.output()->written();
    EXPECT_EQ(written.size(), delay + kBlocks);
    for (std::size_t i = 0; i < delay; ++i) EXPECT_EQ(written[i], audio::SilentPcmBlock()) << i;
    // The coder needs a block to settle; after that the tone comes through.
    for (std::size_t i = delay + 1; i < written.size(); ++i) {
        const int crossings = ZeroCrossings(written[i]);
        EXPECT_GE(crossings, 34) << i;
        EXPECT_LE(crossings, 46) << i;
    }
    // Nothing went the other way.
    EXPECT_TRUE(a.sound.output()->written().empty());
    HangUp(b, a);
    EXPECT_EQ(a.sound.input(), nullptr);
    EXPECT_EQ(b.sound.output(), nullptr);
}

}  // namespace
}  // namespace vorma
