#include "net/HappyEyeballs.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vorma {
namespace {

using Clock = std::chrono::steady_clock;

struct Attempt {
    int fd;
    std::size_t index;
};

class Attempts {
  public:
    ~Attempts() { CloseAll(); }
    std::vector<Attempt>& List() { return list_; }
    void CloseAll() {
        for (const Attempt& a : list_) ::close(a.fd);
        list_.clear();
    }
    // Gives up the attempt at position i, keeping its descriptor open.
    int Release(std::size_t i) {
        const int fd = list_[i].fd;
        list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i));
        return fd;
    }
    void Close(std::size_t i) { ::close(Release(i)); }

  private:
    std::vector<Attempt> list_;
};

bool SetBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Keeps the error that tells most: a refusal or a time-out says more than a missing route
// of one family.
void NoteError(int& kept, int error) {
    if (kept == 0 || (IsNoRouteError(kept) && !IsNoRouteError(error))) kept = error;
}

}  // namespace

bool IsNoRouteError(int error) {
    // EADDRNOTAVAIL: the machine has no address of its own that could reach the target
    // (an IPv6 address on a network without IPv6).
    return error == ENETUNREACH || error == EHOSTUNREACH || error == ENETDOWN ||
           error == EADDRNOTAVAIL || error == EAFNOSUPPORT;
}

ConnectOutcome ConnectFirst(const std::vector<Endpoint>& targets, const WakePipe& wake,
                            std::chrono::milliseconds delay) {
    ConnectOutcome outcome;
    Attempts attempts;
    std::size_t next = 0;
    Clock::time_point nextStart = Clock::now();
    const auto win = [&](std::size_t position) {
        outcome.winner = attempts.List()[position].index;
        outcome.fd = attempts.Release(position);
        attempts.CloseAll();
        if (!SetBlocking(outcome.fd)) {
            outcome.error = errno;
            ::close(outcome.fd);
            outcome.fd = -1;
        }
        return outcome;
    };
    for (;;) {
        // Start the next attempt when its time has come or nothing else is under way.
        while (next < targets.size() && (attempts.List().empty() || Clock::now() >= nextStart)) {
            const Endpoint& target = targets[next];
            const int fd = ::socket(target.Family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0) {
                NoteError(outcome.error, errno);
                ++next;
                continue;
            }
            attempts.List().push_back({fd, next++});
            if (::connect(fd, target.Address(), target.length) == 0) {
                return win(attempts.List().size() - 1);
            }
            if (errno != EINPROGRESS) {
                NoteError(outcome.error, errno);
                attempts.Close(attempts.List().size() - 1);
                continue;
            }
            nextStart = Clock::now() + delay;
        }
        if (attempts.List().empty()) {
            if (outcome.error == 0) outcome.error = EADDRNOTAVAIL;  // nothing to try
            return outcome;
        }

        std::vector<pollfd> fds;
        for (const Attempt& a : attempts.List()) fds.push_back({a.fd, POLLOUT, 0});
        fds.push_back({wake.ReadFd(), POLLIN, 0});
        int timeout = -1;
        if (next < targets.size()) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(nextStart - Clock::now()).count();
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        const int n = ::poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno != EINTR) {
            outcome.error = errno;
            return outcome;
        }
        if (fds.back().revents != 0) {
            outcome.stopped = true;
            return outcome;
        }
        // The earliest attempt that stands wins; failed ones make room for the next address.
        // Reading SO_ERROR clears it, so each is read once.
        std::vector<int> errors(attempts.List().size(), -1);
        for (std::size_t i = 0; i < errors.size(); ++i) {
            if (fds[i].revents == 0) continue;
            errors[i] = PendingSocketError(fds[i].fd);
            if (errors[i] == 0) return win(i);
        }
        for (std::size_t i = errors.size(); i-- > 0;) {
            if (errors[i] < 0) continue;
            NoteError(outcome.error, errors[i]);
            attempts.Close(i);
            nextStart = Clock::now();
        }
    }
}

}  // namespace vorma
