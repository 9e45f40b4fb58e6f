/*
 * Maps a position number to one of the 27 rates through Slot, which reading and writing share;
 * other positions read as kNoRate and ignore writes.
 */
#include "video/CallStatistics.h"

#include <array>

namespace vorma {
namespace {

std::uint32_t* Slot(CallStatistics& s, int position) {
    if (position < 1 || position > 27) return nullptr;
    std::array<TrafficRates*, 3> groups{&s.current, &s.average, &s.peak};
    // Position 14 gives group 13 / 9 = 1, the average, and field 13 % 9 = 4, videoSent.
    TrafficRates& g = *groups[static_cast<std::size_t>((position - 1) / 9)];
    std::array<std::uint32_t*, 9> fields{&g.audioReceived, &g.audioSent, &g.audioBoth,
                                         &g.videoReceived, &g.videoSent, &g.videoBoth,
                                         &g.allReceived,   &g.allSent,   &g.allBoth};
    return fields[static_cast<std::size_t>((position - 1) % 9)];
}

}  // namespace

std::uint32_t RateAt(const CallStatistics& stats, int position) {
    // The cast only lets a const object use Slot; nothing is written through the pointer.
    const std::uint32_t* v = Slot(const_cast<CallStatistics&>(stats), position);
    return v ? *v : CallStatistics::kNoRate;
}

void SetRateAt(CallStatistics& stats, int position, std::uint32_t value) {
    if (std::uint32_t* v = Slot(stats, position)) *v = value;
}

}  // namespace vorma
