// The figures of a call, computed once a second by the call's media and shown by the
// statistics view: 27 rates in bits per second, then two frame rates.
#pragma once

#include <cstdint>

namespace vorma {

// Nine rates of one kind (current, average or peak), in this order.
struct TrafficRates {
    std::uint32_t audioReceived;
    std::uint32_t audioSent;
    std::uint32_t audioBoth;
    std::uint32_t videoReceived;
    std::uint32_t videoSent;
    std::uint32_t videoBoth;
    std::uint32_t allReceived;
    std::uint32_t allSent;
    std::uint32_t allBoth;
};

struct CallStatistics {
    // "No value yet" of a rate and of a frame rate.
    static constexpr std::uint32_t kNoRate = 0xFFFFFFFFu;
    static constexpr float kNoFrameRate = -1.0f;

    TrafficRates current{kNoRate, kNoRate, kNoRate, kNoRate, kNoRate,
                         kNoRate, kNoRate, kNoRate, kNoRate};  // positions 1-9
    TrafficRates average = current;                            // positions 10-18
    TrafficRates peak = current;                               // positions 19-27
    float framesReceivedPerSecond = kNoFrameRate;              // position 28
    float framesSentPerSecond = kNoFrameRate;                  // position 29
};

// The rate at position 1 to 27; kNoRate outside that range.
std::uint32_t RateAt(const CallStatistics& stats, int position);
void SetRateAt(CallStatistics& stats, int position, std::uint32_t value);

}  // namespace vorma
