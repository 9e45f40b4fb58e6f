// The real recorder and player through Qt Multimedia on a private sound server
// (tools/with-sound-server.sh): the server's tone source is recorded, coded, decoded and
// played into its null sink, and the sink's monitor must carry the tone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <cmath>
#include <functional>
#include <vector>

#include "audio/AudioPlayer.h"
#include "audio/AudioRecorder.h"
#include "audio/QtSoundLayer.h"

namespace vorma::audio {
namespace {

constexpr double kToneFrequency = 440.0;  // the server's tone source

// Runs the event loop until done() holds or the time is up.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || timer.elapsed() > timeoutMs) loop.quit();
    });
    poll.start(10);
    if (!done()) loop.exec();
    return done();
}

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

TEST(SoundServerTest, ListsTheServersDevices) {
    QtSoundLayer layer;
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

TEST(SoundServerTest, ToneGoesFromTheInputThroughGsmToTheOutput) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("VORMA_SOUND_MONITOR"))
        << "run under tools/with-sound-server.sh";
    QtSoundLayer layer;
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
TEST(SoundServerTest, EndingACallWithBlocksInFlight) {
    QtSoundLayer layer;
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
TEST(SoundServerTest, SinkMayCloseTheRecorder) {
    QtSoundLayer layer;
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
