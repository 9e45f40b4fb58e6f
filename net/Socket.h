// Socket descriptors shared between the manager and its threads. A descriptor is closed
// only when the last holder lets go, so no thread can ever use a number that was closed
// and handed out again; waking a blocked thread goes through Shutdown or a WakePipe.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "net/NetNotification.h"
#include "net/PeerSecurity.h"

namespace vorma {

class TlsChannel;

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

    // How the call's messages travel on the connection. Undecided (an accepted socket of
    // a phone that speaks TLS) until the receiver has seen the first byte; nothing can be
    // sent before. Plain and Tls are set once, before the socket is announced or before
    // the receiver posts its first message.
    enum class Layer { Undecided, Plain, Tls };
    void SetPlain();
    void SetChannel(std::unique_ptr<TlsChannel> channel);
    Layer GetLayer();
    PeerSecurity Security();

    // Like recv and send without waiting, on whichever layer: bytes moved, 0 at the end of
    // the stream (Receive), or -1 with errno set; for EAGAIN, `waitFor` holds the poll
    // events to wait for.
    ssize_t Receive(std::uint8_t* data, std::size_t size, short& waitFor);
    ssize_t Send(const std::uint8_t* data, std::size_t size, short& waitFor);
    // Received bytes wait above the socket, so polling it could wait for nothing.
    bool ReceivePending();

  private:
    std::shared_ptr<TlsChannel> Channel();

    const int fd_;
    const SocketId id_;
    std::mutex mutex_;
    Layer layer_ = Layer::Undecided;
    std::shared_ptr<TlsChannel> channel_;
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

// Writes on a TLS channel go through write(), which raises SIGPIPE on a closed
// connection; each network thread that writes keeps the signal blocked for itself.
void BlockBrokenPipeSignal();

// The pending error of a socket (SO_ERROR), or errno when it cannot be read.
int PendingSocketError(int fd);

}  // namespace vorma
