// The video sender's rate control against a scripted link: it settles near what the link
// carries with short picture delays, backs off at once when the link slows down, comes
// back when it recovers, keeps to the user's quality and keeps its queue bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "app/media/RateControl.h"
#include "tests/app/media/ScriptedLink.h"

namespace vorma {
namespace {

using test::ScriptedLink;

constexpr double kCameraPeriod = 0.05;  // 20 pictures a second
constexpr double kSoundPeriod = 0.02;
constexpr std::size_t kSoundBytes = 40;  // 2 kB/s of sound
constexpr double kSoundRate = kSoundBytes / kSoundPeriod;
constexpr int kSoundId = -1;

// Bytes of a 640 x 480 picture at `quality`: about what the encoder makes of a moving
// scene; key frames (every 50th) three times as many.
std::size_t PictureBytes(std::int32_t quality, bool key) {
    const std::size_t bytes = 300 + 170 * static_cast<std::size_t>(quality);
    return key ? 3 * bytes : bytes;
}

struct Frame {
    double grab;
    std::int32_t quality;
    std::size_t bytes;
};

struct Decision {
    double at;
    bool send;
    std::int32_t quality;
    std::uint32_t targetBits;
    std::uint64_t localBytes;  // waiting on the sending side when the decision was made
    std::uint64_t bound;
};

// One call over `link` for `seconds`; `script(t)` may change the link as time goes on.
struct Call {
    ScriptedLink& link;
    std::int32_t userQuality = 50;
    RateControl control;
    std::vector<Frame> frames;  // by id
    std::vector<Decision> decisions;
    std::uint64_t soundBytes = 0;

    void Run(double from, double to, const std::function<void(double)>& script = {}) {
        if (from == 0) control.Start(0);
        double nextPicture = from, nextSound = from;
        for (double t = from; t < to; t += 0.001) {
            link.Advance(t);
            if (script) script(t);
            if (t >= nextSound) {
                link.Push(kSoundId, kSoundBytes);
                soundBytes += kSoundBytes;
                nextSound += kSoundPeriod;
            }
            if (t < nextPicture) continue;
            nextPicture += kCameraPeriod;
            const auto ms = static_cast<std::uint32_t>(t * 1000 + 0.5);
            const LinkReport report = link.Report();
            const RateDecision d = control.Decide(ms, report, soundBytes, userQuality);
            decisions.push_back(Decision{t, d.send, d.quality, control.TargetBitsPerSecond(),
                                         report.queuedBytes + report.unsentBytes,
                                         control.QueueBound()});
            if (!d.send) continue;
            const bool key = frames.size() % 50 == 0;
            const std::size_t bytes = PictureBytes(d.quality, key);
            link.Push(static_cast<int>(frames.size()), bytes);
            frames.push_back(Frame{t, d.quality, bytes});
            control.Sent(ms, bytes, key);
        }
    }

