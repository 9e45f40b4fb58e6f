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
#include <algorithm>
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
using vorma::audio::testing::Power;
using vorma::audio::testing::ToneLevel;

constexpr double kFarTone = 700.0;

void Wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::vector<GsmBlock> Encode(const std::vector<std::uint8_t>& pcm) {
    GsmEncoder encoder;
    std::vector<GsmBlock> blocks(pcm.size() / kPcmBlockBytes);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        encoder.EncodePcm(pcm.data() + i * kPcmBlockBytes, kPcmBlockBytes, blocks[i]);
    return blocks;
}

// Speech from espeak-ng, as 8 kHz unsigned 8-bit mono.
std::vector<std::uint8_t> Speech(const char* text) {
    QProcess speak;
    speak.start("sh", {"-c", "espeak-ng -s 150 --stdout '" + QString(text) +
                                 "' | "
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

// The partner's sound (a tone, or farSound, looped) for toneMs, then the user's speech
// (when given), with the partner going on (doubleTalk) or stopped, then 300 ms more.
Loop Run(SoundLayer& layer, EchoCanceller* canceller, bool tone, int toneMs,
         const std::vector<std::uint8_t>& speech, bool doubleTalk = true,
         const std::vector<std::uint8_t>* farSound = nullptr) {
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
        far.SetPlayingObserver([canceller](const PcmBlock& samples) {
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
    // 20 s of one coded tone: a shorter one looped would start every loop with the
    // coder's jump, a click heard across the band.
    if (tone)
        farFeed = std::make_unique<Feeder>(
            far, Encode(farSound ? *farSound : testing::Tone(kFarTone, 50.0, 0, 8000 * 20)), true);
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

// How much of the plain loop's speech is in the cleaned loop's: the least-squares gain at
// the best lag (the two loops' latencies differ by up to a quarter second), and the
// energy per sample of what is left besides it.
struct Match {
    double gain = 0, rest = 0;
};

Match MatchSpeech(const Loop& plain, const Loop& cleaned) {
    const std::uint8_t* p = plain.sent.data() + plain.speechFrom;
    const std::uint8_t* c = cleaned.sent.data() + cleaned.speechFrom;
    const long n = static_cast<long>(
        std::min(plain.speechTo - plain.speechFrom, cleaned.speechTo - cleaned.speechFrom));
    const long before = static_cast<long>(cleaned.speechFrom);
    const long after = static_cast<long>(cleaned.sent.size() - cleaned.speechFrom);
    // The plain speech moved by a fraction of a sample (windowed sinc), as the two loops'
    // resampling in the server meets the samples at different phases.
    constexpr long kTaps = 16;
    auto shifted = [&](double fraction) {
        std::vector<double> out(static_cast<std::size_t>(n));
        for (long i = 0; i < n; ++i) {
            double sum = 0;
            for (long k = -kTaps; k <= kTaps; ++k) {
                if (i + k < 0 || i + k >= n) continue;
                const double x = static_cast<double>(k) - fraction;
                const double sinc = x == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
                const double window = 0.5 + 0.5 * std::cos(M_PI * x / (kTaps + 1));
                sum += (p[i + k] - 128.0) * sinc * window;
            }
            out[static_cast<std::size_t>(i)] = sum;
        }
        return out;
    };
    auto fit = [&](const std::vector<double>& x, long lag, double& pc, double& pp, double& cc) {
        pc = pp = cc = 0;
        for (long i = 0; i < n; ++i) {
            const long j = i + lag;
            if (j >= after || j < -before) continue;
            const double y = c[j] - 128.0;
            pc += x[static_cast<std::size_t>(i)] * y;
            pp += x[static_cast<std::size_t>(i)] * x[static_cast<std::size_t>(i)];
            cc += y * y;
        }
        // Sound keeps its sign on the way through; a match of the opposite sign is another
        // part of the speech.
        return pp > 0 && pc > 0 ? pc * pc / pp : 0.0;
    };
    const std::vector<double> whole = shifted(0);
    long bestLag = 0;
    double best = -1, pc = 0, pp = 0, cc = 0;
    for (long lag = -2000; lag <= 2000; ++lag) {
        const double found = fit(whole, lag, pc, pp, cc);
        if (found > best) {
            best = found;
            bestLag = lag;
        }
    }
    Match m;
    best = -1;
    for (int step = -8; step <= 8; ++step) {
        const double found = fit(shifted(step / 16.0), bestLag, pc, pp, cc);
        if (found <= best) continue;
        best = found;
        m.gain = pc / pp;
        m.rest = (cc - found) / static_cast<double>(n);
    }
    return m;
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

double Db(double ratio) {
    return 10.0 * std::log10(std::max(ratio, 1e-12));
}

}  // namespace

int main(int argc, char** argv) {
    bool met = false;
    {
        QCoreApplication app(argc, argv);
        const EchoCanceller::Stages stages = ParseStages(argc > 1 ? argv[1] : "");
        std::printf("stages: echo %d, noise %d, gain %d, high-pass %d\n", stages.echo, stages.noise,
                    stages.gain, stages.highPass);
        PulseSoundLayer layer;
        Wait(500);
        const std::vector<std::uint8_t> speech = Speech(
            "The quick brown fox jumps over the lazy dog. Please call me back when you are home.");
        const std::vector<std::uint8_t> partner = Speech(
            "Hello, this is the partner speaking from far away, and I keep talking for a "
            "good while so that the echo can be heard clearly.");
        if (speech.size() < 8000 || partner.size() < 6 * 8000) {
            std::fprintf(stderr, "echo_bench: no speech from espeak-ng and sox\n");
            vorma::audio::SoundSafeExit(1);
        }
        // The null sink may stall for a moment after the server starts.
        Run(layer, nullptr, true, 2000, {});

        const Loop plainTone = Run(layer, nullptr, true, 3000, {});
        const double echo =
            ToneLevel(plainTone.sent.data() + plainTone.sent.size() - 8000, 8000, kFarTone);
        const Loop plainSpeech = Run(layer, nullptr, false, 500, speech);
        const Match floor = MatchSpeech(plainSpeech, Run(layer, nullptr, false, 500, speech));
        std::printf("two plain loops of the speech: found at gain %.3f, %.1f besides it\n",
                    floor.gain, floor.rest);

        // The tone left in the last second before the speech (after 3 s of learning), and
        // all that is left there; then, while the user talks, the tone and the speech
        // found in what is sent (its level against the plain loop's, where the two match
        // best) and what is left besides it (echo, noise, the coder's differences).
        auto measure = [&](bool doubleTalk, double& erle, double& loss) {
            EchoCanceller canceller(stages);
            const Loop cleaned = Run(layer, &canceller, true, 3000, speech, doubleTalk);
            const std::uint8_t* before = cleaned.sent.data() + cleaned.speechFrom - 8000;
            const double residual = ToneLevel(before, 8000, kFarTone);
            const std::size_t n = cleaned.speechTo - cleaned.speechFrom;
            const double toneOver =
                ToneLevel(cleaned.sent.data() + cleaned.speechFrom, n, kFarTone);
            const Match match = MatchSpeech(plainSpeech, cleaned);
            erle = 20.0 * std::log10(echo / std::max(residual, 1e-3));
            loss = -20.0 * std::log10(std::max(match.gain, 1e-6));
            std::printf(
                "%s:\n  before it: tone %.4f of %.2f, ERLE %.1f dB; all left %.1f dB under "
                "the echo\n  while the user talks: tone %.1f dB under the echo; speech at "
                "gain %.3f, loss %.1f dB; %.1f besides it (%.1f dB under the echo)\n",
                doubleTalk ? "speech over the tone" : "speech after the tone", residual, echo, erle,
                Db(echo * echo / Power(before, 8000)),
                20.0 * std::log10(echo / std::max(toneOver, 1e-3)), match.gain, loss, match.rest,
                Db(echo * echo / std::max(match.rest, 1e-9)));
        };
        double erle = 0, loss = 0, erleDouble = 0, lossDouble = 0;
        measure(false, erle, loss);
        measure(true, erleDouble, lossDouble);

        // The partner's speech, second by second from the start: its echo without and
        // with the canceller.
        const Loop plainFar = Run(layer, nullptr, true, 6000, {}, true, &partner);
        EchoCanceller canceller(stages);
        const Loop cleanedFar = Run(layer, &canceller, true, 6000, {}, true, &partner);
        std::printf("the partner's speech:");
        for (std::size_t second = 0; second < 6; ++second) {
            // Both loops end with 300 ms after the speech they count from.
            auto power = [&](const Loop& loop) {
                const std::size_t from = loop.sent.size() - 2400 - (6 - second) * 8000;
                return Power(loop.sent.data() + from, 8000);
            };
            std::printf(" %.1f", Db(power(plainFar) / std::max(power(cleanedFar), 1e-3)));
        }
        std::printf(" dB less echo in seconds 1 to 6\n");
        met = erle >= 25.0 && erleDouble >= 25.0 && loss < 3.0 && lossDouble < 3.0;
    }
    vorma::audio::SoundSafeExit(met ? 0 : 1);
}
