// Sound between two phones in one process, each with its own recorder, player and fake
// devices, the network reduced to handing each block to the other side: a tone recorded
// on one side comes out of the other side's player behind the delay, both ways at once.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/AudioPlayer.h"
#include "audio/AudioRecorder.h"
#include "tests/audio/AudioTestSignals.h"
#include "tests/audio/FakeSoundLayer.h"

namespace vorma::audio {
namespace {

using testing::Constant;
using testing::FakeSoundLayer;
using testing::Tone;

constexpr unsigned kDelayBlocks = 4;

// Share of a block's energy at the given frequency: near 1 for a clean tone.
double ToneShare(const PcmBlock& block, double frequency) {
    const double w = 2.0 * M_PI * frequency / 8000.0;
    double re = 0, im = 0, energy = 0;
    for (std::size_t i = 0; i < block.size(); ++i) {
        const double x = block[i] - 128.0;
        re += x * std::cos(w * static_cast<double>(i));
        im -= x * std::sin(w * static_cast<double>(i));
        energy += x * x;
    }
    return energy > 0 ? 2.0 * (re * re + im * im) / (static_cast<double>(block.size()) * energy)
                      : 0.0;
}

struct Phone {
    FakeSoundLayer layer;
    AudioPlayer player{layer};
    std::unique_ptr<AudioRecorder> recorder;
    std::size_t sent = 0;

    void ConnectTo(Phone& partner) {
        recorder = std::make_unique<AudioRecorder>(
            layer, [this, &partner](const std::uint8_t* data, std::size_t length) {
                ++sent;
                partner.player.PlayReceivedBlock(data, length, kDelayBlocks);
            });
    }
    void StartMedia() {
        ASSERT_EQ(recorder->OpenRecorder(0), AudioStatus::AudioOk);
        ASSERT_EQ(recorder->StartRecorder(1, true), AudioStatus::AudioOk);
        ASSERT_EQ(player.OpenPlayer(0), AudioStatus::AudioOk);
        ASSERT_EQ(player.StartPlayer(), AudioStatus::AudioOk);
    }
    void Record(const std::vector<std::uint8_t>& samples) {
        ASSERT_TRUE(layer.input()->Record(samples));
        layer.input()->DeliverNotices();
    }
    void StopMedia() {
        EXPECT_EQ(recorder->StopRecorder(), AudioStatus::AudioOk);
        EXPECT_EQ(recorder->CloseRecorder(), AudioStatus::AudioOk);
        EXPECT_EQ(player.StopPlayer(), AudioStatus::AudioOk);
        EXPECT_EQ(player.ClosePlayer(), AudioStatus::AudioOk);
    }
};

TEST(TwoPhoneSoundTest, ToneCrossesBothWaysBehindTheDelay) {
    Phone a, b;
    a.ConnectTo(b);
    b.ConnectTo(a);
    a.StartMedia();
    b.StartMedia();

    // A speaks a 500 Hz tone and B a 1000 Hz one, one block each per 40 ms.
    for (std::size_t i = 0; i < 20; ++i) {
        a.Record(Tone(500, 80, i * kPcmBlockBytes));
        b.Record(Tone(1000, 80, i * kPcmBlockBytes));
        // Each device plays one block in the same time.
        for (Phone* p : {&a, &b}) {
            p->layer.output()->Play(1);
            p->layer.output()->DeliverNotices();
        }
    }
    EXPECT_EQ(a.sent, 20u);
    EXPECT_EQ(b.sent, 20u);

    for (auto [listener, frequency] : {std::pair{&b, 500.0}, std::pair{&a, 1000.0}}) {
        SCOPED_TRACE(frequency);
        const auto& played = listener->layer.output()->played();
        ASSERT_EQ(played.size(), 20u);
        // The delay: silence first, then the partner's tone from its first block on.
        for (unsigned i = 0; i < kDelayBlocks; ++i) EXPECT_EQ(played[i], SilentPcmBlock());
        // The coder needs a block or two to settle; after that the tone is clean.
        for (std::size_t i = kDelayBlocks + 2; i < played.size(); ++i) {
            EXPECT_GT(ToneShare(played[i], frequency), 0.9) << "block " << i;
        }
        // The queue keeps the length the delay gave it: a block arrives as one is played.
        EXPECT_EQ(listener->player.Outstanding(), static_cast<int>(kDelayBlocks));
    }

    // A falls silent: one hangover block crosses, then nothing; B's queue drains, and A's
    // next word is again preceded by the delay.
    a.Record(Constant(128));
    a.Record(Constant(128));
    a.Record(Constant(128));
    EXPECT_EQ(a.sent, 21u);
    b.layer.output()->Play(100);
    b.layer.output()->DeliverNotices();
    EXPECT_EQ(b.player.Outstanding(), 0);
    const std::size_t writtenBefore = b.layer.output()->written().size();
    a.Record(Tone(500, 80, 0));
    const auto& written = b.layer.output()->written();
    ASSERT_EQ(written.size(), writtenBefore + kDelayBlocks + 1);
    EXPECT_EQ(written[writtenBefore], SilentPcmBlock());
    EXPECT_NE(written.back(), SilentPcmBlock());

    a.StopMedia();
    b.StopMedia();
}

}  // namespace
}  // namespace vorma::audio
