// Echo cancellation on a real loop through the sound server (tools/with-sound-server.sh):
// the partner's tone is played into "Null Output", whose sound the recorder hears again
// through its monitor, as a microphone hears a loudspeaker. With the canceller the
// partner's sound in what is sent falls by at least 15 dB once it has had 2 s to learn
// the loop, while the user's own voice (a second stream into the same output, which the
// canceller is not told of) still goes out, also while both talk.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "audio/AudioPlayer.h"
#include "audio/AudioRecorder.h"
#include "audio/EchoCanceller.h"
#include "audio/GsmDecoder.h"
#include "audio/GsmEncoder.h"
#include "audio/PulseSoundLayer.h"
#include "tests/audio/AudioTestSignals.h"
#include "tests/audio/SoundServerWait.h"

namespace vorma::audio {
namespace {

constexpr double kFarTone = 700.0;

constexpr double kNearTone = 300.0;

// A voice-like sound of the user: a low tone that swells and fades three times a second.
std::vector<GsmBlock> NearBlocks(std::size_t count) {
    GsmEncoder encoder;
    std::vector<GsmBlock> blocks(count);
    for (std::size_t b = 0; b < count; ++b) {
        PcmBlock pcm;
        for (std::size_t i = 0; i < pcm.size(); ++i) {
            const double t = static_cast<double>(b * kPcmBlockBytes + i) / 8000.0;
            const double swell = 0.5 + 0.5 * std::sin(2.0 * M_PI * 3.0 * t);
            pcm[i] = static_cast<std::uint8_t>(
                std::lround(128.0 + 40.0 * swell * std::sin(2.0 * M_PI * kNearTone * t)));
        }
        encoder.EncodePcm(pcm.data(), pcm.size(), blocks[b]);
    }
    return blocks;
}

// Keeps a player a few blocks ahead with the blocks that make() gives.
class Feeder {
  public:
    Feeder(AudioPlayer& player, std::function<GsmBlock(std::size_t)> make)
        : player_(player), make_(std::move(make)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            while (player_.Outstanding() < 4) {
                const GsmBlock block = make_(next_++);
                player_.PlayReceivedBlock(block.data(), block.size(), 2);
            }
        });
        timer_.start(10);
    }

  private:
    AudioPlayer& player_;
    std::function<GsmBlock(std::size_t)> make_;
    std::size_t next_ = 0;
    QTimer timer_;
};

struct Sent {
    std::vector<std::uint8_t> samples;
    std::size_t nearFrom = 0;  // where the user's sound starts
};

// What the partner says: the n-th block of 320 samples.
using FarSound = std::function<std::vector<std::uint8_t>(std::size_t n)>;

std::vector<std::uint8_t> FarTone(std::size_t n) {
    return testing::Tone(kFarTone, 50.0, n * kPcmBlockBytes);
}

std::vector<std::uint8_t> FarNoise(std::size_t n) {
    return testing::SwellingNoise(n, 45.0);
}

// The partner's sound for farMs, then the user's sound for nearMs, with the partner
// going on (overlap) or silent; returns what was sent, decoded.
Sent RunLoop(SoundLayer& layer, EchoCanceller* canceller, const FarSound& far, int farMs,
             int nearMs, bool overlap) {
    AudioPlayer player(layer), user(layer);
    GsmDecoder decoder;
    Sent sent;
    AudioRecorder recorder(layer, [&](const std::uint8_t* data, std::size_t length) {
        PcmBlock pcm;
        if (length == kGsmBlockBytes && decoder.DecodePcm(data, pcm))
            sent.samples.insert(sent.samples.end(), pcm.begin(), pcm.end());
    });
    if (canceller != nullptr) {
        recorder.SetEchoCanceller(canceller);
        player.SetPlayingObserver([canceller](const PcmBlock& samples) {
            canceller->Far(samples.data(), samples.size());
        });
    }
    EXPECT_EQ(player.OpenPlayer(0), AudioStatus::AudioOk);
    EXPECT_EQ(player.StartPlayer(), AudioStatus::AudioOk);
    EXPECT_EQ(recorder.OpenRecorder(0, qEnvironmentVariable("VORMA_SOUND_MONITOR").toStdString()),
              AudioStatus::AudioOk);
    EXPECT_FALSE(recorder.FellBack());
    EXPECT_EQ(recorder.StartRecorder(1, false), AudioStatus::AudioOk);
    GsmEncoder encoder;
    auto partner = std::make_unique<Feeder>(player, [&](std::size_t n) {
        const std::vector<std::uint8_t> pcm = far(n);
        GsmBlock block;
        encoder.EncodePcm(pcm.data(), pcm.size(), block);
        return block;
    });
    // The null sink stalls for a while when a stream with a short buffer joins it; the
    // loop counts from the first sound that comes back.
    EXPECT_TRUE(WaitFor([&] { return !sent.samples.empty(); }, 10000));
    WaitFor([] { return false; }, farMs);
    if (!overlap) partner.reset();
    if (nearMs > 0) {
        EXPECT_EQ(user.OpenPlayer(0), AudioStatus::AudioOk);
        EXPECT_EQ(user.StartPlayer(), AudioStatus::AudioOk);
        WaitFor([] { return false; }, 300);
        sent.nearFrom = sent.samples.size();
        const std::vector<GsmBlock> voice = NearBlocks(static_cast<std::size_t>(nearMs) / 40);
        Feeder feeder(user, [&](std::size_t n) { return voice[n % voice.size()]; });
        WaitFor([] { return false; }, nearMs);
    }
    partner.reset();
    recorder.StopRecorder();
    recorder.CloseRecorder();
    player.StopPlayer();
    player.ClosePlayer();
    if (user.IsOpen()) {
        user.StopPlayer();
        user.ClosePlayer();
    }
    return sent;
}

