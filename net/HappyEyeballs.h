// Connecting to the first of several addresses that answers: the next address is tried
// when the attempts under way have not connected within a short delay, or at once when
// they all failed (Happy Eyeballs, RFC 8305, without its resolution stage).
#pragma once

#include <chrono>
#include <vector>

#include "net/Endpoint.h"
#include "net/Socket.h"

namespace vorma {

inline constexpr std::chrono::milliseconds kNextAttemptDelay{250};

struct ConnectOutcome {
    int fd = -1;             // the connected socket (blocking), or -1
    int error = 0;           // why none connected
    bool stopped = false;    // `wake` was signalled; every attempt has been closed
    std::size_t winner = 0;  // the index of the connected address
};

// The losing attempts are closed before this returns, so a peer that answers late sees
// its connection end at once.
ConnectOutcome ConnectFirst(const std::vector<Endpoint>& targets, const WakePipe& wake,
                            std::chrono::milliseconds delay = kNextAttemptDelay);

// Errors that say the address cannot be reached from this network at all.
bool IsNoRouteError(int error);

}  // namespace vorma
