// Socket descriptors shared between the manager and its threads. A descriptor is closed
// only when the last holder lets go, so no thread can ever use a number that was closed
// and handed out again; waking a blocked thread goes through Shutdown or a WakePipe.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>

#include "net/NetNotification.h"

namespace vorma {

class Socket {
  public:
    Socket(int fd, SocketId id) : fd_(fd), id_(id) {}
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int Fd() const { return fd_; }
    SocketId Id() const { return id_; }
    // Ends the connection for every thread that uses the socket (reads then see the end
    // of the stream); the descriptor itself stays valid until the destructor.
    void Shutdown(int how);

  private:
    const int fd_;
    const SocketId id_;
};

// A pipe whose read end becomes readable once Signal() was called; threads poll it next
// to their socket so that stopping them takes effect even while they wait.
class WakePipe {
  public:
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    bool Valid() const { return read_ >= 0; }
    int ReadFd() const { return read_; }
    void Signal();
    void Drain();

  private:
    int read_ = -1;
    int write_ = -1;
};

enum class WaitResult { Ready, Woken, TimedOut, Failed };

// Waits until `fd` shows `events` or `wake` is signalled, for at most `timeout` when
// given. Failed leaves errno set.
WaitResult WaitForSocket(int fd, short events, const WakePipe& wake,
                         std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// The pending error of a socket (SO_ERROR), or errno when it cannot be read.
int PendingSocketError(int fd);

}  // namespace vorma