// The tone's level over the last windowMs before end of what was sent.
double LevelBefore(const std::vector<std::uint8_t>& sent, std::size_t end, int windowMs,
                   double frequency) {
    const std::size_t n = static_cast<std::size_t>(windowMs) * 8;
    if (end < n || end > sent.size()) return -1;
    return testing::ToneLevel(sent.data() + end - n, n, frequency);
}

// The energy per sample over the last windowMs of what was sent.
double PowerAtEnd(const std::vector<std::uint8_t>& sent, int windowMs) {
    const std::size_t n = std::min(sent.size(), static_cast<std::size_t>(windowMs) * 8);
    return testing::Power(sent.data() + sent.size() - n, n);
}

class EchoLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VORMA_SOUND_MONITOR"))
            << "run under tools/with-sound-server.sh";
        ASSERT_TRUE(WaitForSoundDevices(layer_, 10000));
        ASSERT_TRUE(canceller_.IsValid());
    }

    PulseSoundLayer layer_;
    EchoCanceller canceller_;
};

// The tone falls in what is sent once the canceller has had 2 s to learn the loop, and
// stays down while the user talks over it; the user's sound is not taken out with it.
TEST_F(EchoLoopTest, TheCancellerTakesThePartnersToneOutWhileTheUserTalksOverIt) {
    const Sent plain = RunLoop(layer_, nullptr, FarTone, 1500, 1200, false);
    const double echo = LevelBefore(plain.samples, plain.nearFrom - 2400, 500, kFarTone);
    ASSERT_GT(echo, 20.0) << "the loop does not bring the tone back";
    const double voice = LevelBefore(plain.samples, plain.samples.size(), 800, kNearTone);
    ASSERT_GT(voice, 5.0) << "the loop does not bring the user's sound back";

    const Sent cleaned = RunLoop(layer_, &canceller_, FarTone, 4000, 1200, true);
    const double residual = LevelBefore(cleaned.samples, cleaned.nearFrom, 1000, kFarTone);
    ASSERT_GE(residual, 0.0);
    EXPECT_GE(20.0 * std::log10(echo / std::max(residual, 1e-3)), 15.0)
        << "echo " << echo << ", left " << residual;
    const double over = LevelBefore(cleaned.samples, cleaned.samples.size(), 800, kFarTone);
    EXPECT_GE(20.0 * std::log10(echo / std::max(over, 1e-3)), 15.0)
        << "while the user talks: echo " << echo << ", left " << over;
    const double voiceLeft = LevelBefore(cleaned.samples, cleaned.samples.size(), 800, kNearTone);
    EXPECT_GT(voiceLeft, voice / 2)
        << "the user's sound fell from " << voice << " to " << voiceLeft;
}

// A sound across the band, as speech is, is learnt too: played sound and recording have
// to be matched in time for it, where a steady tone forgives being matched late.
TEST_F(EchoLoopTest, TheCancellerTakesOutThePartnersSoundAcrossTheBand) {
    const Sent plain = RunLoop(layer_, nullptr, FarNoise, 1500, 0, true);
    const double echo = PowerAtEnd(plain.samples, 1000);
    ASSERT_GT(echo, 100.0) << "the loop does not bring the partner's sound back";
    const Sent cleaned = RunLoop(layer_, &canceller_, FarNoise, 4000, 0, true);
    const double left = PowerAtEnd(cleaned.samples, 1000);
    EXPECT_GE(10.0 * std::log10(echo / std::max(left, 1e-3)), 15.0)
        << "echo " << echo << ", left " << left;
}

}  // namespace
}  // namespace vorma::audio
