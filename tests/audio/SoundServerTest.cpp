// The real recorder and player on a private sound server (tools/with-sound-server.sh),
// through both sound layers (Qt Multimedia and the PulseAudio client library): the
// server's tone source is recorded, coded, decoded and played into its null sink, and
// the sink's monitor must carry the tone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "audio/AudioPlayer.h"
#include "audio/AudioRecorder.h"
#include "audio/GsmEncoder.h"
#include "audio/PulseSoundLayer.h"
#include "audio/QtSoundLayer.h"
#include "tests/audio/AudioTestSignals.h"
#include "tests/audio/SoundServerWait.h"

namespace vorma::audio {
namespace {

constexpr double kToneFrequency = 440.0;  // the server's tone source

// The share of a window's energy that lies at the tone's frequency (1 for a pure tone),
// and the window's level.
struct ToneMeasure {
    double share = 0;
    double rms = 0;
};

ToneMeasure MeasureTone(const std::uint8_t* samples, std::size_t n) {
    const double w = 2.0 * M_PI * kToneFrequency / 8000.0;
    double re = 0, im = 0, energy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = samples[i] - 128.0;
        re += x * std::cos(w * static_cast<double>(i));
        im -= x * std::sin(w * static_cast<double>(i));
        energy += x * x;
    }
    ToneMeasure m;
    m.rms = std::sqrt(energy / static_cast<double>(n));
    if (energy > 0) m.share = 2.0 * (re * re + im * im) / (static_cast<double>(n) * energy);
    return m;
}

bool IsTone(const ToneMeasure& m) {
    return m.rms > 8.0 && m.share > 0.9;
}
bool IsQuiet(const ToneMeasure& m) {
    return m.rms < 2.0;
}

// Listens to the null sink's monitor with the server's own recording client (Qt does not
// list monitors as inputs).
class MonitorListener {
  public:
    MonitorListener() {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            const QByteArray bytes = process_.readAllStandardOutput();
            samples_.insert(samples_.end(), bytes.begin(), bytes.end());
        });
        process_.start(qEnvironmentVariable("VORMA_PAREC", "parec"),
                       {"--device=" + qEnvironmentVariable("VORMA_SOUND_MONITOR"), "--format=u8",
                        "--rate=8000", "--channels=1", "--raw", "--latency-msec=20"});
    }
    ~MonitorListener() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    bool Started() { return process_.waitForStarted(5000); }
    std::size_t Size() const { return samples_.size(); }
    const std::vector<std::uint8_t>& Samples() const { return samples_; }
    // The last window of 0.2 s, from sample `from` on.
    bool LastWindow(std::size_t from, ToneMeasure& m) const {
        constexpr std::size_t kWindow = 1600;
        if (samples_.size() < from + kWindow) return false;
        m = MeasureTone(samples_.data() + samples_.size() - kWindow, kWindow);
        return true;
    }

  private:
    QProcess process_;
    std::vector<std::uint8_t> samples_;
};

enum class Layer { Qt, Pulse };

class SoundServerTest : public ::testing::TestWithParam<Layer> {
  protected:
    SoundServerTest()
        : layerOwner_(GetParam() == Layer::Qt ? std::unique_ptr<SoundLayer>(new QtSoundLayer())
                                              : std::make_unique<PulseSoundLayer>()),
          layer(*layerOwner_) {}
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VORMA_SOUND_MONITOR"))
            << "run under tools/with-sound-server.sh";
        ASSERT_TRUE(WaitForSoundDevices(layer, 10000));
    }

  private:
    std::unique_ptr<SoundLayer> layerOwner_;

  protected:
    SoundLayer& layer;
};

INSTANTIATE_TEST_SUITE_P(Layers, SoundServerTest, ::testing::Values(Layer::Qt, Layer::Pulse),
                         [](const ::testing::TestParamInfo<Layer>& layerInfo) {
                             return std::string(layerInfo.param == Layer::Qt ? "Qt" : "Pulse");
                         });

TEST_P(SoundServerTest, ListsTheServersDevices) {
    std::string name;
    EXPECT_TRUE(GetInputDeviceName(layer, 0, name));
    EXPECT_EQ(name, "Tone Input");
    EXPECT_TRUE(GetInputDeviceName(layer, 1, name));
    EXPECT_EQ(name, "Tone Input");
    EXPECT_FALSE(GetInputDeviceName(layer, 2, name));
    EXPECT_TRUE(GetOutputDeviceName(layer, 0, name));
    EXPECT_EQ(name, "Null Output");
    EXPECT_TRUE(GetOutputDeviceName(layer, 1, name));
    EXPECT_TRUE(GetOutputDeviceName(layer, 2, name));
    EXPECT_FALSE(GetOutputDeviceName(layer, 3, name));
}

