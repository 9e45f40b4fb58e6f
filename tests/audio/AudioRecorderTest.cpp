/*
 * Drives an AudioRecorder by hand through a fake sound layer and checks what reaches its sink. A
 * test opens and starts the recorder, fills the device's buffers with Record, then calls
 * DeliverNotices; only then does the recorder judge a block against the silence gate, code it to
 * GSM and hand it on. The fixture's sink collects the coded blocks in one list, which the tests
 * count or compare with a reference encoder. The rest covers state codes, the one-block hangover
 * after sound, buffer return, and a device lost during a call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "audio/AudioRecorder.h"
#include "audio/GsmEncoder.h"
#include "tests/audio/AudioTestSignals.h"
#include "tests/audio/FakeSoundLayer.h"

namespace vorma::audio {
namespace {

using testing::Alternating;
using testing::Constant;
using testing::FakeSoundLayer;
using testing::Tone;
using Block = std::vector<std::uint8_t>;
using S = AudioStatus;

class AudioRecorderTest : public ::testing::Test {
  protected:
    AudioRecorderTest()
        : recorder(layer, [this](const std::uint8_t* data, std::size_t length) {
              // Copied, so that a test can still compare the bytes after the sink has returned.
              sent.emplace_back(data, data + length);
          }) {}

    // A failed ASSERT here leaves only this helper, not the test that called it. The recorder must
    // be closed on entry, since a second open is refused.
    void OpenAndStart(std::uint8_t sensitivity, bool gate) {
        ASSERT_EQ(recorder.OpenRecorder(0), S::AudioOk);
        ASSERT_EQ(recorder.StartRecorder(sensitivity, gate), S::AudioOk);
    }

    // Records one buffer and lets the recorder handle it; true when a block went out.
    bool RecordAndHandle(const Block& samples) {
        // Whether a block went out is read from the growth of the sink's list. The notice's result
        // cannot tell: it is 1 for every buffer a running recorder handles, held back or sent.
        const std::size_t before = sent.size();
        EXPECT_TRUE(layer.input()->Record(samples));
        layer.input()->DeliverNotices();
        EXPECT_EQ(layer.input()->results().back(), 1);
        // Sent or not, the buffer goes back on the device.
        EXPECT_EQ(layer.input()->queuedBuffers(), AudioRecorder::kBufferCount);
        return sent.size() > before;
    }

    // Order matters: the recorder holds on to the layer and its sink writes to the list, so it is
    // declared last, built after both and destroyed before them.
    FakeSoundLayer layer;
    std::vector<Block> sent;
    AudioRecorder recorder;
};

// Takes the recorder through closed, open and recording, and tries the calls that do not fit each
// state. A refused call changes nothing: the device is opened once, and stays there after the
// refused close.
TEST_F(AudioRecorderTest, StateRulesAndCodes) {
    EXPECT_EQ(recorder.StartRecorder(1, true), S::AudioNotOpen);
    EXPECT_EQ(recorder.StopRecorder(), S::AudioNotOpen);
    EXPECT_EQ(recorder.CloseRecorder(), S::AudioNotOpen);

    EXPECT_EQ(recorder.OpenRecorder(0), S::AudioOk);
    // The buffers are queued by the open already, before recording starts.
    EXPECT_EQ(layer.input()->queuedBuffers(), 7u);
    EXPECT_EQ(recorder.OpenRecorder(0), S::AudioAlreadyOpen);
    EXPECT_EQ(layer.inputOpens, 1);
    EXPECT_EQ(recorder.StopRecorder(), S::AudioNotRecording);

    EXPECT_EQ(recorder.StartRecorder(1, true), S::AudioOk);
    EXPECT_TRUE(layer.input()->started());
    EXPECT_EQ(recorder.StartRecorder(1, true), S::AudioRecording);
    EXPECT_EQ(recorder.CloseRecorder(), S::AudioRecording);
    EXPECT_TRUE(recorder.IsRunning());
    ASSERT_NE(layer.input(), nullptr);
    EXPECT_TRUE(RecordAndHandle(Alternating(100, 160)));

    EXPECT_EQ(recorder.StopRecorder(), S::AudioOk);
    EXPECT_FALSE(layer.input()->started());
    EXPECT_EQ(recorder.StopRecorder(), S::AudioNotRecording);
    EXPECT_EQ(recorder.CloseRecorder(), S::AudioOk);
    EXPECT_EQ(layer.input(), nullptr);
    EXPECT_FALSE(recorder.IsOpen());
    EXPECT_EQ(recorder.CloseRecorder(), S::AudioNotOpen);

    // A second call opens afresh.
    EXPECT_EQ(recorder.OpenRecorder(0), S::AudioOk);
    EXPECT_EQ(recorder.StartRecorder(1, true), S::AudioOk);
}

TEST_F(AudioRecorderTest, DeviceThatWillNotOpen) {
    layer.inputBusy = true;
    EXPECT_EQ(recorder.OpenRecorder(0), S::AudioDeviceFailed);
    EXPECT_FALSE(recorder.IsOpen());
    EXPECT_EQ(recorder.StartRecorder(1, true), S::AudioNotOpen);

    // Device number 0 asks for the default input, n for entry n - 1 of the list. With two names, 3
    // would be index 2 and is refused, while 2 opens device 1.
    layer.inputBusy = false;
    layer.hasDefaultInput = false;
    EXPECT_EQ(recorder.OpenRecorder(0), S::AudioDeviceFailed);
    layer.inputNames = {"First", "Second"};
    EXPECT_EQ(recorder.OpenRecorder(3), S::AudioDeviceFailed);
    EXPECT_EQ(recorder.OpenRecorder(2), S::AudioOk);
    EXPECT_EQ(layer.input()->device(), 1);
}

TEST_F(AudioRecorderTest, SilentBlockIsHeldBackExceptRightAfterSound) {
    OpenAndStart(1, true);
    EXPECT_FALSE(RecordAndHandle(Constant(128)));
    EXPECT_FALSE(recorder.Hangover());

    EXPECT_TRUE(RecordAndHandle(Alternating(100, 160)));
    EXPECT_TRUE(recorder.Hangover());
    EXPECT_TRUE(RecordAndHandle(Constant(128)));  // the hangover block
    EXPECT_FALSE(recorder.Hangover());
    EXPECT_FALSE(RecordAndHandle(Constant(128)));

    // Every sound block renews the hangover; one silent block follows the last of them.
    EXPECT_TRUE(RecordAndHandle(Alternating(100, 160)));
    EXPECT_TRUE(RecordAndHandle(Alternating(100, 160)));
    EXPECT_TRUE(RecordAndHandle(Constant(128)));
    EXPECT_FALSE(RecordAndHandle(Constant(128)));
    // Sound, its hangover block, two of sound and one hangover block: 1 + 1 + 2 + 1 = 5. The three
    // other silent blocks never reached the sink.
    ASSERT_EQ(sent.size(), 5u);
    for (const Block& block : sent) EXPECT_EQ(block.size(), kGsmBlockBytes);
}

// Two sample values to alternate between, and for each sensitivity from 0 to 4, used as the index,
// whether such a block passes the gate.
struct GateCase {
    std::uint8_t low, high;
    bool passes[5];
};

class AudioRecorderGateTest : public AudioRecorderTest,
                              public ::testing::WithParamInterface<GateCase> {};

TEST_P(AudioRecorderGateTest, AlternationAtEverySensitivity) {
    const GateCase c = GetParam();
    for (std::uint8_t s = 0; s <= 4; ++s) {
        SCOPED_TRACE(static_cast<int>(s));
        // In the first round nothing is open and both calls are refused, so their codes are not
        // checked. Later rounds need them, because a sensitivity is only taken at a start.
        recorder.StopRecorder();
        recorder.CloseRecorder();
        OpenAndStart(s, true);
        // A silent block first, so that no hangover from the last round counts.
        RecordAndHandle(Constant(128));
        RecordAndHandle(Constant(128));
        EXPECT_EQ(RecordAndHandle(Alternating(c.low, c.high)), c.passes[s]);
    }
}

// A higher sensitivity value asks for larger steps: steps of 20 (120 to 140) pass at 0, 1 and 2
// but not at 3 and 4, steps of 60 (100 to 160) at all five.
INSTANTIATE_TEST_SUITE_P(Alternations, AudioRecorderGateTest,
                         ::testing::Values(GateCase{120, 140, {true, true, true, false, false}},
                                           GateCase{100, 160, {true, true, true, true, true}}));

TEST_F(AudioRecorderTest, GateOffSendsEverythingAndKeepsNoHangover) {
    OpenAndStart(1, false);
    EXPECT_FALSE(recorder.GateEnabled());
    EXPECT_TRUE(RecordAndHandle(Constant(128)));
    EXPECT_TRUE(RecordAndHandle(Alternating(100, 160)));
    // With the gate off, sound does not set the flag, so none is left over for a later call with
    // the gate on.
    EXPECT_FALSE(recorder.Hangover());
    EXPECT_TRUE(RecordAndHandle(Constant(128)));
    EXPECT_TRUE(RecordAndHandle(Constant(128)));
    EXPECT_EQ(sent.size(), 4u);
}

TEST_F(AudioRecorderTest, GateSettingsHoldFromStartToStart) {
    OpenAndStart(1, false);
    EXPECT_TRUE(RecordAndHandle(Constant(128)));
    ASSERT_EQ(recorder.StopRecorder(), S::AudioOk);
    ASSERT_EQ(recorder.CloseRecorder(), S::AudioOk);
    ASSERT_EQ(recorder.OpenRecorder(0), S::AudioOk);
    ASSERT_EQ(recorder.StartRecorder(3, true), S::AudioOk);
    EXPECT_TRUE(recorder.GateEnabled());
    EXPECT_EQ(recorder.Sensitivity(), 3);
    // Held back at once: the earlier call ran without the gate and left no hangover.
    EXPECT_FALSE(RecordAndHandle(Constant(128)));
    EXPECT_FALSE(RecordAndHandle(Alternating(120, 140)));
}

// The value is kept as given at the start and cut to 4 only when a block is judged, hence 7 before
// the first block and 4 after it.
TEST_F(AudioRecorderTest, SensitivityAboveFourActsAsFourAndIsStored) {
    OpenAndStart(7, true);
    EXPECT_EQ(recorder.Sensitivity(), 7);
    EXPECT_FALSE(RecordAndHandle(Alternating(120, 140)));
    EXPECT_EQ(recorder.Sensitivity(), 4);
    EXPECT_TRUE(RecordAndHandle(Alternating(100, 160)));
}

TEST_F(AudioRecorderTest, ShortBuffersAreNeverSoundAndCarryNoBytes) {
    OpenAndStart(0, true);
    const std::uint8_t loud[] = {0, 255};
    // Zero or one sample has no neighbour to differ from, so even sensitivity 0 finds no sound.
    // Each round ends with the hangover used up, as the next one's first check needs.
    for (std::size_t n : {0u, 1u}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(RecordAndHandle(Block(loud, loud + n)));
        EXPECT_FALSE(recorder.Hangover());
        // As the hangover block it is due to go out, but it codes to nothing, so no empty
        // message is sent; the hangover is used up all the same.
        EXPECT_TRUE(RecordAndHandle(Alternating(100, 160)));
        EXPECT_FALSE(RecordAndHandle(Block(loud, loud + n)));
        EXPECT_FALSE(recorder.Hangover());
        EXPECT_FALSE(RecordAndHandle(Constant(128)));
    }
}

// A jump of 128 is not counted even at sensitivity 0, one of 127 is. The order matters: after the
// block that passes, the hangover would let the other one through.
TEST_F(AudioRecorderTest, JumpOfExactly128IsNoStep) {
    OpenAndStart(0, true);
    EXPECT_FALSE(RecordAndHandle(Alternating(0, 128)));
    EXPECT_TRUE(RecordAndHandle(Alternating(0, 127)));
}

TEST_F(AudioRecorderTest, HangoverSurvivesARestart) {
    OpenAndStart(1, true);
    EXPECT_TRUE(RecordAndHandle(Alternating(100, 160)));
    // The flag belongs to the recorder, not to one call: the next call's first silent
    // block still goes out.
    ASSERT_EQ(recorder.StopRecorder(), S::AudioOk);
    ASSERT_EQ(recorder.CloseRecorder(), S::AudioOk);
    OpenAndStart(1, true);
    EXPECT_TRUE(recorder.Hangover());
    EXPECT_TRUE(RecordAndHandle(Constant(128)));
    EXPECT_FALSE(RecordAndHandle(Constant(128)));
}

TEST_F(AudioRecorderTest, BuffersHandedBackAfterStopAreLeftAlone) {
    OpenAndStart(1, false);
    ASSERT_TRUE(layer.input()->Record(Alternating(100, 160)));
    ASSERT_TRUE(layer.input()->Record(Alternating(100, 160)));
    ASSERT_EQ(recorder.StopRecorder(), S::AudioOk);
    // A stop hands back all seven buffers, the two filled ones and the five still empty. Each
    // notice then gives 0, and nothing is sent or queued again. The gate is off, so it is the stop
    // that keeps the two blocks from the sink.
    EXPECT_EQ(layer.input()->pendingNotices(), 7u);
    layer.input()->DeliverNotices();
    EXPECT_EQ(layer.input()->results(), std::vector<int>(7, 0));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(layer.input()->queuedBuffers(), 0u);
    EXPECT_EQ(recorder.CloseRecorder(), S::AudioOk);
}

TEST_F(AudioRecorderTest, SevenBuffersOfReserve) {
    OpenAndStart(1, false);
    // Record takes a buffer off the device and only a handled notice puts it back, so without
    // DeliverNotices the seven run out.
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(layer.input()->Record(Constant(128)));
    // A main thread that has not caught up yet: the eighth block finds no buffer.
    EXPECT_FALSE(layer.input()->Record(Constant(128)));
    layer.input()->DeliverNotices();
    EXPECT_EQ(sent.size(), 7u);
    EXPECT_EQ(layer.input()->queuedBuffers(), 7u);
}

TEST_F(AudioRecorderTest, SentBytesAreTheCallsGsmStream) {
    OpenAndStart(1, true);
    // Held-back blocks are not coded, so the coder state only sees what is sent.
    const struct {
        bool tone;
        bool sent;
    } steps[] = {{true, true}, {false, true}, {false, false}, {false, false},
                 {true, true}, {true, true},  {false, true},  {false, false}};
    // The coder carries state from block to block, so the reference must skip the same blocks as
    // the recorder. Coding a held-back one would change the bytes of those after it.
    GsmEncoder reference;
    std::vector<Block> expected;
    std::size_t first = 0;
    for (const auto& step : steps) {
        const Block samples = step.tone ? Tone(440, 60, first) : Constant(128);
        // Moves on for silent steps too, so the tone's position follows the time recorded, not the
        // blocks sent.
        first += kPcmBlockBytes;
        EXPECT_EQ(RecordAndHandle(samples), step.sent);
        if (!step.sent) continue;
        GsmBlock out;
        ASSERT_EQ(reference.EncodePcm(samples.data(), samples.size(), out), kGsmBlockBytes);
        expected.emplace_back(out.begin(), out.end());
    }
    EXPECT_EQ(sent, expected);
}

TEST_F(AudioRecorderTest, ANewCallStartsAFreshCoder) {
    const Block samples = Tone(300, 80, 0);
    OpenAndStart(1, false);
    RecordAndHandle(samples);
    RecordAndHandle(samples);
    recorder.StopRecorder();
    recorder.CloseRecorder();
    OpenAndStart(1, false);
    RecordAndHandle(samples);
    ASSERT_EQ(sent.size(), 3u);
    // The same samples give other bytes the second time, because the coder's state has moved on.
    // Equal first blocks of two calls therefore show that the coder was reset between them.
    EXPECT_EQ(sent[2], sent[0]);
    EXPECT_NE(sent[1], sent[0]);
}

TEST_F(AudioRecorderTest, SinkMayEndTheCall) {
    // The sink needs the recorder it is passed to, so it reaches it through a pointer filled in
    // after construction, before any block can arrive.
    AudioRecorder* self = nullptr;
    int calls = 0;
    AudioRecorder ending(layer, [&](const std::uint8_t*, std::size_t) {
        ++calls;
        self->StopRecorder();
        self->CloseRecorder();
    });
    self = &ending;
    ASSERT_EQ(ending.OpenRecorder(0), S::AudioOk);
    ASSERT_EQ(ending.StartRecorder(1, false), S::AudioOk);
    // Fetched beforehand, since the sink closes the device while the notices are being delivered.
    auto* input = layer.input();
    ASSERT_TRUE(input->Record(Constant(128)));
    ASSERT_TRUE(input->Record(Constant(128)));
    // The first notice closes the device; the second dies with it.
    input->DeliverNotices();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(ending.IsOpen());
}

}  // namespace
}  // namespace vorma::audio

namespace vorma::audio {
namespace {

// A remembered input gone during a call: the default one records into the same buffers
// from then on, and the handler tells of it once.
TEST(AudioRecorderDeviceTest, TheRememberedInputFallsBackDuringACall) {
    testing::FakeSoundLayer layer;
    layer.inputNames = {"Microphone", "Headset"};
    layer.inputIds = {"mic", "headset"};
    std::size_t sent = 0;
    AudioRecorder recorder(layer, [&](const std::uint8_t*, std::size_t) { ++sent; });
    int fallBacks = 0, failures = 0;
    recorder.SetFallBackHandler([&] { ++fallBacks; });
    recorder.SetFailureHandler([&] { ++failures; });
    // The remembered id decides over the number: "headset" is the second id, so device 1 opens
    // although 0 was asked for.
    ASSERT_EQ(recorder.OpenRecorder(0, "headset"), AudioStatus::AudioOk);
    EXPECT_FALSE(recorder.FellBack());
    EXPECT_EQ(layer.input()->device(), 1);
    ASSERT_EQ(recorder.StartRecorder(1, false), AudioStatus::AudioOk);

    layer.input()->Fail();
    EXPECT_EQ(fallBacks, 1);
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(recorder.FellBack());
    ASSERT_EQ(layer.input()->device(), kDefaultSoundDevice);
    // Recording goes on without a new start: the default input is already started and holds all
    // seven buffers.
    EXPECT_TRUE(layer.input()->started());
    EXPECT_EQ(layer.input()->queuedBuffers(), AudioRecorder::kBufferCount);
    EXPECT_TRUE(layer.input()->Record(testing::Alternating(100, 160)));
    layer.input()->DeliverNotices();
    EXPECT_EQ(sent, 1u);

    // Now the default input itself is lost. There is nothing left to fall back to, so the failure
    // handler is called instead.
    layer.input()->Fail();
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(recorder.DeviceFailed());
    // A failed device does not end the recording state, so the call is still stopped and closed in
    // the usual order, both with AudioOk.
    EXPECT_EQ(recorder.StopRecorder(), AudioStatus::AudioOk);
    EXPECT_EQ(recorder.CloseRecorder(), AudioStatus::AudioOk);
}

}  // namespace
}  // namespace vorma::audio
