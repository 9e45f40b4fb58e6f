// Byte and frame counters of the current call, shared by the main thread and the video
// sender thread; every update is atomic so that none is lost.
#pragma once

#include <atomic>
#include <cstdint>

namespace vorma {

struct TrafficByteCounts {
    std::uint32_t sentTotal = 0;
    std::uint32_t sentAudio = 0;
    std::uint32_t sentVideo = 0;
    std::uint32_t receivedTotal = 0;
    std::uint32_t receivedAudio = 0;
    std::uint32_t receivedVideo = 0;
};

struct TrafficCounters {
    std::atomic<std::uint32_t> sentTotal{0};
    std::atomic<std::uint32_t> sentAudio{0};
    std::atomic<std::uint32_t> sentVideo{0};
    std::atomic<std::uint32_t> receivedTotal{0};
    std::atomic<std::uint32_t> receivedAudio{0};
    std::atomic<std::uint32_t> receivedVideo{0};
    std::atomic<std::uint32_t> framesSent{0};
    std::atomic<std::uint32_t> framesReceived{0};
    std::atomic<std::uint32_t> callBeginTick{0};

    // Reads the six byte counters and sets them to 0, each in one atomic step, so that
    // a byte counted between reading and resetting is not lost.
    TrafficByteCounts TakeByteCounts();
    // Call start: every counter to 0 and the call start tick taken.
    void ResetForCallStart(std::uint32_t tick);
};

}  // namespace vorma