TEST_P(SoundServerTest, ToneGoesFromTheInputThroughGsmToTheOutput) {
    MonitorListener monitor;
    ASSERT_TRUE(monitor.Started());
    // The null sink may stall for a second or two after the server starts.
    ASSERT_TRUE(WaitFor([&] { return monitor.Size() >= 1600; }, 20000));
    ToneMeasure before;
    ASSERT_TRUE(monitor.LastWindow(0, before));
    EXPECT_TRUE(IsQuiet(before)) << before.rms;

    AudioPlayer player(layer);
    ASSERT_EQ(player.OpenPlayer(0), AudioStatus::AudioOk);
    ASSERT_EQ(player.StartPlayer(), AudioStatus::AudioOk);
    // Every block is told as begun, with its samples, before it is told as played.
    std::vector<PcmBlock> begun, played;
    bool playedFirst = false;
    player.SetPlayingObserver([&](const PcmBlock& samples) { begun.push_back(samples); });
    player.SetPlayedObserver([&](const PcmBlock& samples) {
        if (played.size() >= begun.size()) playedFirst = true;
        played.push_back(samples);
    });
    std::size_t blocks = 0, badLengths = 0;
    int maxOutstanding = 0;
    AudioRecorder recorder(layer, [&](const std::uint8_t* data, std::size_t length) {
        ++blocks;
        if (length != kGsmBlockBytes) ++badLengths;
        player.PlayReceivedBlock(data, length, 4);
        maxOutstanding = std::max(maxOutstanding, player.Outstanding());
    });
    ASSERT_EQ(recorder.OpenRecorder(0), AudioStatus::AudioOk);
    ASSERT_EQ(recorder.StartRecorder(1, true), AudioStatus::AudioOk);

    const std::size_t startedAt = monitor.Size();
    ToneMeasure during;
    EXPECT_TRUE(
        WaitFor([&] { return monitor.LastWindow(startedAt, during) && IsTone(during); }, 30000))
        << "share " << during.share << " rms " << during.rms << " after " << blocks << " blocks";
    // Two seconds of sound keep flowing, and are still heard at the end.
    EXPECT_TRUE(WaitFor([&] { return blocks >= 50; }, 30000)) << blocks << " blocks";
    EXPECT_TRUE(monitor.LastWindow(startedAt, during) && IsTone(during))
        << "share " << during.share << " rms " << during.rms;
    EXPECT_EQ(badLengths, 0u);
    EXPECT_FALSE(playedFirst);
    EXPECT_GE(played.size(), 40u);
    ASSERT_GE(begun.size(), played.size());
    EXPECT_TRUE(std::equal(played.begin(), played.end(), begun.begin()));
    // Blocks arrive in step with playback: the queue neither runs dry for long nor grows.
    EXPECT_LT(maxOutstanding, 40);

    // Stopping silences the output, and every queued block comes back.
    EXPECT_EQ(recorder.StopRecorder(), AudioStatus::AudioOk);
    EXPECT_EQ(player.StopPlayer(), AudioStatus::AudioOk);
    EXPECT_TRUE(WaitFor([&] { return player.Outstanding() == 0; }, 10000));
    const std::size_t stoppedAt = monitor.Size();
    ToneMeasure after;
    EXPECT_TRUE(
        WaitFor([&] { return monitor.LastWindow(stoppedAt, after) && IsQuiet(after); }, 10000))
        << "rms " << after.rms;
    EXPECT_EQ(recorder.CloseRecorder(), AudioStatus::AudioOk);
    EXPECT_EQ(player.ClosePlayer(), AudioStatus::AudioOk);
}

}  // namespace
}  // namespace vorma::audio

