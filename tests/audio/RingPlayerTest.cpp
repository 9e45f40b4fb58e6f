/*
 * Checks the two halves of ringing: turning a wave file into 8 kHz mono samples, and looping such
 * samples on an output without a gap. The first test feeds WaveTo8kHz files built in memory by
 * Wave, good ones and ones it must refuse with an empty result. The second drives a RingPlayer by
 * hand through the fake sound layer, playing blocks and delivering notices, then compares what was
 * written with the ring.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/RingPlayer.h"
#include "tests/audio/FakeSoundLayer.h"

namespace vorma::audio {
namespace {

// A wave file with the given format fields and data bytes.
std::vector<std::uint8_t> Wave(std::uint16_t format, std::uint16_t channels, std::uint32_t rate,
                               std::uint16_t bits, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> w;
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) w.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) w.push_back(static_cast<std::uint8_t>(t[i]));
    };
    tag("RIFF");
    // The 36 bytes are "WAVE" (4), the format chunk (8 + 16) and the data chunk's header (8).
    put(36 + static_cast<std::uint32_t>(data.size()), 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(format, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * bits / 8, 4);
    put(channels * bits / 8, 2);
    put(bits, 2);
    tag("data");
    put(static_cast<std::uint32_t>(data.size()), 4);
    w.insert(w.end(), data.begin(), data.end());
    return w;
}

TEST(RingPlayerTest, WaveFilesBecomeEightKilohertzMono) {
    // 16 kHz 8-bit mono: every other sample.
    std::vector<std::uint8_t> ramp(1600);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i);
    const auto w = Wave(1, 1, 16000, 8, ramp);
    const std::vector<std::uint8_t> out = WaveTo8kHz(w.data(), w.size());
    ASSERT_EQ(out.size(), 800u);
    // At half the rate, output sample 10 is input sample 20, and the ramp's values equal their
    // positions.
    EXPECT_EQ(out[10], 20);
    // 16-bit stereo: the channels mixed.
    const auto stereo = Wave(1, 2, 8000, 16, {0x00, 0x40, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00});
    // The first frame is 0x4000 and 0, mean 8192, which is 32 steps of 256 above the middle: 160.
    // The second has 0xC000, or -16384, and so gives 128 - 32 = 96.
    EXPECT_EQ(WaveTo8kHz(stereo.data(), stereo.size()), (std::vector<std::uint8_t>{160, 96}));

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    auto cut = w;
    // Byte 30 falls inside the format fields, which start at byte 20.
    cut.resize(30);
    const Case refused[] = {
        {"not PCM", Wave(3, 1, 8000, 8, ramp)},
        {"three channels", Wave(1, 3, 8000, 8, ramp)},
        {"24 bits", Wave(1, 1, 8000, 24, ramp)},
        {"a rate of 1 Hz", Wave(1, 1, 1, 8, ramp)},
        {"more than a minute", Wave(1, 1, 1000, 8, std::vector<std::uint8_t>(70000, 128))},
        {"cut in its header", cut},
        {"no file at all", {'R', 'I', 'F', 'F'}},
    };
    for (const Case& c : refused)
        EXPECT_TRUE(WaveTo8kHz(c.bytes.data(), c.bytes.size()).empty()) << c.what;
}

TEST(RingPlayerTest, RingsWithoutAGapUntilStopped) {
    testing::FakeSoundLayer layer;
    // 500 is no multiple of the 320-sample block, so the second block, samples 320 to 639, has to
    // run across the ring's end and go on from its start.
    std::vector<std::uint8_t> ring(500);
    for (std::size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<std::uint8_t>(i % 200);
    RingPlayer player(ring);
    ASSERT_TRUE(player.Start(layer, "", 0));
    ASSERT_NE(layer.output(), nullptr);
    EXPECT_EQ(layer.output()->queuedBlocks(), std::size_t(RingPlayer::kAheadBlocks));
    layer.output()->Play(10);
    layer.output()->DeliverNotices();
    EXPECT_EQ(layer.output()->queuedBlocks(), std::size_t(RingPlayer::kAheadBlocks));
    // The ring's samples follow each other around the loop.
    const auto& written = layer.output()->written();
    // Copied before Stop, after which the layer has no output for the reference to point into.
    std::vector<std::uint8_t> all;
    for (const PcmBlock& block : written) all.insert(all.end(), block.begin(), block.end());
    for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], ring[i % ring.size()]) << i;
    player.Stop();
    EXPECT_EQ(layer.output(), nullptr);
    EXPECT_FALSE(player.Ringing());
    // Without any output it rings silently.
    layer.hasDefaultOutput = false;
    EXPECT_FALSE(player.Start(layer, "", 0));
}

}  // namespace
}  // namespace vorma::audio
