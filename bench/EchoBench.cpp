// Echo return loss enhancement on a real loop, and what near-end speech loses, through a
// sound server (run it under tools/with-sound-server.sh): the partner's tone is played
// into "Null Output", whose sound comes back through its monitor as the microphone; a second
// stream plays speech (espeak-ng) into the same output, as the user talking into the
// microphone. Prints the figures; not a test. An optional argument names the parts of the
// processing that run (any of echo, noise, gain, highpass, joined by commas; all by default).
//   tools/with-sound-server.sh build/release/bench/echo_bench [echo,gain]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/AudioPlayer.h"
#include "audio/AudioRecorder.h"
#include "audio/EchoCanceller.h"
#include "audio/GsmDecoder.h"
#include "audio/GsmEncoder.h"
#include "audio/PulseSoundLayer.h"
#include "audio/SoundSafeExit.h"
#include "tests/audio/AudioTestSignals.h"

namespace {

using namespace vorma::audio;
using vorma::audio::testing::ToneLevel;

constexpr double kFarTone = 700.0;

void Wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double Energy(const std::uint8_t* samples, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += (samples[i] - 128.0) * (samples[i] - 128.0);
    return sum / static_cast<double>(n);
}

std::vector<GsmBlock> Encode(const std::vector<std::uint8_t>& pcm) {
    GsmEncoder encoder;
    std::vector<GsmBlock> blocks(pcm.size() / kPcmBlockBytes);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        encoder.EncodePcm(pcm.data() + i * kPcmBlockBytes, kPcmBlockBytes, blocks[i]);
    return blocks;
}

std::vector<std::uint8_t> Tone(std::size_t samples) {
    std::vector<std::uint8_t> pcm(samples);
    for (std::size_t i = 0; i < samples; ++i)
        pcm[i] = static_cast<std::uint8_t>(
            std::lround(128.0 + 50.0 * std::sin(2.0 * M_PI * kFarTone * i / 8000.0)));
    return pcm;
}

// Speech from espeak-ng, as 8 kHz unsigned 8-bit mono.
std::vector<std::uint8_t> Speech() {
    QProcess speak;
    speak.start("sh", {"-c",
                       "espeak-ng -s 150 --stdout 'The quick brown fox jumps over the lazy dog. "
                       "Please call me back when you are home.' | "
                       "sox -t wav - -t raw -r 8000 -c 1 -e unsigned -b 8 -"});
    speak.waitForFinished(30000);
    const QByteArray bytes = speak.readAllStandardOutput();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Plays blocks on a player, kept a few ahead, from the given block on.
class Feeder {
  public:
    Feeder(AudioPlayer& player, std::vector<GsmBlock> blocks, bool loop)
        : player_(player), blocks_(std::move(blocks)), loop_(loop) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            while (player_.Outstanding() < 4 && (loop_ || next_ < blocks_.size())) {
                const GsmBlock& block = blocks_[next_++ % blocks_.size()];
                player_.PlayReceivedBlock(block.data(), block.size(), 2);
            }
        });
        timer_.start(10);
    }

  private:
    AudioPlayer& player_;
    std::vector<GsmBlock> blocks_;
    bool loop_;
    std::size_t next_ = 0;
    QTimer timer_;
};

struct Loop {
    std::vector<std::uint8_t> sent;
    std::size_t speechFrom = 0, speechTo = 0;  // in sent samples
};

