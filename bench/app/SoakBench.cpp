// Long-running checks of two phones in one process, each with the "Test Pattern" camera at
// 640 x 480 and 20 pictures per second and sound both ways:
//   soak_bench [--minutes M] [--real-sound]   one call for M minutes (default 10), printing
//                                             memory, threads and descriptors each minute;
//   soak_bench --calls [N] [--real-sound]     N calls in a row (default 200), ended in
//                                             turn by every ending of a call.
// Sound goes through fake devices driven by a 40 ms timer, or with --real-sound through Qt
// Multimedia (run it under tools/with-sound-server.sh). At the end the resident memory
// must not have grown by more than a small bound over the call, and once the phones are
// gone no thread or socket of theirs may remain. Exit status 0 when all holds.
// clang-format off
// First: it brings the codec's headers in before Qt's keywords.
#include "tests/app/LivePhone.h"
// clang-format on

#include <QApplication>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace vorma {
namespace {

using test::LivePhone;
using test::MediaOptions;
using test::WaitFor;

// Growth of resident memory allowed from the first minute of the call to its end.
constexpr double kMaxGrowthMb = 8.0;

struct ProcessFigures {
    double rssMb = 0;
    std::size_t threads = 0;
    std::size_t descriptors = 0;
    std::size_t sockets = 0;
};

ProcessFigures Measure() {
    ProcessFigures f;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) f.rssMb = std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        ++f.threads;
    // TCP sockets only: the phones' connections, not the sound server's local socket.
    std::set<std::string> tcp;
    for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string field, inode;
            for (int i = 0; i < 10 && fields >> field; ++i) inode = field;
            tcp.insert("socket:[" + inode + "]");
        }
    }
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++f.descriptors;
        if (tcp.count(std::filesystem::read_symlink(e.path(), ec).string())) ++f.sockets;
    }
    return f;
}

// Names of this process's threads.
std::multiset<std::string> ThreadNames() {
    std::multiset<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(e.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
    }
    return names;
}

void Print(const char* when, const ProcessFigures& f) {
    std::printf("%-22s rss %7.1f MB  threads %3zu  descriptors %3zu  TCP sockets %2zu\n", when,
                f.rssMb, f.threads, f.descriptors, f.sockets);
    std::fflush(stdout);
}

// Runs the event loop for `ms` milliseconds.
void RunFor(int ms) {
    WaitFor([] { return false; }, ms);
}

bool Establish(LivePhone& caller, LivePhone& callee) {
    caller.T().Call(callee.T());
    if (!WaitFor([&] { return callee.T().State() == CallState::Ringing; })) return false;
    callee.T().C().OnAnswerYes();
    return WaitFor([&] { return caller.T().State() == CallState::Established; });
}

// Both sides have drawn `pictures` more received pictures and received sound.
bool MediaFlowing(LivePhone& a, LivePhone& b, std::uint32_t pictures) {
    const std::uint32_t shownA = a.M().Counts().shown, shownB = b.M().Counts().shown;
    const std::uint32_t soundA = a.P().Net().Counters().receivedAudio.load();
    const std::uint32_t soundB = b.P().Net().Counters().receivedAudio.load();
    return WaitFor(
        [&] {
            return a.M().Counts().shown >= shownA + pictures &&
                   b.M().Counts().shown >= shownB + pictures &&
                   a.P().Net().Counters().receivedAudio.load() > soundA &&
                   b.P().Net().Counters().receivedAudio.load() > soundB;
        },
        30000);
}

bool BothIdle(LivePhone& a, LivePhone& b) {
    return WaitFor([&] {
        return a.T().State() == CallState::Idle && b.T().State() == CallState::Idle &&
               a.T().Listening() && b.T().Listening() && !a.M().VideoSending() &&
               !b.M().VideoSending();
    });
}

bool Soak(LivePhone& a, LivePhone& b, int minutes) {
    if (!Establish(a, b) || !MediaFlowing(a, b, 5)) {
        std::printf("the call did not start\n");
        return false;
    }
    ProcessFigures first;
    bool ok = true;
    for (int minute = 1; minute <= minutes; ++minute) {
        RunFor(60000);
        const ProcessFigures f = Measure();
        if (minute == 1) first = f;
        char when[64];
        std::snprintf(when, sizeof when, "minute %d", minute);
        Print(when, f);
        std::printf("%-22s pictures shown %u / %u, sent %u / %u, sound bytes in %u / %u\n", "",
                    a.M().Counts().shown, b.M().Counts().shown, a.M().Counts().encoded,
                    b.M().Counts().encoded, a.P().Net().Counters().receivedAudio.load(),
                    b.P().Net().Counters().receivedAudio.load());
        if (a.T().State() != CallState::Established || b.T().State() != CallState::Established) {
            std::printf("the call ended by itself\n");
            return false;
        }
    }
    const ProcessFigures last = Measure();
    const double growth = last.rssMb - first.rssMb;
    std::printf("memory growth from minute 1 to the end of the call: %.1f MB (bound %.1f MB)\n",
                growth, kMaxGrowthMb);
    if (growth > kMaxGrowthMb) ok = false;
    a.P().OnCommand(command::Disconnect);
    if (!BothIdle(a, b)) {
        std::printf("the call did not end on both sides\n");
        ok = false;
    }
    Print("after the hang-up", Measure());
    return ok;
}