namespace vorma::audio {
namespace {

// The end of a call as the media flow does it: stop and close at once while blocks are
// still queued on both devices and notices are on their way; then a new call opens them.
TEST_P(SoundServerTest, EndingACallWithBlocksInFlight) {
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        AudioPlayer player(layer);
        std::size_t blocks = 0;
        AudioRecorder recorder(layer, [&](const std::uint8_t* data, std::size_t length) {
            ++blocks;
            player.PlayReceivedBlock(data, length, 25);
        });
        ASSERT_EQ(player.OpenPlayer(0), AudioStatus::AudioOk);
        ASSERT_EQ(player.StartPlayer(), AudioStatus::AudioOk);
        ASSERT_EQ(recorder.OpenRecorder(0), AudioStatus::AudioOk);
        ASSERT_EQ(recorder.StartRecorder(1, false), AudioStatus::AudioOk);
        ASSERT_TRUE(WaitFor([&] { return blocks >= 10; }, 30000));
        EXPECT_GT(player.Outstanding(), 0);
        EXPECT_EQ(recorder.StopRecorder(), AudioStatus::AudioOk);
        EXPECT_EQ(recorder.CloseRecorder(), AudioStatus::AudioOk);
        EXPECT_EQ(player.StopPlayer(), AudioStatus::AudioOk);
        EXPECT_EQ(player.ClosePlayer(), AudioStatus::AudioOk);
        const std::size_t sent = blocks;
        WaitFor([] { return false; }, 300);
        EXPECT_EQ(blocks, sent);
    }
}

// A sink that ends the call from inside a recorded block's notice.
TEST_P(SoundServerTest, SinkMayCloseTheRecorder) {
    AudioRecorder* self = nullptr;
    int calls = 0;
    AudioRecorder recorder(layer, [&](const std::uint8_t*, std::size_t) {
        ++calls;
        self->StopRecorder();
        self->CloseRecorder();
    });
    self = &recorder;
    ASSERT_EQ(recorder.OpenRecorder(0), AudioStatus::AudioOk);
    ASSERT_EQ(recorder.StartRecorder(1, false), AudioStatus::AudioOk);
    ASSERT_TRUE(WaitFor([&] { return calls > 0; }, 30000));
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(recorder.IsOpen());
    EXPECT_EQ(recorder.OpenRecorder(0), AudioStatus::AudioOk);
}

}  // namespace
}  // namespace vorma::audio