// Tone for toneMs, then speech (when given), with the tone going on (doubleTalk) or
// stopped, then 300 ms more.
Loop Run(SoundLayer& layer, EchoCanceller* canceller, bool tone, int toneMs,
         const std::vector<std::uint8_t>& speech, bool doubleTalk = true) {
    Loop loop;
    AudioPlayer far(layer), near(layer);
    GsmDecoder decoder;
    AudioRecorder recorder(layer, [&](const std::uint8_t* data, std::size_t length) {
        PcmBlock pcm;
        if (length == kGsmBlockBytes && decoder.DecodePcm(data, pcm))
            loop.sent.insert(loop.sent.end(), pcm.begin(), pcm.end());
    });
    if (canceller != nullptr) {
        recorder.SetEchoCanceller(canceller);
        far.SetPlayedObserver([canceller](const PcmBlock& samples) {
            canceller->Far(samples.data(), samples.size());
        });
    }
    far.OpenPlayer(0);
    far.StartPlayer();
    near.OpenPlayer(0);
    near.StartPlayer();
    recorder.OpenRecorder(0, qEnvironmentVariable("VORMA_SOUND_MONITOR").toStdString());
    recorder.StartRecorder(1, false);
    std::unique_ptr<Feeder> farFeed;
    if (tone) farFeed = std::make_unique<Feeder>(far, Encode(Tone(8000)), true);
    // The null sink stalls for a while when a stream with a short buffer joins it; the
    // loop counts from the first sound that comes back.
    for (int waited = 0; loop.sent.empty() && waited < 10000; waited += 10) Wait(10);
    Wait(toneMs);
    if (!speech.empty()) {
        if (!doubleTalk) {
            farFeed.reset();
            Wait(300);
        }
        loop.speechFrom = loop.sent.size();
        Feeder nearFeed(near, Encode(speech), false);
        Wait(static_cast<int>(speech.size() / 8) + 300);
        loop.speechTo = loop.sent.size();
    }
    Wait(300);
    recorder.StopRecorder();
    recorder.CloseRecorder();
    far.StopPlayer();
    far.ClosePlayer();
    near.StopPlayer();
    near.ClosePlayer();
    return loop;
}

// The stages named in a list such as "echo,noise"; all of them for an empty list.
EchoCanceller::Stages ParseStages(const std::string& list) {
    EchoCanceller::Stages stages;
    if (list.empty()) return stages;
    auto has = [&](const char* name) {
        return ("," + list + ",").find(std::string(",") + name + ",") != std::string::npos;
    };
    stages.echo = has("echo");
    stages.noise = has("noise");
    stages.gain = has("gain");
    stages.highPass = has("highpass");
    return stages;
}

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    {
        QCoreApplication app(argc, argv);
        const EchoCanceller::Stages stages = ParseStages(argc > 1 ? argv[1] : "");
        std::printf("stages: echo %d, noise %d, gain %d, high-pass %d\n", stages.echo, stages.noise,
                    stages.gain, stages.highPass);
        PulseSoundLayer layer;
        Wait(500);
        const std::vector<std::uint8_t> speech = Speech();
        if (speech.size() < 8000) {
            std::fprintf(stderr, "echo_bench: no speech from espeak-ng and sox\n");
            vorma::audio::SoundSafeExit(1);
        }
        // The null sink may stall for a moment after the server starts.
        Run(layer, nullptr, true, 2000, {});

        const Loop plainTone = Run(layer, nullptr, true, 3000, {});
        const double echo =
            ToneLevel(plainTone.sent.data() + plainTone.sent.size() - 8000, 8000, kFarTone);
        const Loop plainSpeech = Run(layer, nullptr, false, 500, speech);
        const double speechEnergy = Energy(plainSpeech.sent.data() + plainSpeech.speechFrom,
                                           plainSpeech.speechTo - plainSpeech.speechFrom);

        // Figures of one cleaned loop: the tone left just before the speech (after 3 s
        // of learning), and the speech's energy with the tone's part taken out.
        auto measure = [&](bool doubleTalk, double& erle, double& loss) {
            EchoCanceller canceller(stages);
            const Loop cleaned = Run(layer, &canceller, true, 3000, speech, doubleTalk);
            const double residual =
                ToneLevel(cleaned.sent.data() + cleaned.speechFrom - 8000, 8000, kFarTone);
            const std::size_t n = cleaned.speechTo - cleaned.speechFrom;
            const double toneLeft =
                ToneLevel(cleaned.sent.data() + cleaned.speechFrom, n, kFarTone);
            const double cleanedEnergy =
                Energy(cleaned.sent.data() + cleaned.speechFrom, n) - 0.5 * toneLeft * toneLeft;
            erle = 20.0 * std::log10(echo / std::max(residual, 1e-3));
            loss = 10.0 * std::log10(speechEnergy / std::max(cleanedEnergy, 1e-9));
            std::printf(
                "%s: tone echo %.2f, left %.4f: ERLE %.1f dB; speech energy %.1f plain, "
                "%.1f cleaned: loss %.1f dB\n",
                doubleTalk ? "speech over the tone" : "speech after the tone", echo, residual, erle,
                speechEnergy, cleanedEnergy, loss);
        };
        double erle = 0, loss = 0, erleDouble = 0, lossDouble = 0;
        measure(false, erle, loss);
        measure(true, erleDouble, lossDouble);
        code = (erle >= 25.0 && loss < 3.0) ? 0 : 1;
    }
    vorma::audio::SoundSafeExit(code);
}
