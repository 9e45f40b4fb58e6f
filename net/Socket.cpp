/*
 * Moves bytes over a descriptor, either directly or through a TLS channel. The layer and the
 * channel change together under one mutex, and Receive and Send take their own reference to the
 * channel, so the transfer itself runs outside that lock. When nothing can be moved, the caller
 * gets EAGAIN and can pass the events left in waitFor to WaitForSocket, which watches a wake pipe
 * beside the socket.
 */
#include "net/Socket.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "net/TlsChannel.h"

namespace vorma {

Socket::~Socket() {
    // The channel goes first: it still refers to the descriptor.
    channel_.reset();
    if (fd_ >= 0) ::close(fd_);
}

void Socket::Shutdown(int how) {
    if (fd_ >= 0) ::shutdown(fd_, how);
}

void Socket::SetPlain() {
    std::lock_guard lock(mutex_);
    layer_ = Layer::Plain;
}

void Socket::SetChannel(std::unique_ptr<TlsChannel> channel) {
    std::lock_guard lock(mutex_);
    channel_ = std::move(channel);
    layer_ = Layer::Tls;
}

Socket::Layer Socket::GetLayer() {
    std::lock_guard lock(mutex_);
    return layer_;
}

PeerSecurity Socket::Security() {
    std::lock_guard lock(mutex_);
    PeerSecurity security;
    if (channel_) {
        security.encrypted = true;
        security.fingerprint = channel_->PeerFingerprint();
    }
    return security;
}

std::shared_ptr<TlsChannel> Socket::Channel() {
    std::lock_guard lock(mutex_);
    return channel_;
}

ssize_t Socket::Receive(std::uint8_t* data, std::size_t size, short& waitFor) {
    waitFor = POLLIN;
    // Unlike Send, this does not ask for a decided layer: without a channel it reads the raw
    // stream, even while Undecided.
    if (const auto channel = Channel()) return channel->Receive(data, size, waitFor);
    return ::recv(fd_, data, size, MSG_DONTWAIT);
}

ssize_t Socket::Send(const std::uint8_t* data, std::size_t size, short& waitFor) {
    waitFor = POLLOUT;
    std::shared_ptr<TlsChannel> channel;
    {
        // Layer and channel are read under one lock, so a SetChannel running at the same time is
        // seen either whole or not at all.
        std::lock_guard lock(mutex_);
        if (layer_ == Layer::Undecided) {
            // Plain bytes could land in a TLS handshake.
            errno = ENOTCONN;
            return -1;
        }
        channel = channel_;
    }
    if (channel) return channel->Send(data, size, waitFor);
    return ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool Socket::ReceivePending() {
    const auto channel = Channel();
    return channel && channel->ReceivePending();
}

WakePipe::WakePipe() {
    int fds[2];
    // Non-blocking on both ends: Signal cannot hang on a full pipe, and Drain's loop ends when the
    // pipe is empty. On failure both ends stay -1 and Valid() is false.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        read_ = fds[0];
        write_ = fds[1];
    }
}

WakePipe::~WakePipe() {
    if (read_ >= 0) ::close(read_);
    if (write_ >= 0) ::close(write_);
}

void WakePipe::Signal() {
    const char byte = 1;
    // A full pipe is already signalled; nothing else can go wrong that matters here.
    [[maybe_unused]] ssize_t n = ::write(write_, &byte, 1);
}

void WakePipe::Drain() {
    char buffer[64];
    while (::read(read_, buffer, sizeof buffer) > 0) {
    }
}

WaitResult WaitForSocket(int fd, short events, const WakePipe& wake,
                         std::optional<std::chrono::milliseconds> timeout) {
    using Clock = std::chrono::steady_clock;
    // Fixed once, so a wait restarted after EINTR gets what is left of the time, not the full
    // timeout again.
    const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {wake.ReadFd(), POLLIN, 0}};
        int wait = -1;
        if (timeout) {
            // Rounded up: with 0.4 ms left, poll gets 1 ms; rounding down to 0 would end the wait
            // early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        const int n = ::poll(fds, 2, wait);
        if (n < 0) {
            if (errno == EINTR) continue;
            return WaitResult::Failed;
        }
        // The wake pipe is looked at before the socket, so a stop wins even when data is ready
        // too.
        if (fds[1].revents != 0) return WaitResult::Woken;
        if (n == 0) return WaitResult::TimedOut;
        // Hang-up and error also count as ready: the next socket call reports them.
        if (fds[0].revents != 0) return WaitResult::Ready;
    }
}

void BlockBrokenPipeSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int PendingSocketError(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so a second call does not report the same error again.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

}  // namespace vorma