namespace vorma::audio {
namespace {

// A call's sound as the partner sends it: blocks of a steady tone, coded.
std::vector<GsmBlock> ToneBlocks(std::size_t count) {
    GsmEncoder encoder;
    std::vector<GsmBlock> blocks(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::vector<std::uint8_t> pcm =
            testing::Tone(kToneFrequency, 60.0, i * kPcmBlockBytes);
        encoder.EncodePcm(pcm.data(), pcm.size(), blocks[i]);
    }
    return blocks;
}

// The first sample from `from` on that is clearly away from silence.
std::size_t FirstSound(const std::vector<std::uint8_t>& samples, std::size_t from) {
    for (std::size_t i = from; i < samples.size(); ++i)
        if (samples[i] < 108 || samples[i] > 148) return i;
    return samples.size();
}

// Plays blocks that arrive at the given times (ms after the start, in order, as over
// TCP); counts how often a block found nothing queued, so that the delay was built anew.
struct Arrivals {
    int prefills = 0;
    std::size_t firstAt = 0;  // monitor samples heard when the first block arrived
};

Arrivals PlayArriving(AudioPlayer& player, const std::vector<GsmBlock>& blocks,
                      const std::vector<double>& arrivalMs, MonitorListener& monitor) {
    Arrivals result;
    QElapsedTimer clock;
    clock.start();
    std::size_t next = 0;
    WaitFor(
        [&] {
            const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            for (; next < blocks.size() && arrivalMs[next] <= now; ++next) {
                if (next == 0) result.firstAt = monitor.Size();
                if (player.Outstanding() == 0) ++result.prefills;
                player.PlayReceivedBlock(blocks[next].data(), kGsmBlockBytes, 4);
            }
            return next == blocks.size();
        },
        60000);
    return result;
}

// Network jitter up to the delay is absorbed: the delay is built once, at the first
// block, and the tone plays without a gap although the blocks come late by up to the
// delay. The server's own buffer counts as queued, so blocks it still holds keep the
// queue from looking empty.
// The phone's own layer: Qt Multimedia's sink is fed by polling from the sound thread,
// and on a busy machine it runs dry now and then however the blocks are counted.
class PhoneSoundServerTest : public SoundServerTest {};
INSTANTIATE_TEST_SUITE_P(Layers, PhoneSoundServerTest, ::testing::Values(Layer::Pulse),
                         [](const ::testing::TestParamInfo<Layer>&) {
                             return std::string("Pulse");
                         });

TEST_P(PhoneSoundServerTest, JitterUpToTheDelayIsAbsorbed) {
    MonitorListener monitor;
    ASSERT_TRUE(monitor.Started());
    ASSERT_TRUE(WaitFor([&] { return monitor.Size() >= 1600; }, 20000));
    AudioPlayer player(layer);
    ASSERT_EQ(player.OpenPlayer(0), AudioStatus::AudioOk);
    ASSERT_EQ(player.StartPlayer(), AudioStatus::AudioOk);

    constexpr std::size_t kBlocks = 100;
    // Each block late by 0 to 150 ms (the delay is 160 ms); the first one on time, as the
    // delay is measured from it.
    std::mt19937 random(26);
    std::uniform_real_distribution<double> jitter(0.0, 150.0);
    std::vector<double> arrival(kBlocks);
    for (std::size_t i = 0; i < kBlocks; ++i) {
        const double sent = 40.0 * static_cast<double>(i) + (i == 0 ? 0.0 : jitter(random));
        arrival[i] = i == 0 ? sent : std::max(arrival[i - 1], sent);
    }
    const Arrivals played = PlayArriving(player, ToneBlocks(kBlocks), arrival, monitor);
    EXPECT_EQ(played.prefills, 1);
    ASSERT_TRUE(WaitFor([&] { return player.Outstanding() == 0; }, 20000));
    WaitFor([] { return false; }, 200);

    // From the tone's start to its end, every 20 ms carries it.
    const std::vector<std::uint8_t> heard(monitor.Samples());
    const std::size_t start = FirstSound(heard, played.firstAt);
    ASSERT_LT(start + kBlocks * kPcmBlockBytes, heard.size());
    double quietest = 1e9;
    std::size_t quietestAt = 0;
    for (std::size_t at = start + 160; at + 320 < start + kBlocks * kPcmBlockBytes; at += 160) {
        const double rms = MeasureTone(heard.data() + at, 160).rms;
        if (rms < quietest) {
            quietest = rms;
            quietestAt = at;
        }
    }
    EXPECT_GT(quietest, 20.0) << "a gap " << (quietestAt - start) / 8 << " ms into the tone";
}

// The delay at the start of a call is the configured one (4 blocks, 160 ms), the sound
// the server holds included: from the first block's arrival to the tone in the output.
TEST_P(SoundServerTest, TheDelayAtCallStartIsTheConfiguredOne) {
    MonitorListener monitor;
    ASSERT_TRUE(monitor.Started());
    ASSERT_TRUE(WaitFor([&] { return monitor.Size() >= 1600; }, 20000));
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        AudioPlayer player(layer);
        ASSERT_EQ(player.OpenPlayer(0), AudioStatus::AudioOk);
        ASSERT_EQ(player.StartPlayer(), AudioStatus::AudioOk);
        // The stream is ready a moment after opening, as in a call, where the partner's
        // first block comes after its announcement.
        WaitFor([] { return false; }, 300);
        std::vector<double> arrival(10);
        for (std::size_t i = 0; i < arrival.size(); ++i) arrival[i] = 40.0 * static_cast<double>(i);
        const Arrivals played = PlayArriving(player, ToneBlocks(arrival.size()), arrival, monitor);
        ASSERT_TRUE(WaitFor([&] { return player.Outstanding() == 0; }, 20000));
        WaitFor([] { return false; }, 200);
        const std::vector<std::uint8_t> heard(monitor.Samples());
        const std::size_t start = FirstSound(heard, played.firstAt);
        ASSERT_LT(start, heard.size());
        // The monitor's own lag (up to some 40 ms) makes the measured delay longer.
        const double delayMs = static_cast<double>(start - played.firstAt) / 8.0;
        EXPECT_GT(delayMs, 140.0);
        EXPECT_LT(delayMs, 215.0);
        player.StopPlayer();
        player.ClosePlayer();
    }
}

}  // namespace
}  // namespace vorma::audio