// The endings of a call, in turn: the callee rejects; the caller stops while the callee
// rings (a missed call there); the caller hangs up during media (the connection is lost
// for the callee); the callee hangs up during media (lost for the caller).
enum class Ending { Reject, StopMissed, CallerDisconnects, CalleeDisconnects };

bool OneCall(LivePhone& caller, LivePhone& callee, Ending ending) {
    caller.T().Call(callee.T());
    if (!WaitFor([&] { return callee.T().State() == CallState::Ringing; })) return false;
    switch (ending) {
        case Ending::Reject:
            callee.T().C().OnAnswerNo();
            if (!BothIdle(caller, callee)) return false;
            return caller.T().Status() == "Connection rejected";
        case Ending::StopMissed: {
            if (!WaitFor([&] { return caller.T().State() == CallState::AwaitingAnswer; }))
                return false;
            caller.P().OnCommand(command::StopConnection);
            if (!BothIdle(caller, callee)) return false;
            return caller.T().Status() == "Connection stopped" &&
                   callee.T().Status().startsWith("Missing calls: ");
        }
        case Ending::CallerDisconnects:
        case Ending::CalleeDisconnects: {
            callee.T().C().OnAnswerYes();
            if (!WaitFor([&] { return caller.T().State() == CallState::Established; }))
                return false;
            if (!MediaFlowing(caller, callee, 2)) return false;
            LivePhone& leaving = ending == Ending::CallerDisconnects ? caller : callee;
            LivePhone& staying = ending == Ending::CallerDisconnects ? callee : caller;
            leaving.P().OnCommand(command::Disconnect);
            if (!BothIdle(caller, callee)) return false;
            return staying.T().Status() == "Connection lost";
        }
    }
    return false;
}

bool Calls(LivePhone& a, LivePhone& b, int count) {
    const char* names[] = {"reject", "stop/missed", "caller disconnects/lost",
                           "callee disconnects/lost"};
    int done[4] = {};
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const auto ending = static_cast<Ending>(i % 4);
        // The phones take turns calling, so both play every part.
        LivePhone& caller = (i / 4) % 2 == 0 ? a : b;
        LivePhone& callee = (i / 4) % 2 == 0 ? b : a;
        if (!OneCall(caller, callee, ending)) {
            std::printf("call %d (%s) went wrong: caller \"%s\", callee \"%s\"\n", i + 1,
                        names[i % 4], qPrintable(caller.T().Status()),
                        qPrintable(callee.T().Status()));
            return false;
        }
        ++done[i % 4];
        if ((i + 1) % 50 == 0) {
            char when[64];
            std::snprintf(when, sizeof when, "after %d calls", i + 1);
            Print(when, Measure());
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d calls in %.1f s:", count, seconds);
    for (int k = 0; k < 4; ++k) std::printf(" %s %d%s", names[k], done[k], k < 3 ? "," : "\n");
    return true;
}

}  // namespace
}  // namespace vorma

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int minutes = 10, calls = 0;
    bool realSound = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc) {
            minutes = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--calls") == 0) {
            calls =
                (i + 1 < argc && argv[i + 1][0] != '-') ? std::max(1, std::atoi(argv[++i])) : 200;
        } else if (std::strcmp(argv[i], "--real-sound") == 0) {
            realSound = true;
        } else {
            std::fprintf(stderr, "usage: %s [--minutes M | --calls [N]] [--real-sound]\n", argv[0]);
            return 2;
        }
    }
    QApplication app(argc, argv);
    using namespace vorma;
    const ProcessFigures before = Measure();
    Print("before the phones", before);
    bool ok = true;
    {
        MediaOptions options;  // 640 x 480, 20 pictures per second, video and sound
        options.fakeSound = !realSound;
        std::printf("sound: %s\n", realSound ? "Qt Multimedia devices" : "fake devices");
        LivePhone a("alpha", options), b("bravo", options);
        Print("phones started", Measure());
        ok = calls > 0 ? Calls(a, b, calls) : Soak(a, b, minutes);
    }
    // Threads Qt keeps for later drawing are its own; let them go before counting.
    QThreadPool::globalInstance()->waitForDone();
    // Threads that were told to end may take a moment to be gone.
    const auto ownThreads = [] {
        const std::multiset<std::string> names = ThreadNames();
        return names.size() - names.count("threaded-ml");
    };
    WaitFor([&] { return ownThreads() <= before.threads; }, 10000);
    const ProcessFigures after = Measure();
    Print("phones gone", after);
    std::printf("threads left:");
    for (const std::string& name : ThreadNames()) std::printf(" \"%s\"", name.c_str());
    std::printf("\n");
    // Qt Multimedia keeps one process-wide connection to the sound server, with the
    // sound library's "threaded-ml" threads, until the program ends; they are not a phone's.
    if (ownThreads() > before.threads || after.sockets > before.sockets) {
        std::printf("threads or sockets remain\n");
        ok = false;
    }
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
