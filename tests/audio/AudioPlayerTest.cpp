#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "audio/AudioPlayer.h"
#include "audio/GsmDecoder.h"
#include "audio/GsmEncoder.h"
#include "tests/audio/AudioTestSignals.h"
#include "tests/audio/FakeSoundLayer.h"

namespace vorma::audio {
namespace {

using testing::FakeSoundLayer;
using testing::Tone;
using S = AudioStatus;

constexpr PcmBlock kSilence = SilentPcmBlock();

// Compressed tone blocks as a partner would send them.
std::vector<GsmBlock> ToneBlocks(std::size_t count) {
    // One encoder codes the whole run, because GSM coding carries state from block to block. The
    // start offset given to Tone moves on by one block each time.
    GsmEncoder encoder;
    std::vector<GsmBlock> blocks(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto pcm = Tone(440, 90, i * kPcmBlockBytes);
        encoder.EncodePcm(pcm.data(), pcm.size(), blocks[i]);
    }
    return blocks;
}

class AudioPlayerTest : public ::testing::Test {
  protected:
    void OpenAndStart() {
        ASSERT_EQ(player.OpenPlayer(0), S::AudioOk);
        ASSERT_EQ(player.StartPlayer(), S::AudioOk);
    }
    // What the media flow does with every received block.
    AudioStatus Receive(const GsmBlock& block, unsigned delay) {
        return player.PlayReceivedBlock(block.data(), block.size(), delay);
    }
    // Playing and noticing are two steps: Outstanding falls when the notices are delivered, not
    // when the device has finished the blocks.
    void PlayOut(std::size_t count) {
        EXPECT_EQ(layer.output()->Play(count), count);
        layer.output()->DeliverNotices();
    }