namespace vorma::audio {
namespace {

QString Pactl(const QStringList& arguments) {
    QProcess pactl;
    pactl.start("pactl", arguments);
    pactl.waitForFinished(10000);
    return QString::fromUtf8(pactl.readAllStandardOutput());
}

bool Listed(const std::vector<SoundDeviceInfo>& devices, const std::string& id) {
    return std::any_of(devices.begin(), devices.end(),
                       [&](const SoundDeviceInfo& device) { return device.id == id; });
}

const std::string kExtraName = "A Rather Long Output Device Name, Beyond 31 Characters";

// The server knows the phone's streams for what they are, and a remembered output that
// goes away during a call gives way to the default one, once, with the sound going on.
TEST(PulseSoundLayerTest, StreamsNameThePhoneAndAGoneOutputFallsBack) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("VORMA_SOUND_MONITOR"))
        << "run under tools/with-sound-server.sh";
    PulseSoundLayer layer;
    const QString module = Pactl({"load-module", "module-null-sink", "sink_name=vorma_extra_sink",
                                  "sink_properties='device.description=\"" +
                                      QString::fromStdString(kExtraName) + "\"'"})
                               .trimmed();
    ASSERT_FALSE(module.isEmpty());
    ASSERT_TRUE(
        WaitFor([&] { return Listed(layer.Devices().outputs, "vorma_extra_sink"); }, 10000));
    const SoundDeviceList list = layer.Devices();
    const auto extra =
        std::find_if(list.outputs.begin(), list.outputs.end(),
                     [](const SoundDeviceInfo& d) { return d.id == "vorma_extra_sink"; });
    // The full name, however long.
    EXPECT_EQ(extra->name, kExtraName);

    AudioPlayer player(layer);
    AudioRecorder recorder(layer, [](const std::uint8_t*, std::size_t) {});
    int fallBacks = 0, failures = 0;
    player.SetFallBackHandler([&] { ++fallBacks; });
    player.SetFailureHandler([&] { ++failures; });
    ASSERT_EQ(player.OpenPlayer(0, "vorma_extra_sink"), AudioStatus::AudioOk);
    EXPECT_FALSE(player.FellBack());
    ASSERT_EQ(player.StartPlayer(), AudioStatus::AudioOk);
    ASSERT_EQ(recorder.OpenRecorder(0), AudioStatus::AudioOk);
    ASSERT_EQ(recorder.StartRecorder(1, false), AudioStatus::AudioOk);
    const std::vector<GsmBlock> blocks = ToneBlocks(200);
    std::size_t next = 0;
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, [&] {
        while (player.Outstanding() < 6 && next < blocks.size())
            player.PlayReceivedBlock(blocks[next++].data(), kGsmBlockBytes, 4);
    });
    feed.start(10);

    // Both streams carry the phone's name, icon and role; the output plays on the sink
    // asked for.
    QString inputs, outputs;
    EXPECT_TRUE(WaitFor(
        [&] {
            inputs = Pactl({"list", "sink-inputs"});
            outputs = Pactl({"list", "source-outputs"});
            return inputs.contains("media.role = \"phone\"") &&
                   outputs.contains("media.role = \"phone\"");
        },
        10000));
    for (const QString& streams : {inputs, outputs}) {
        EXPECT_TRUE(streams.contains("application.name = \"Vorma VideoPhone\""))
            << streams.toStdString();
        EXPECT_TRUE(streams.contains("application.icon_name = \"vormaphone\""))
            << streams.toStdString();
    }

    // The output goes away mid-call.
    ASSERT_TRUE(WaitFor([&] { return next > 20; }, 20000));
    Pactl({"unload-module", module});
    EXPECT_TRUE(WaitFor([&] { return fallBacks == 1; }, 10000));
    EXPECT_TRUE(player.FellBack());
    const std::size_t fellAt = next;
    // The sound goes on, on the default output.
    EXPECT_TRUE(WaitFor([&] { return next > fellAt + 25; }, 20000)) << next - fellAt;
    EXPECT_EQ(fallBacks, 1);
    EXPECT_EQ(failures, 0);
    feed.stop();

    // Remembered but gone at the start: the default output, and it says so.
    player.StopPlayer();
    player.ClosePlayer();
    ASSERT_TRUE(
        WaitFor([&] { return !Listed(layer.Devices().outputs, "vorma_extra_sink"); }, 10000));
    ASSERT_EQ(player.OpenPlayer(0, "vorma_extra_sink"), AudioStatus::AudioOk);
    EXPECT_TRUE(player.FellBack());
}

}  // namespace
}  // namespace vorma::audio
