// Measures a call between two phones in one process over loopback with the test camera at
// 640 x 480 and 20 pictures per second: pictures grabbed, sent and shown per side, the time
// from grab to the partner view's update, CPU time (also per thread) and peak memory.
// Usage: call_bench [seconds] [--sound] [--tls] [--fixed] [--netns CALLEE CALLER HOST]
// (default 10 s; --sound records and plays through the sound devices, as under
// tools/with-sound-server.sh, instead of no sound at all; --tls gives both phones a key,
// so that the call goes over TLS; --fixed codes every picture at the coding quality, the
// rate control off; --netns puts the called phone's sockets into network namespace CALLEE
// and the caller's into CALLER, which calls HOST, as tools/netns-link.sh makes them)
// The codec first: one of its headers uses a name that Qt defines as a keyword.
#include "codec/VideoDecoder.h"
#include "codec/VideoEncoder.h"
//
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/media/MediaRig.h"
#include "video/TestPatternSource.h"

namespace vorma {
namespace {

constexpr int kW = 640, kH = 480;
using Clock = std::chrono::steady_clock;

double Us(Clock::time_point t) {
    return std::chrono::duration<double, std::micro>(t.time_since_epoch()).count();
}

// A cheap fingerprint of a picture: enough to tell the test device's pictures apart.
std::uint64_t Fingerprint(std::span<const std::uint8_t> p) {
    std::uint64_t h = 1469598103934665603ull ^ p.size();
    for (std::size_t i = 0; i < p.size(); i += 61) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// One side's picture timeline.
struct Timeline : IMediaProbe {
    std::mutex mutex;
    std::map<std::uint32_t, double> grabUs;               // grab number -> time
    std::map<std::uint64_t, std::uint32_t> sent;          // fingerprint -> grab number
    std::vector<double> wakeMs;                           // grab to the sender's start
    std::vector<double> encodeMs;                         // start to sent and reconstructed
    double startUs = 0;                                   // sender thread only
    std::vector<std::pair<std::uint64_t, double>> shown;  // fingerprint, time
    // The camera whose pictures the side sends, and the grabbed picture being encoded
    // (sender thread), for the PSNR of what the partner shows against what was grabbed.
    const CaptureDevice* camera = nullptr;
    std::vector<std::uint8_t> grabbed;
    std::vector<double> psnr;  // per picture sent, in dB

    void OnGrab(std::uint32_t grab) override {
        std::lock_guard lock(mutex);
        grabUs[grab] = Us(Clock::now());
    }
    void OnFrameStart(std::uint32_t grab) override {
        startUs = Us(Clock::now());
        if (camera)
            camera->ReadCaptureBuffer([this](const std::uint8_t* bits, std::size_t size) {
                grabbed.assign(bits, bits + size);
            });
        std::lock_guard lock(mutex);
        if (grabUs.count(grab)) wakeMs.push_back((startUs - grabUs[grab]) / 1000.0);
    }
    void OnFrameSent(std::uint32_t grab, std::span<const std::uint8_t> r) override {
        const std::uint64_t f = Fingerprint(r);
        const double now = Us(Clock::now());
        // The reconstruction is what the partner's decoder shows, byte for byte.
        double squares = 0;
        const std::size_t n = std::min(r.size(), grabbed.size());
        for (std::size_t i = 0; i < n; ++i) {
            const double d = static_cast<double>(r[i]) - grabbed[i];
            squares += d * d;
        }
        std::lock_guard lock(mutex);
        if (n > 0)
            psnr.push_back(squares == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * n / squares));
        sent[f] = grab;
        encodeMs.push_back((now - startUs) / 1000.0);
    }
    void OnPartnerPicture(std::span<const std::uint8_t> picture) override {
        const std::uint64_t f = Fingerprint(picture);
        std::lock_guard lock(mutex);
        shown.emplace_back(f, Us(Clock::now()));
    }
};

double Mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

// Grab-to-display latencies of the pictures `from` sent and `to` showed, in ms.
std::vector<double> Latencies(Timeline& from, Timeline& to, std::size_t& unmatched) {
    std::vector<double> ms;
    unmatched = 0;
    for (const auto& [f, t] : to.shown) {
        const auto s = from.sent.find(f);
        if (s == from.sent.end() || !from.grabUs.count(s->second)) {
            ++unmatched;
            continue;
        }
        ms.push_back((t - from.grabUs[s->second]) / 1000.0);
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    const auto i = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

// Encode and decode time of one test device picture on one thread, in ms.
void CodecTimes(double& encodeMs, double& decodeMs) {
    codec::VideoEncoder encoder;
    codec::VideoDecoder decoder;
    encoder.Start({kW, kH, 1, 50, 1, 50, 50});
    std::vector<std::uint8_t> topDown(kW * kH * 3), picture(topDown.size()),
        out(topDown.size() * 6);
    std::vector<double> enc, dec;
    for (std::uint32_t n = 0; n < 60; ++n) {
        RenderTestPattern(n * 1000 / 20 * 30 / 1000, kW, kH, topDown.data());
        for (int y = 0; y < kH; ++y)
            std::copy_n(&topDown[std::size_t(kH - 1 - y) * kW * 3], kW * 3,
                        &picture[std::size_t(y) * kW * 3]);
        const auto t0 = Clock::now();
        encoder.SetInput(picture.data(), static_cast<std::int32_t>(picture.size()));
        const std::int32_t bytes =
            encoder.Encode(out.data(), static_cast<std::int32_t>(out.size()));
        const auto t1 = Clock::now();
        decoder.Decode(out.data(), bytes);
        decoder.GetPicture(picture.data(), static_cast<std::int32_t>(picture.size()));
        const auto t2 = Clock::now();
        enc.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        dec.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    std::sort(enc.begin(), enc.end());
    std::sort(dec.begin(), dec.end());
    encodeMs = Percentile(enc, 0.5);
    decodeMs = Percentile(dec, 0.5);
}

// The sender's codec work for one picture (input, encode, read-back of the reconstruction)
// on one thread, in ms (median): back to back, or after waiting `pauseMs` before each
// picture as the sender waits for the next grab. The difference is what an idle wait costs
// this machine's caches, with no call around it.
double SenderCodecMs(int pauseMs) {
    codec::VideoEncoder encoder;
    encoder.Start({kW, kH, 1, 50, 1, 50, 50});
    std::vector<std::uint8_t> picture(kW * kH * 3), out(picture.size() * 6),
        reconstruction(std::size_t{3} * (kW + 3) * kH);  // as the camera sizes it
    std::vector<double> ms;
    for (std::uint32_t n = 0; n < 40; ++n) {
        RenderTestPattern(n * 3 / 2, kW, kH, picture.data() + (kH - 1) * kW * 3, -kW * 3);
        if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        const auto t0 = Clock::now();
        encoder.SetInput(picture.data(), static_cast<std::int32_t>(picture.size()));
        encoder.Encode(out.data(), static_cast<std::int32_t>(out.size()));
        encoder.GetPicture(reconstruction.data(), static_cast<std::int32_t>(reconstruction.size()));
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return Percentile(ms, 0.5);
}

// What one thread of this process has used so far.
struct ThreadUse {
    std::string name;
    double cpuSeconds = 0;
    unsigned long long minorFaults = 0;
    unsigned long long switches = 0;  // voluntary and forced context switches
};

// The figures of every thread of this process so far, by thread id.
std::map<long, ThreadUse> ThreadUses() {
    std::map<long, ThreadUse> threads;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return threads;
    while (const dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.') continue;
        const std::string dir = std::string("/proc/self/task/") + e->d_name;
        std::ifstream statFile(dir + "/stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), {});
        ThreadUse use;
        std::ifstream commFile(dir + "/comm");
        std::getline(commFile, use.name);
        // The fields after the name: state is the 3rd field, minflt the 10th, utime the
        // 14th, stime the 15th.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 10) use.minorFaults = std::stoull(field);
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        use.cpuSeconds = static_cast<double>(utime + stime) / tick;
        std::ifstream statusFile(dir + "/status");
        for (std::string line; std::getline(statusFile, line);) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos && line.find("ctxt_switches") != std::string::npos)
                use.switches += std::stoull(line.substr(colon + 1));
        }
        threads[std::atol(e->d_name)] = use;
    }
    closedir(tasks);
    return threads;
}

// The parts of the call that have threads of their own, as the bench reports them.
constexpr const char* kThreadGroups[] = {"sender (encode)",     "main (decode, views, events)",
                                         "test pattern",        "Qt thread pool",
                                         "sound server client", "network and other"};

const char* ThreadGroup(long tid, const std::string& name) {
    if (tid == static_cast<long>(getpid())) return kThreadGroups[1];
    if (name == "vorma sender") return kThreadGroups[0];
    if (name == "vorma pattern") return kThreadGroups[2];
    if (name == "Thread (pooled)") return kThreadGroups[3];
    // PulseAudio's client main loop, with --sound.
    if (name == "threaded-ml") return kThreadGroups[4];
    return kThreadGroups[5];
}

// The threads' use during the call by group.
std::map<std::string, ThreadUse> GroupUse(const std::map<long, ThreadUse>& before,
                                          const std::map<long, ThreadUse>& after) {
    std::map<std::string, ThreadUse> sum;
    for (const auto& [tid, t] : after) {
        const auto b = before.find(tid);
        ThreadUse& s = sum[ThreadGroup(tid, t.name)];
        const bool old = b != before.end();
        s.cpuSeconds += t.cpuSeconds - (old ? b->second.cpuSeconds : 0.0);
        s.minorFaults += t.minorFaults - (old ? b->second.minorFaults : 0);
        s.switches += t.switches - (old ? b->second.switches : 0);
    }
    return sum;
}

// CPU time by group in % of one core per side (both phones share the main thread and
// name their threads alike).
std::string ThreadSplit(std::map<std::string, ThreadUse>& use, double wall) {
    std::string line;
    for (const char* group : kThreadGroups) {
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %.1f %%", line.empty() ? "" : ", ", group,
                      50.0 * use[group].cpuSeconds / wall);
        line += part;
    }
    return line;
}

// Minor page faults and context switches by group per picture sent (by either side).
std::string ThreadEvents(std::map<std::string, ThreadUse>& use, unsigned pictures) {
    const double per = pictures ? 1.0 / pictures : 0.0;
    std::string line;
    for (const char* group : kThreadGroups) {
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %.1f/%.1f", line.empty() ? "" : ", ", group,
                      static_cast<double>(use[group].minorFaults) * per,
                      static_cast<double>(use[group].switches) * per);
        line += part;
    }
    return line;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Namespaces {
    std::string callee, caller, host = "127.0.0.1";
};

bool EnterNamespace(const std::string& name) {
    const std::string path = "/run/netns/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0) ::close(fd);
    if (!entered) std::fprintf(stderr, "cannot enter network namespace %s\n", name.c_str());
    return entered;
}

int Run(int seconds, bool sound, bool tls, bool fixed, const Namespaces& net) {
    double encodeMs = 0, decodeMs = 0;
    CodecTimes(encodeMs, decodeMs);
    const double senderBackToBackMs = SenderCodecMs(0), senderPacedMs = SenderCodecMs(50);

    Timeline ta, tb;
    // A socket belongs to the namespace of the thread that made it, and a thread is made in
    // its maker's: each phone is made, and the call placed, inside its own.
    if (!net.callee.empty() && !EnterNamespace(net.callee)) return 1;
    test::MediaPhone b("bravo", kW, kH, &tb, sound, tls ? PhoneIdentity::Ephemeral() : nullptr,
                       !fixed);
    if (!net.caller.empty() && !EnterNamespace(net.caller)) return 1;
    test::MediaPhone a("alpha", kW, kH, &ta, sound, tls ? PhoneIdentity::Ephemeral() : nullptr,
                       !fixed);
    ta.camera = &a.Media().Camera();
    tb.camera = &b.Media().Camera();
    if (!a.Establish(b, QString::fromStdString(net.host))) {
        std::fprintf(stderr, "the call was not established\n");
        return 1;
    }
    if (tls &&
        !(a.phone->Net().DataSecurity().encrypted && b.phone->Net().DataSecurity().encrypted)) {
        std::fprintf(stderr, "the call is not encrypted\n");
        return 1;
    }
    const auto threads0 = ThreadUses();
    const double cpu0 = CpuSeconds();
    const auto wall0 = Clock::now();
    // A loop of its own: quitting the application would try to close every window.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    const double cpu = CpuSeconds() - cpu0;
    const auto threads1 = ThreadUses();
    // No more grabs; the pictures on the way arrive before anything is counted.
    a.Media().StopCamera();
    b.Media().StopCamera();
    test::WaitFor(
        [&] {
            return a.Media().Counts().encoded == b.Media().Counts().shown &&
                   b.Media().Counts().encoded == a.Media().Counts().shown;
        },
        3000);
    // Whether sound went both ways: the statistics tick never runs here, so the traffic
    // counters hold everything since the call began.
    const auto soundState = [wall](test::MediaPhone& p) {
        const double bits = 8.0 * p.phone->Net().Counters().receivedAudio.load();
        return std::string(p.Media().RecordingActive() ? "records" : "does not record") +
               (p.Media().PlaybackActive() ? " and plays" : " and does not play") + ", receives " +
               std::to_string(static_cast<int>(bits / wall)) + " bit/s";
    };
    const std::string soundA = soundState(a), soundB = soundState(b);
    const MediaFlow::PictureCounts ca = a.Media().Counts();
    const MediaFlow::PictureCounts cb = b.Media().Counts();
    // The bench's phones run no statistics tick, so the counters hold the whole call.
    const double videoA = 8.0 * a.phone->Net().Counters().sentVideo.load();
    const double videoB = 8.0 * b.phone->Net().Counters().sentVideo.load();
    const double heardA = 8.0 * a.phone->Net().Counters().receivedAudio.load();
    const double heardB = 8.0 * b.phone->Net().Counters().receivedAudio.load();
    const double targetA = a.Media().TargetBits(), targetB = b.Media().TargetBits();
    const double soundSentA = 8.0 * a.phone->Net().Counters().sentAudio.load();
    const double soundSentB = 8.0 * b.phone->Net().Counters().sentAudio.load();
    const std::uint32_t rttA = a.Media().RoundTripMs(), rttB = b.Media().RoundTripMs();
    a.phone->OnCommand(command::Disconnect);
    test::WaitFor([&] { return b.State() == CallState::Idle; });

    std::printf("call of %.1f s at %dx%d, 20 pictures/s, quality 50, complexity 50, %s\n", wall, kW,
                kH, tls ? "over TLS" : "plain");
    if (sound)
        std::printf("sound through the sound devices: alpha %s; bravo %s\n", soundA.c_str(),
                    soundB.c_str());
    std::printf("codec on one thread: encode %.2f ms, decode %.2f ms per picture (median)\n",
                encodeMs, decodeMs);
    std::printf(
        "the sender's codec work on one thread (input, encode, read-back): back to back %.2f "
        "ms, after a 50 ms wait %.2f ms per picture (medians)\n",
        senderBackToBackMs, senderPacedMs);
    struct Side {
        const char* name;
        MediaFlow::PictureCounts sent;
        Timeline& from;
        Timeline& to;
        MediaFlow::PictureCounts shown;
        double videoBits, soundBits, soundSentBits;
        double target;
        std::uint32_t roundTrip;
    };
    for (const Side& s :
         {Side{"alpha -> bravo", ca, ta, tb, cb, videoA, heardB, soundSentA, targetA, rttA},
          Side{"bravo -> alpha", cb, tb, ta, ca, videoB, heardA, soundSentB, targetB, rttB}}) {
        std::size_t unmatched = 0;
        const std::vector<double> ms = Latencies(s.from, s.to, unmatched);
        std::sort(s.from.encodeMs.begin(), s.from.encodeMs.end());
        std::sort(s.from.wakeMs.begin(), s.from.wakeMs.end());
        std::printf(
            "%s: grabbed %u, pulses lost %u, sent %u, shown %u, lost on the way %d; "
            "grab to partner view: median %.2f ms, p99 %.2f ms, max %.2f ms (%zu unmatched); "
            "of that wake-up %.2f ms, encode and send %.2f ms (medians)\n"
            "  %s: median grab to display - in-call encode median = %.2f ms (target: decode + 5 = "
            "%.2f ms)\n",
            s.name, s.sent.grabbed, s.sent.pulsesLost, s.sent.encoded, s.shown.shown,
            static_cast<int>(s.sent.encoded) - static_cast<int>(s.shown.shown), Percentile(ms, 0.5),
            Percentile(ms, 0.99), ms.empty() ? 0.0 : ms.back(), unmatched,
            Percentile(s.from.wakeMs, 0.5), Percentile(s.from.encodeMs, 0.5), s.name,
            Percentile(ms, 0.5) - Percentile(s.from.encodeMs, 0.5), decodeMs + 5.0);
        std::printf(
            "  %s: link: grab to display median %.0f ms, p95 %.0f ms; shown %.1f pictures/s; "
            "skipped by the rate control %u, key frames after a lost picture %u; video sent "
            "%.0f kbit/s, last target %.0f kbit/s, round trip %u ms; "
            "sound received by the partner %.1f kbit/s, %.0f bytes of it lost; PSNR shown against "
            "grabbed %.2f dB (mean)\n",
            s.name, Percentile(ms, 0.5), Percentile(ms, 0.95), s.shown.shown / wall, s.sent.skipped,
            s.sent.keyAfterLoss, s.videoBits / wall / 1000.0, s.target / 1000.0, s.roundTrip,
            s.soundBits / wall / 1000.0, (s.soundSentBits - s.soundBits) / 8.0, Mean(s.from.psnr));
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("CPU: %.1f %% of one core for the process, %.1f %% per side\n", 100.0 * cpu / wall,
                50.0 * cpu / wall);
    std::map<std::string, ThreadUse> use = GroupUse(threads0, threads1);
    std::printf("CPU per side by thread: %s\n", ThreadSplit(use, wall).c_str());
    std::printf("minor page faults/context switches per picture by thread: %s\n",
                ThreadEvents(use, ca.encoded + cb.encoded).c_str());
    std::printf("peak memory (resident): %.1f MB\n", static_cast<double>(u.ru_maxrss) / 1024.0);
    std::printf("target: median <= %.2f ms (encode + decode + 5 ms), < 10 %% per side\n",
                encodeMs + decodeMs + 5.0);
    return 0;
}

}  // namespace
}  // namespace vorma

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int seconds = 10;
    bool sound = false, tls = false, fixed = false;
    vorma::Namespaces net;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sound") == 0) {
            sound = true;
        } else if (std::strcmp(argv[i], "--tls") == 0) {
            tls = true;
        } else if (std::strcmp(argv[i], "--fixed") == 0) {
            fixed = true;
        } else if (std::strcmp(argv[i], "--netns") == 0 && i + 3 < argc) {
            net.callee = argv[++i];
            net.caller = argv[++i];
            net.host = argv[++i];
        } else {
            seconds = std::max(1, std::atoi(argv[i]));
        }
    }
    return vorma::Run(seconds, sound, tls, fixed, net);
}