    // Picture delays (grab to arrival) and the video rate of the pictures grabbed in
    // [from, to).
    struct Figures {
        double p95Delay = 0;
        double maxDelay = 0;
        double videoRate = 0;  // bytes per second
        std::size_t pictures = 0;
    };
    Figures Measure(double from, double to) const {
        Figures f;
        std::vector<double> delays;
        double bytes = 0;
        for (const auto& a : link.Arrivals()) {
            if (a.id < 0) continue;
            const Frame& frame = frames[static_cast<std::size_t>(a.id)];
            if (frame.grab < from || frame.grab >= to) continue;
            delays.push_back(a.at - frame.grab);
            bytes += static_cast<double>(frame.bytes);
        }
        if (delays.empty()) return f;
        std::sort(delays.begin(), delays.end());
        f.p95Delay = delays[delays.size() * 95 / 100];
        f.maxDelay = delays.back();
        f.videoRate = bytes / (to - from);
        f.pictures = delays.size();
        return f;
    }
};

struct LinkCase {
    double bitsPerSecond;
    double oneWay;
    ScriptedLink::QueueAt at;
};

class RateControlLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(RateControlLinkTest, SettlesNearTheLinkRateWithShortDelaysAndABoundedQueue) {
    const LinkCase c = GetParam();
    const double rate = c.bitsPerSecond / 8;
    ScriptedLink link(rate, c.oneWay, c.at);
    Call call{link, 50, {}, {}, {}, 0};
    call.Run(0, 40);
    const auto f = call.Measure(20, 38);
    const double room = rate - kSoundRate;
    EXPECT_LT(f.p95Delay, 0.3) << "p95 picture delay";
    // Unless the user's quality is reached first.
    const double most =
        0.9 * static_cast<double>(PictureBytes(call.userQuality, false)) / kCameraPeriod;
    EXPECT_GT(f.videoRate, std::min(0.5 * room, most))
        << "video rate (bytes/s) far below the link's room";
    EXPECT_LT(f.videoRate, room);
    EXPECT_GT(f.pictures, 10u);
    std::size_t largest = 0;
    for (const Frame& frame : call.frames) largest = std::max(largest, frame.bytes);
    for (const Decision& d : call.decisions) {
        EXPECT_LE(d.quality, call.userQuality);
        if (d.at > 5) {
            EXPECT_LE(d.localBytes, d.bound + largest) << "at " << d.at;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Links, RateControlLinkTest,
                         ::testing::Values(LinkCase{256e3, 0.02, ScriptedLink::QueueAt::Sender},
                                           LinkCase{256e3, 0.1, ScriptedLink::QueueAt::Network},
                                           LinkCase{512e3, 0.1, ScriptedLink::QueueAt::Sender},
                                           LinkCase{1e6, 0.02, ScriptedLink::QueueAt::Network},
                                           LinkCase{4e6, 0.02, ScriptedLink::QueueAt::Sender},
                                           LinkCase{4e6, 0.1, ScriptedLink::QueueAt::Network}));

class RateControlDropTest : public ::testing::TestWithParam<ScriptedLink::QueueAt> {};

TEST_P(RateControlDropTest, BacksOffAtOnceWhenTheLinkSlowsAndRecoversAfter) {
    constexpr double kFast = 2e6 / 8, kSlow = 300e3 / 8;
    ScriptedLink link(kFast, 0.02, GetParam());
    Call call{link, 50, {}, {}, {}, 0};
    call.Run(0, 30);
    const std::int32_t fastQuality = call.control.Quality();
    link.SetRate(kSlow);
    call.Run(30, 60);
    // Within a second of the drop the target is below the new link rate.
    const auto afterDrop = std::find_if(call.decisions.begin(), call.decisions.end(), [](auto& d) {
        return d.at >= 30 && d.targetBits <= kSlow * 8;
    });
    ASSERT_NE(afterDrop, call.decisions.end());
    EXPECT_LT(afterDrop->at, 31.0);
    EXPECT_LT(call.Measure(33, 58).p95Delay, 0.3);
    const std::int32_t slowQuality = call.control.Quality();
    EXPECT_LT(slowQuality, fastQuality);

    link.SetRate(kFast);
    call.Run(60, 100);
    EXPECT_GT(call.control.Quality(), slowQuality);
    EXPECT_GT(call.control.TargetBitsPerSecond(), 1'000'000u);
    EXPECT_LT(call.Measure(62, 98).p95Delay, 0.3);
}

INSTANTIATE_TEST_SUITE_P(QueuePlaces, RateControlDropTest,
                         ::testing::Values(ScriptedLink::QueueAt::Sender,
                                           ScriptedLink::QueueAt::Network));

TEST(RateControlTest, NeverCodesAboveTheUsersQualityAndFollowsItDown) {
    for (const std::int32_t user : {0, 10, 100}) {
        ScriptedLink link(10e6, 0.01, ScriptedLink::QueueAt::Sender);
        Call call{link, 50, {}, {}, {}, 0};
        call.userQuality = user;
        call.Run(0, 10);
        call.userQuality = user / 2;
        call.Run(10, 15);
        for (const Decision& d : call.decisions)
            EXPECT_LE(d.quality, d.at < 10 ? user : user / 2) << "user quality " << user;
        EXPECT_EQ(call.control.Quality(), user / 2) << "a fast link codes at the user's quality";
    }
}

TEST(RateControlTest, ReportsTheRoundTripTimeOfTheLink) {
    ScriptedLink link(1e6, 0.1, ScriptedLink::QueueAt::Sender);
    Call call{link, 50, {}, {}, {}, 0};
    call.Run(0, 3);
    EXPECT_EQ(call.control.RoundTripMs(), 200u);
}

}  // namespace
}  // namespace vorma
