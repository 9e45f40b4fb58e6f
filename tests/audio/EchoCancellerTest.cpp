// The echo canceller against a simulated room, without a sound server: the played
// sound comes back in the recording 10 ms and 25 ms later, and the notices of what is
// played arrive late by varying amounts, as the sound server's thread and the event loop
// deliver them. What is sent must lose the echo and keep the user's voice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "audio/AudioTypes.h"
#include "audio/EchoCanceller.h"
#include "tests/audio/AudioTestSignals.h"

namespace vorma::audio {
namespace {

constexpr std::size_t kBlock = kPcmBlockBytes;  // 40 ms
constexpr double kVoiceTone = 300.0;

struct Room {
    std::size_t maxLateness;  // how late a played block is told, in samples
    bool userTalks;
};

struct Result {
    double echo = 0, left = 0;         // energy per sample over the last second
    double voiceIn = 0, voiceOut = 0;  // the user's tone, as recorded and as sent
};

Result Simulate(const Room& room) {
    const std::size_t blocks = 150;  // 6 s
    std::minstd_rand random(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<double> played(blocks * kBlock);
    for (std::size_t n = 0; n < played.size(); ++n) {
        const double swell = 0.6 + 0.4 * std::sin(2.0 * M_PI * 2.0 * static_cast<double>(n) / 8000);
        played[n] = 40.0 * swell * noise(random);
    }
    std::vector<std::uint8_t> far(played.size()), recorded(played.size());
    std::vector<double> echo(played.size(), 0.0);
    for (std::size_t n = 0; n < played.size(); ++n) {
        far[n] = static_cast<std::uint8_t>(std::lround(128.0 + played[n]));
        if (n >= 80) echo[n] += 0.6 * played[n - 80];
        if (n >= 200) echo[n] += 0.25 * played[n - 200];
        const double t = static_cast<double>(n) / 8000.0;
        const double voice = room.userTalks ? 20.0 * std::sin(2.0 * M_PI * kVoiceTone * t) : 0.0;
        recorded[n] =
            static_cast<std::uint8_t>(std::clamp(std::lround(128.0 + echo[n] + voice), 0L, 255L));
    }

    // Block k begins to be heard at 320 k and is told up to maxLateness later; recorded
    // block m is delivered 5 ms after its last sample.
    struct Event {
        std::size_t time;
        bool isFar;
        std::size_t block;
    };
    std::vector<Event> events;
    std::uniform_int_distribution<std::size_t> lateness(0, room.maxLateness);
    for (std::size_t k = 0; k < blocks; ++k) {
        events.push_back({k * kBlock + lateness(random), true, k});
        events.push_back({(k + 1) * kBlock + 40, false, k});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.time < b.time; });
    // Notices come in the order the blocks were played.
    std::size_t nextFar = 0;
    for (Event& e : events)
        if (e.isFar) e.block = nextFar++;

    EchoCanceller::Stages echoOnly;
    echoOnly.noise = echoOnly.gain = echoOnly.highPass = false;
    EchoCanceller canceller(echoOnly);
    EXPECT_TRUE(canceller.IsValid());
    std::vector<std::uint8_t> sent = recorded;
    for (const Event& e : events) {
        if (e.isFar)
            canceller.Far(far.data() + e.block * kBlock, kBlock);
        else
            canceller.Near(sent.data() + e.block * kBlock, kBlock);
    }

    Result r;
    const std::size_t from = sent.size() - 8000;
    for (std::size_t n = from; n < sent.size(); ++n) r.echo += echo[n] * echo[n];
    r.echo /= 8000;
    r.left = testing::Power(sent.data() + from, 8000);
    r.voiceIn = testing::ToneLevel(recorded.data() + from, 8000, kVoiceTone);
    r.voiceOut = testing::ToneLevel(sent.data() + from, 8000, kVoiceTone);
    return r;
}

// Up to 40 ms late, the played sound is still told before the recording of its echo
// comes.
TEST(EchoCancellerTest, TakesTheEchoOutWhenThePlayedSoundIsToldLate) {
    const Room rooms[] = {
        {0, false},    // told as it begins
        {160, false},  // up to 20 ms late
        {320, false},  // up to 40 ms late
    };
    for (const Room& room : rooms) {
        const Result r = Simulate(room);
        EXPECT_GE(10.0 * std::log10(r.echo / std::max(r.left, 1e-3)), 20.0)
            << "told up to " << room.maxLateness << " samples late: echo " << r.echo << ", left "
            << r.left;
    }
}

TEST(EchoCancellerTest, TheUsersVoicePassesWhileThePartnerTalks) {
    const Result r = Simulate({160, true});
    EXPECT_GT(r.voiceOut, r.voiceIn * 0.8)
        << "the voice fell from " << r.voiceIn << " to " << r.voiceOut;
    // ToneLevel is an RMS: the voice's energy per sample is its square.
    const double echoLeft = r.left - r.voiceOut * r.voiceOut;
    EXPECT_GE(10.0 * std::log10(r.echo / std::max(echoLeft, 1e-3)), 15.0)
        << "echo " << r.echo << ", left " << r.left;
}

}  // namespace
}  // namespace vorma::audio
