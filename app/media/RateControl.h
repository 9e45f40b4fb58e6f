// The video sender's rate control: from what the connection really carries (bytes the
// peer's TCP acknowledged, the round-trip time, the bytes still waiting on this side) it
// keeps a target rate for the pictures, decides for each grabbed picture whether it is
// sent and with which coding quality, so that pictures never queue up behind a slow link.
// A picture that is not sent is never encoded, so the encoder's reference stays the last
// picture the partner decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "net/LinkReport.h"

namespace vorma {

struct RateDecision {
    bool send = true;
    std::int32_t quality = 0;
};

class RateControl {
  public:
    // The target rate starts here, and never falls below kMinTarget (bytes per second).
    static constexpr double kStartTarget = 32'000;
    static constexpr double kMinTarget = 1'000;
    // Pictures wait on this side for at most about this long at the target rate.
    static constexpr double kQueueSeconds = 0.1;
    // Bytes that may always wait, so that one small picture fits on any link.
    static constexpr std::uint64_t kQueueFloor = 6 * 1024;
    // The lowest quality used while the link is short.
    static constexpr std::int32_t kMinQuality = 1;
    // The quality of a call's first pictures, while the link is not known yet.
    static constexpr std::int32_t kStartQuality = 25;

    // Call start: forgets the last call's link.
    void Start(std::uint32_t nowMs);
    // Before a picture is encoded. `otherBytes`: every byte of other messages (sound)
    // handed to the connection since the call began. `userQuality`: the upper bound.
    RateDecision Decide(std::uint32_t nowMs, const LinkReport& link, std::uint64_t otherBytes,
                        std::int32_t userQuality);
    // The picture decided on went to the connection with `bytes` bytes.
    void Sent(std::uint32_t nowMs, std::size_t bytes, bool keyFrame);

    // Target rate of the pictures in bits per second.
    std::uint32_t TargetBitsPerSecond() const;
    // The last measured round-trip time in milliseconds; 0 while unknown.
    std::uint32_t RoundTripMs() const { return rttUs_ / 1000; }
    // The most bytes that may wait on this side before a picture is skipped.
    std::uint64_t QueueBound() const;
    std::int32_t Quality() const { return quality_; }

  private:
    struct Sample {
        std::uint32_t ms;
        std::uint64_t acked;
        std::uint64_t other;
        std::uint64_t video;
    };
    // Rate in bytes per second of one of the sample's totals over the last window.
    template <typename Member>
    double WindowRate(Member member) const;
    void Adapt(double seconds, double delay, double measured, bool trusted, double otherRate);
    // Remembers that `total` bytes had been handed to the connection by `nowMs`.
    void NoteHanded(std::uint32_t nowMs, std::uint64_t total);
    // The wait above which the target falls, in seconds.
    double BackoffDelay() const;
    // Seconds the oldest of the `waiting` bytes has waited, of `total` handed over.
    double WaitOfOldest(std::uint32_t nowMs, std::uint64_t total, std::uint64_t waiting) const;

    bool started_ = false;
    std::uint32_t lastMs_ = 0;
    std::uint32_t lastBackoffMs_ = 0;
    bool probing_ = true;  // fast growth until the link first pushes back
    double target_ = kStartTarget;
    double tokens_ = 0;
    double framePeriod_ = 0.25;  // seconds between pictures, smoothed
    std::int32_t quality_ = -1;
    std::int32_t userQuality_ = 0;
    bool pending_ = false;  // a picture was decided on and not yet reported sent
    std::uint64_t videoBytes_ = 0;
    std::uint32_t rttUs_ = 0;
    std::uint32_t minRttUs_ = 0;
    std::uint32_t minRttMs_ = 0;  // when minRttUs_ was taken
    std::deque<Sample> samples_;
    struct Handed {
        std::uint32_t ms;
        std::uint64_t total;
    };
    std::deque<Handed> handed_;
};

}  // namespace vorma
