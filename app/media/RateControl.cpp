#include "app/media/RateControl.h"

#include <algorithm>
#include <cmath>

namespace vorma {
namespace {

// Rates are measured over about this long a window.
constexpr std::uint32_t kWindowMs = 1000;
// A picture may wait (on this side and in the network's queues together) up to what is
// left of about 200 ms after half the empty link's round trip, within these bounds,
// before the target falls; no new picture is sent while the wait is longer by kSkipMore.
constexpr double kLeastBackoffDelay = 0.1;
constexpr double kMostBackoffDelay = 0.18;
constexpr double kSkipMore = 0.1;
// Below this wait the link has room and the target may grow.
constexpr double kGrowDelay = 0.05;
// The shortest round trip is taken afresh this often, so a route that became longer is
// not read as a queue for ever.
constexpr std::uint32_t kMinRttLifeMs = 10'000;
// How far back the bytes handed to the connection are remembered: longer than any wait
// that matters.
constexpr std::uint32_t kHandedLifeMs = 5'000;
constexpr double kLeastShareSeconds = 0.1;

}  // namespace

void RateControl::Start(std::uint32_t nowMs) {
    *this = RateControl{};
    started_ = true;
    lastMs_ = nowMs;
    lastBackoffMs_ = nowMs;
    tokens_ = static_cast<double>(kQueueFloor);
}

template <typename Member>
double RateControl::WindowRate(Member member) const {
    if (samples_.size() < 2) return 0;
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    const std::uint32_t spanMs = last.ms - first.ms;
    if (spanMs < 200 || last.*member < first.*member) return 0;
    return static_cast<double>(last.*member - first.*member) * 1000.0 / spanMs;
}

RateDecision RateControl::Decide(std::uint32_t nowMs, const LinkReport& link,
                                 std::uint64_t otherBytes, std::int32_t userQuality) {
    if (!started_) Start(nowMs);
    const double seconds = std::min(1.0, (nowMs - lastMs_) / 1000.0);
    lastMs_ = nowMs;
    if (seconds > 0) framePeriod_ = 0.8 * framePeriod_ + 0.2 * seconds;

    samples_.push_back(Sample{nowMs, link.ackedBytes, otherBytes, videoBytes_});
    while (samples_.size() > 2 && nowMs - samples_[1].ms >= kWindowMs) samples_.pop_front();

    if (link.tcpKnown && link.rttUs > 0) {
        rttUs_ = link.rttUs;
        if (minRttUs_ == 0 || rttUs_ < minRttUs_ || nowMs - minRttMs_ > kMinRttLifeMs) {
            minRttUs_ = rttUs_;
            minRttMs_ = nowMs;
        }
    }
    const double otherRate = WindowRate(&Sample::other);
    // Without TCP's figures what left this side stands for what arrived.
    const double carried =
        link.tcpKnown ? WindowRate(&Sample::acked) : WindowRate(&Sample::video) + otherRate;
    // What the link carries now: the kernel's latest delivery rate follows a drop within
    // a round trip, the acknowledged bytes of the window smooth its noise. Read only when
    // bytes wait, when neither is limited by what this side sends.
    double measured = carried;
    if (link.tcpKnown && link.deliveryRate > 0) {
        const auto delivery = static_cast<double>(link.deliveryRate);
        measured = measured > 0 ? std::min(measured, delivery) : delivery;
    }
    const std::uint64_t local = link.queuedBytes + link.unsentBytes;
    // The wait of a picture sent now: how long the oldest byte still waiting on this side
    // has waited, plus the queue in the network that the longer round trip shows. The
    // round trip is measured only on acknowledgements: with nothing in flight the last
    // figure is stale, and nothing of ours waits in the network anyway.
    const std::uint64_t handed = videoBytes_ + otherBytes;
    NoteHanded(nowMs, handed);
    const double localWait = WaitOfOldest(nowMs, handed, local);
    const bool inFlight = !link.tcpKnown || link.unackedBytes > 0;
    const double networkQueue = inFlight && rttUs_ > minRttUs_ ? (rttUs_ - minRttUs_) / 1e6 : 0.0;
    const double delay = localWait + networkQueue;

    // A delivery rate the kernel measured while the link was the limit is what it carries.
    const bool trusted = link.tcpKnown && link.deliveryRate > 0 && !link.deliveryAppLimited;
    Adapt(seconds, delay, measured, trusted, otherRate);
    // What the last Adapt left: at once the bound for this picture.
    const double burst = std::max(static_cast<double>(kQueueFloor), target_ * 0.25);
    tokens_ = std::min(tokens_ + target_ * seconds, burst);

    userQuality_ = std::max(0, userQuality);
    // A call starts coarse: its first picture is a key frame, and on a slow link a fine
    // one would take a second to get through. A fast link lifts it within a second or two.
    if (quality_ < 0) quality_ = std::min(userQuality_, kStartQuality);
    quality_ = std::min(quality_, userQuality_);

    RateDecision decision;
    decision.quality = quality_;
    decision.send = tokens_ > 0 && local < QueueBound() && delay < BackoffDelay() + kSkipMore;
    pending_ = decision.send;
    return decision;
}

void RateControl::NoteHanded(std::uint32_t nowMs, std::uint64_t total) {
    if (handed_.empty() || handed_.back().total != total) handed_.push_back(Handed{nowMs, total});
    while (handed_.size() > 1 && nowMs - handed_.front().ms > kHandedLifeMs) handed_.pop_front();
}

double RateControl::WaitOfOldest(std::uint32_t nowMs, std::uint64_t total,
                                 std::uint64_t waiting) const {
    if (waiting == 0 || handed_.empty()) return 0;
    // The bytes up to `gone` have left; the first one still waiting was handed over at the
    // first note that counts past it.
    const std::uint64_t gone = total > waiting ? total - waiting : 0;
    for (const Handed& h : handed_) {
        if (h.total > gone) return (nowMs - h.ms) / 1000.0;
    }
    return 0;
}

void RateControl::Adapt(double seconds, double delay, double measured, bool trusted,
                        double otherRate) {
    if (delay > BackoffDelay()) {
        // At most once a round trip of the empty link (and every 200 ms at least), so
        // that one queue is not answered twice; the round trip of the full link would
        // grow with the very queue to be drained.
        const std::uint32_t spacingMs = std::max<std::uint32_t>(200, minRttUs_ / 1000);
        if (lastMs_ - lastBackoffMs_ >= spacingMs || probing_) {
            // Down to what the link carried for pictures, but by no more than half at
            // once (a quarter when pictures already wait twice as long as they should):
            // early in a call, or after an idle spell, that figure is still low.
            double next = 0.75 * target_;
            if (measured > 0) next = std::min(next, 0.85 * (measured - otherRate));
            const double floor = trusted ? 0.0 : delay > 2 * BackoffDelay() ? 0.25 : 0.5;
            target_ = std::max({kMinTarget, next, floor * target_});
            probing_ = false;
            lastBackoffMs_ = lastMs_;
        }
        return;
    }
    if (delay > kGrowDelay || seconds <= 0) return;
    // Fast growth until the first push back; then slowly at first after each one, and
    // faster the longer the link keeps up.
    const double sinceBackoff = (lastMs_ - lastBackoffMs_) / 1000.0;
    const double growth = probing_ ? 1.0 : std::min(0.5, 0.05 + 0.05 * sinceBackoff);
    const double sentRate = WindowRate(&Sample::video);
    // Pictures that leave room in the target (the user's quality reached, a still scene)
    // do not make it grow: it would not be a rate the link has shown it carries.
    const double ceiling = std::max(kStartTarget, 2.0 * sentRate);
    if (target_ < ceiling) target_ = std::min(ceiling, target_ * (1.0 + growth * seconds));
}

void RateControl::Sent(std::uint32_t nowMs, std::size_t bytes, bool keyFrame) {
    if (!pending_) return;
    pending_ = false;
    tokens_ -= static_cast<double>(bytes);
    videoBytes_ += bytes;
    if (!handed_.empty()) NoteHanded(nowMs, handed_.back().total + bytes);
    // A key frame costs what it costs; the quality follows the inter frames.
    if (keyFrame) return;
    // One picture's share of the target: at the camera's rate, but never less than at ten
    // pictures a second, below which fewer pictures are sent rather than worse ones.
    const double budget = std::max(1.0, target_ * std::max(framePeriod_, kLeastShareSeconds));
    const double ratio = static_cast<double>(bytes) / budget;
    // About six quality steps halve a picture.
    if (ratio > 1.15)
        quality_ -= std::max(1, static_cast<std::int32_t>(std::lround(6.0 * std::log2(ratio))));
    else if (ratio < 0.6)
        quality_ += 1;
    quality_ = std::clamp(quality_, std::min(kMinQuality, userQuality_), userQuality_);
}

double RateControl::BackoffDelay() const {
    return std::clamp(0.2 - minRttUs_ / 2e6, kLeastBackoffDelay, kMostBackoffDelay);
}

std::uint32_t RateControl::TargetBitsPerSecond() const {
    return static_cast<std::uint32_t>(std::min(target_ * 8.0, 4.0e9));
}

std::uint64_t RateControl::QueueBound() const {
    return std::max(kQueueFloor, static_cast<std::uint64_t>(target_ * kQueueSeconds));
}

}  // namespace vorma
