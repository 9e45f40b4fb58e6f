/*
 * Empties the call's atomic counters one at a time with exchanges, so the six values of one take
 * may stem from slightly different moments.
 */
#include "net/TrafficCounters.h"

namespace vorma {

TrafficByteCounts TrafficCounters::TakeByteCounts() {
    TrafficByteCounts counts;
    counts.sentTotal = sentTotal.exchange(0);
    counts.sentAudio = sentAudio.exchange(0);
    counts.sentVideo = sentVideo.exchange(0);
    counts.receivedTotal = receivedTotal.exchange(0);
    counts.receivedAudio = receivedAudio.exchange(0);
    counts.receivedVideo = receivedVideo.exchange(0);
    return counts;
}

void TrafficCounters::ResetForCallStart(std::uint32_t tick) {
    // The returned counts are dropped; only the zeroing matters here.
    TakeByteCounts();
    framesSent = 0;
    framesReceived = 0;
    callBeginTick = tick;
}

}  // namespace vorma
