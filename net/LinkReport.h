// What the data connection carries, as a sender that adapts its rate reads it: the bytes
// still waiting on this side and what the kernel's TCP has measured.
#pragma once

#include <cstdint>

namespace vorma {

struct LinkReport {
    // In the writer queue, not yet handed to the socket (the message being written counts
    // whole until it is done).
    std::uint64_t queuedBytes = 0;
    // Handed to the socket but not yet sent.
    std::uint64_t unsentBytes = 0;
    // Sent but not yet acknowledged by the peer.
    std::uint64_t unackedBytes = 0;
    // Acknowledged by the peer since the connection began.
    std::uint64_t ackedBytes = 0;
    // The kernel's latest delivery rate (bytes per second), 0 while unknown.
    std::uint64_t deliveryRate = 0;
    // The delivery rate was measured while this side had too little to send: it is then
    // what was sent, not what the link can carry.
    bool deliveryAppLimited = true;
    // Smoothed round-trip time in microseconds, 0 while unknown.
    std::uint32_t rttUs = 0;
    // False when the socket's figures could not be read (only queuedBytes is then known).
    bool tcpKnown = false;
};

// Reads the socket's figures into `report` (the TCP_INFO and queue sizes of a connected
// TCP socket); leaves them and tcpKnown untouched when the socket gives none. Never waits.
void ReadTcpFigures(int fd, LinkReport& report);

// The kernel keeps at most this many unsent bytes of the data socket, so that what waits
// to be sent waits in the writer queue, where sound passes video.
inline constexpr int kUnsentLowWater = 16 * 1024;

// Sets a connected TCP socket up for media: kUnsentLowWater, and every message sent at
// once (no Nagle delay, which would hold a sound block for a round trip while anything is
// unacknowledged). False when the kernel refused either.
bool TuneForMedia(int fd);

}  // namespace vorma