    // The player is built from the layer, so the layer must be declared first; it is then also
    // destroyed after the player.
    FakeSoundLayer layer;
    AudioPlayer player{layer};
    std::vector<GsmBlock> blocks = ToneBlocks(8);
};

TEST_F(AudioPlayerTest, StateRulesAndCodes) {
    const GsmBlock& b = blocks[0];
    EXPECT_EQ(player.StartPlayer(), S::AudioNotOpen);
    EXPECT_EQ(player.PrefillPlayer(4), S::AudioNotOpen);
    EXPECT_EQ(player.PlayBlock(b.data(), b.size()), S::AudioNotOpen);
    EXPECT_EQ(player.StopPlayer(), S::AudioNotOpen);
    EXPECT_EQ(player.ClosePlayer(), S::AudioNotOpen);

    EXPECT_EQ(player.OpenPlayer(0), S::AudioOk);
    EXPECT_EQ(player.OpenPlayer(0), S::AudioAlreadyOpen);
    EXPECT_EQ(layer.outputOpens, 1);
    EXPECT_EQ(player.PlayBlock(b.data(), b.size()), S::AudioNotPlaying);
    EXPECT_EQ(player.PrefillPlayer(4), S::AudioNotPlaying);
    EXPECT_EQ(player.StopPlayer(), S::AudioNotPlaying);
    // Being open is not enough: the refused block and prefill have left nothing on the device.
    EXPECT_TRUE(layer.output()->written().empty());

    EXPECT_EQ(player.StartPlayer(), S::AudioOk);
    EXPECT_EQ(player.StartPlayer(), S::AudioPlaying);
    // Closing a running player is refused and leaves it running; it must be stopped first.
    EXPECT_EQ(player.ClosePlayer(), S::AudioPlaying);
    EXPECT_TRUE(player.IsRunning());
    EXPECT_EQ(player.PlayBlock(b.data(), b.size()), S::AudioOk);

    EXPECT_EQ(player.StopPlayer(), S::AudioOk);
    EXPECT_EQ(player.StopPlayer(), S::AudioNotPlaying);
    EXPECT_EQ(player.ClosePlayer(), S::AudioOk);
    EXPECT_EQ(layer.output(), nullptr);
    EXPECT_EQ(player.ClosePlayer(), S::AudioNotOpen);
}

TEST_F(AudioPlayerTest, DeviceThatWillNotOpen) {
    layer.outputBusy = true;
    EXPECT_EQ(player.OpenPlayer(0), S::AudioDeviceFailed);
    EXPECT_FALSE(player.IsOpen());
    layer.outputBusy = false;
    layer.outputNames = {"Speakers"};
    // Device numbers count from 1 in the list of names: with one name, 2 is past the end and 1
    // opens the layer's device 0.
    EXPECT_EQ(player.OpenPlayer(2), S::AudioDeviceFailed);
    EXPECT_EQ(player.OpenPlayer(1), S::AudioOk);
    EXPECT_EQ(layer.output()->device(), 0);
}

// An empty queue gets the delay first: 4 silent blocks and the block itself make 5. The second
// block finds 5 outstanding and adds just itself, giving 6.
TEST_F(AudioPlayerTest, FirstBlockWaitsBehindTheDelay) {
    OpenAndStart();
    EXPECT_EQ(Receive(blocks[0], 4), S::AudioOk);
    EXPECT_EQ(player.Outstanding(), 5);
    // The next block arrives before the device is done: no more silence.
    EXPECT_EQ(Receive(blocks[1], 4), S::AudioOk);
    EXPECT_EQ(player.Outstanding(), 6);

    const auto& written = layer.output()->written();
    ASSERT_EQ(written.size(), 6u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(written[i], kSilence);
    EXPECT_NE(written[4], kSilence);
    EXPECT_NE(written[5], kSilence);
}

// A direct prefill of 0 is an error, but a received block with delay 0 is accepted and written
// with no silence before it.
TEST_F(AudioPlayerTest, NoDelay) {
    OpenAndStart();
    EXPECT_EQ(player.PrefillPlayer(0), S::AudioBadLength);
    EXPECT_TRUE(layer.output()->written().empty());
    EXPECT_EQ(player.Outstanding(), 0);
    EXPECT_EQ(Receive(blocks[0], 0), S::AudioOk);
    EXPECT_EQ(player.Outstanding(), 1);
    EXPECT_NE(layer.output()->written()[0], kSilence);
}

TEST_F(AudioPlayerTest, DelayIsCappedAtTheLongestOffered) {
    OpenAndStart();
    EXPECT_EQ(player.PrefillPlayer(25), S::AudioOk);
    EXPECT_EQ(player.Outstanding(), 25);
    // The queue is emptied so that the 25 counted after the next prefill come from that call
    // alone.
    PlayOut(25);
    // A stored value far beyond the dialog's range must not queue megabytes of silence.
    EXPECT_EQ(player.PrefillPlayer(4000000000u), S::AudioOk);
    EXPECT_EQ(player.Outstanding(), 25);
}

TEST_F(AudioPlayerTest, BlockLengths) {
    OpenAndStart();
    std::vector<std::uint8_t> payload(blocks[0].begin(), blocks[0].end());
    EXPECT_EQ(player.PlayBlock(payload.data(), 64), S::AudioBadLength);
    EXPECT_EQ(player.PlayBlock(payload.data(), 0), S::AudioBadLength);
    EXPECT_EQ(player.PlayBlock(nullptr, 65), S::AudioBadLength);
    EXPECT_TRUE(layer.output()->written().empty());
    EXPECT_EQ(player.Outstanding(), 0);

    // Bytes past the 65th are ignored.
    payload.resize(70, 0xAB);
    EXPECT_EQ(player.PlayBlock(payload.data(), payload.size()), S::AudioOk);
    // A fresh decoder gives the same block, so the refused calls have not moved the player's
    // decoder state either.
    GsmDecoder reference;
    PcmBlock expected;
    ASSERT_TRUE(reference.DecodePcm(blocks[0].data(), expected));
    ASSERT_EQ(layer.output()->written().size(), 1u);
    EXPECT_EQ(layer.output()->written()[0], expected);
}

TEST_F(AudioPlayerTest, PlaysTheCallsGsmStream) {
    OpenAndStart();
    GsmDecoder reference;
    std::vector<PcmBlock> expected;
    for (const GsmBlock& block : blocks) {
        ASSERT_EQ(player.PlayBlock(block.data(), block.size()), S::AudioOk);
        expected.emplace_back();
        // The reference has to decode the same blocks in the same order, since a result also
        // depends on the blocks before it.
        ASSERT_TRUE(reference.DecodePcm(block.data(), expected.back()));
    }
    EXPECT_EQ(layer.output()->written(), expected);
    // The decoded tone is a tone: far from silence, but within what the coder can keep.
    int peak = 0;
    for (std::uint8_t s : expected[4]) peak = std::max(peak, std::abs(s - 128));
    EXPECT_GT(peak, 60);
}

// The count runs 5, 6, 1, 2, 0 and then 3, because silence is added again when a block finds the
// queue empty. By then 7 blocks have been written, so the 2 new silent ones are written[7] and
// written[8], and the block itself is written[9].
TEST_F(AudioPlayerTest, DelayIsRebuiltAfterTheQueueDrains) {
    OpenAndStart();
    Receive(blocks[0], 4);
    Receive(blocks[1], 4);
    PlayOut(5);
    // One block still outstanding: a new block just joins the queue.
    EXPECT_EQ(player.Outstanding(), 1);
    Receive(blocks[2], 4);
    EXPECT_EQ(player.Outstanding(), 2);
    PlayOut(2);
    EXPECT_EQ(player.Outstanding(), 0);
    // The delay is read at every prefill.
    Receive(blocks[3], 2);
    EXPECT_EQ(player.Outstanding(), 3);
    const auto& written = layer.output()->written();
    ASSERT_EQ(written.size(), 10u);
    EXPECT_EQ(written[7], kSilence);
    EXPECT_EQ(written[8], kSilence);
    EXPECT_NE(written[9], kSilence);
    // Played in order, nothing dropped.
    PlayOut(3);
    EXPECT_EQ(layer.output()->played(), written);
}

// Stopping resets the device, which drops the 5 queued blocks unplayed, but the count stays at 5
// until their notices are handled.
TEST_F(AudioPlayerTest, StopSilencesAtOnceAndTheNoticesFreeEveryBlock) {
    OpenAndStart();
    for (int i = 0; i < 5; ++i) player.PlayBlock(blocks[i].data(), blocks[i].size());
    ASSERT_EQ(player.Outstanding(), 5);
    EXPECT_EQ(player.StopPlayer(), S::AudioOk);
    EXPECT_EQ(layer.output()->resets(), 1u);
    EXPECT_EQ(layer.output()->queuedBlocks(), 0u);
    EXPECT_TRUE(layer.output()->played().empty());
    // The notices come later, and are handled although the player has stopped.
    EXPECT_EQ(player.Outstanding(), 5);
    EXPECT_EQ(layer.output()->pendingNotices(), 5u);
    layer.output()->DeliverNotices();
    EXPECT_EQ(player.Outstanding(), 0);
    EXPECT_EQ(player.ClosePlayer(), S::AudioOk);
}

// The reopened player must count from 0. If the 5 lost notices still counted, the first block
// would seem to join a queue and would go out without its 4 silent blocks.
TEST_F(AudioPlayerTest, ANewCallStartsWithNothingOutstanding) {
    OpenAndStart();
    Receive(blocks[0], 4);
    player.StopPlayer();
    // Closed before the device's notices came: they die with it.
    player.ClosePlayer();
    OpenAndStart();
    EXPECT_EQ(player.Outstanding(), 0);
    Receive(blocks[0], 4);
    EXPECT_EQ(player.Outstanding(), 5);
}

// The first call adds 5 blocks and each later one adds 1, so kMaxOutstanding - 4 calls fill the
// queue exactly. The next block is refused with AudioNoMemory and is not written.
TEST_F(AudioPlayerTest, AFloodOfBlocksIsRefusedBeyondThirtySeconds) {
    OpenAndStart();
    // The delay's four silent blocks count too.
    for (int i = 0; i < AudioPlayer::kMaxOutstanding - 4; ++i) {
        ASSERT_EQ(Receive(blocks[i % blocks.size()], 4), S::AudioOk);
    }
    EXPECT_EQ(Receive(blocks[0], 4), S::AudioNoMemory);
    EXPECT_EQ(player.Outstanding(), AudioPlayer::kMaxOutstanding);
    EXPECT_EQ(layer.output()->written().size(), std::size_t{AudioPlayer::kMaxOutstanding});
    // Once some of it has played, blocks are taken again.
    PlayOut(1);
    EXPECT_EQ(Receive(blocks[0], 4), S::AudioOk);
}

TEST_F(AudioPlayerTest, AnyBytesFromTheNetworkDecodeSafely) {
    OpenAndStart();
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(9);
    std::vector<std::uint8_t> payload(65);
    for (int i = 0; i < 500; ++i) {
        for (auto& byte : payload) byte = static_cast<std::uint8_t>(random());
        ASSERT_EQ(player.PlayBlock(payload.data(), payload.size()), S::AudioOk);
    }
    // Nothing is played out in between, so all 500 blocks also have to fit under kMaxOutstanding.
    EXPECT_EQ(player.Outstanding(), 500);
}

}  // namespace
}  // namespace vorma::audio

namespace vorma::audio {
namespace {

using testing::FakeSoundLayer;
using S = AudioStatus;

GsmBlock SilentGsmBlock() {
    GsmEncoder encoder;
    GsmBlock block;
    const PcmBlock silence = SilentPcmBlock();
    encoder.EncodePcm(silence.data(), silence.size(), block);
    return block;
}

// With "KeepDelayShort", a queue grown beyond the delay and 200 ms loses its silent
// blocks until it is back within the delay; sound is never dropped, and without the
// setting nothing is.
TEST(AudioPlayerKeepShortTest, SilenceIsDroppedOnlyWhileTheQueueIsTooLong) {
    struct Case {
        bool keepShort;
        std::size_t droppedWhileLong;
    };
    // The first silent block after sound still carries the decoder's ringing, so it
    // counts as sound: 5 of the 6 silent blocks go.
    for (const Case c : {Case{false, 0}, Case{true, 5}}) {
        SCOPED_TRACE(c.keepShort);
        FakeSoundLayer layer;
        AudioPlayer player(layer);
        ASSERT_EQ(player.OpenPlayer(0), S::AudioOk);
        ASSERT_EQ(player.StartPlayer(), S::AudioOk);
        const GsmBlock silence = SilentGsmBlock();
        const std::vector<GsmBlock> tone = ToneBlocks(6);
        auto receive = [&](const GsmBlock& block) {
            EXPECT_EQ(player.PlayReceivedBlock(block.data(), block.size(), 4, c.keepShort),
                      S::AudioOk);
        };
        // A burst: 4 silent blocks of delay, then 6 of sound: 10 queued, more than 4 + 5.
        for (const GsmBlock& block : tone) receive(block);
        EXPECT_EQ(player.Outstanding(), 10);
        // Sound still goes in; silence is dropped while the queue is too long.
        receive(tone[0]);
        for (int i = 0; i < 6; ++i) receive(silence);
        EXPECT_EQ(player.DroppedBlocks(), c.droppedWhileLong);
        EXPECT_EQ(player.Outstanding(), c.keepShort ? 12 : 17);
        // Played down to the delay, silence is queued again.
        layer.output()->Play(static_cast<std::size_t>(player.Outstanding() - 4));
        layer.output()->DeliverNotices();
        receive(silence);
        EXPECT_EQ(player.DroppedBlocks(), c.droppedWhileLong);
        EXPECT_EQ(player.Outstanding(), 5);
    }
}

// The played observer: every block as it is played, the delay's silence
// included, and none of those a stop drops unplayed.
TEST(AudioPlayerObserverTest, SeesWhatIsPlayedAndNothingElse) {
    FakeSoundLayer layer;
    AudioPlayer player(layer);
    std::vector<PcmBlock> seen;
    player.SetPlayedObserver([&](const PcmBlock& samples) { seen.push_back(samples); });
    ASSERT_EQ(player.OpenPlayer(0), S::AudioOk);
    ASSERT_EQ(player.StartPlayer(), S::AudioOk);
    const std::vector<GsmBlock> tone = ToneBlocks(3);
    for (const GsmBlock& block : tone) player.PlayReceivedBlock(block.data(), block.size(), 2);
    layer.output()->Play(3);
    layer.output()->DeliverNotices();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], SilentPcmBlock());
    EXPECT_EQ(seen[2], layer.output()->played()[2]);
    player.StopPlayer();
    layer.output()->DeliverNotices();
    EXPECT_EQ(seen.size(), 3u);
}

// A remembered output: used while it is there; gone at the start or during the call, the
// default output takes its place, and the handler tells of it once; the default output
// failing is a failure, not a fall-back.
TEST(AudioPlayerDeviceTest, TheRememberedOutputAndItsFallBack) {
    FakeSoundLayer layer;
    layer.outputNames = {"Speakers", "Headset"};
    layer.outputIds = {"speakers", "headset"};
    AudioPlayer player(layer);
    int fallBacks = 0, failures = 0;
    player.SetFallBackHandler([&] { ++fallBacks; });
    player.SetFailureHandler([&] { ++failures; });

    ASSERT_EQ(player.OpenPlayer(0, "gone"), S::AudioOk);
    EXPECT_TRUE(player.FellBack());
    EXPECT_EQ(layer.output()->device(), kDefaultSoundDevice);
    player.ClosePlayer();

    ASSERT_EQ(player.OpenPlayer(0, "headset"), S::AudioOk);
    EXPECT_FALSE(player.FellBack());
    EXPECT_EQ(layer.output()->device(), 1);
    ASSERT_EQ(player.StartPlayer(), S::AudioOk);
    const std::vector<GsmBlock> tone = ToneBlocks(2);
    player.PlayReceivedBlock(tone[0].data(), tone[0].size(), 4);
    EXPECT_EQ(player.Outstanding(), 5);

    layer.output()->Fail();
    EXPECT_EQ(fallBacks, 1);
    EXPECT_TRUE(player.FellBack());
    EXPECT_EQ(layer.output()->device(), kDefaultSoundDevice);
    // What the lost device held is gone; the next block builds the delay anew.
    EXPECT_EQ(player.Outstanding(), 0);
    EXPECT_EQ(player.PlayReceivedBlock(tone[1].data(), tone[1].size(), 4), S::AudioOk);
    EXPECT_EQ(layer.output()->queuedBlocks(), 5u);

    layer.output()->Fail();
    EXPECT_EQ(fallBacks, 1);
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(player.DeviceFailed());
    EXPECT_EQ(player.PlayReceivedBlock(tone[1].data(), tone[1].size(), 4), S::AudioDeviceFailed);
}

}  // namespace
}  // namespace vorma::audio
