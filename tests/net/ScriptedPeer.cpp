/*
 * Drives one end of a connection with time limits, over a raw descriptor or, after StartTls,
 * through a TLS channel. Send, Read and WaitForEnd loop over helpers that move some bytes and set
 * the poll event to wait for next; each loop keeps one deadline fixed at its start. Connect and
 * RawListener::Accept supply the descriptor, which the peer then owns until Close, Reset or a
 * move. The remaining functions capture the first TLS record of a real client and count
 * descriptors and threads.
 */
#include "tests/net/ScriptedPeer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "net/Socket.h"

#include "net/Endpoint.h"

namespace vorma::test {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because poll takes a negative timeout as "wait forever". The cast drops
// fractions: 1.7 ms left gives 1, and 0.4 ms gives 0, a poll that only looks.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// True for whatever poll reports, an error or hang-up included; the send or receive that follows
// finds out which. The timeout is worked out anew each round, so signals that interrupt poll do
// not lengthen the wait.
bool WaitFd(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, MillisecondsLeft(deadline));
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

// A numeric address of either family ("127.0.0.1", "::1") and a port.
Endpoint At(const std::string& host, std::uint16_t port) {
    // Only IPv6 text contains a colon, so that picks the family. Text that does not parse leaves a
    // default Endpoint with just the port set.
    Endpoint address =
        ParseNumericHost(host, host.find(':') != std::string::npos ? AF_INET6 : AF_INET)
            .value_or(Endpoint{});
    address.SetPort(port);
    return address;
}

std::size_t CountEntries(const char* path) {
    DIR* dir = ::opendir(path);
    if (dir == nullptr) return 0;
    std::size_t count = 0;
    while (dirent* entry = ::readdir(dir)) {
        // Leaves out "." and "..", which readdir lists too.
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    return count;
}

}  // namespace

ScriptedPeer::~ScriptedPeer() {
    Close();
}

// The connection held so far is closed first, and `other` gives up its descriptor so that its
// destructor does not close it. Without the self check, Close would end the very connection being
// kept.
ScriptedPeer& ScriptedPeer::operator=(ScriptedPeer&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        error_ = other.error_;
        tls_ = std::move(other.tls_);
        other.fd_ = -1;
    }
    return *this;
}

bool ScriptedPeer::StartTls(std::shared_ptr<const PhoneIdentity> identity, TlsRole role) {
    const auto context = TlsContext::Make(std::move(identity));
    if (!context || fd_ < 0) return false;
    // Nothing signals this pipe, so no stop request cuts the handshake short.
    WakePipe never;
    // Writes on the channel raise SIGPIPE once the phone has hung up.
    BlockBrokenPipeSignal();
    HandshakeOutcome outcome = HandshakeOutcome::Failed;
    tls_ = TlsChannel::Handshake(context, fd_, role, never, outcome);
    return tls_ != nullptr;
}

// TLS may have to read before it can write, so the channel gets waitFor to change. On the plain
// path MSG_DONTWAIT keeps a blocking socket from outlasting the caller's deadline, and
// MSG_NOSIGNAL turns a partner's hang-up into EPIPE.
ssize_t ScriptedPeer::SendSome(std::span<const std::uint8_t> bytes, short& waitFor) {
    waitFor = POLLOUT;
    if (tls_) return tls_->Send(bytes.data(), bytes.size(), waitFor);
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

ssize_t ScriptedPeer::ReceiveSome(std::uint8_t* data, std::size_t size, short& waitFor) {
    waitFor = POLLIN;
    if (tls_) return tls_->Receive(data, size, waitFor);
    return ::recv(fd_, data, size, MSG_DONTWAIT);
}

// The channel may hold bytes already taken off the socket. poll cannot see those and would wait
// for data that is here.
bool ScriptedPeer::WaitToReceive(short events, Clock::time_point deadline) {
    return (tls_ && tls_->ReceivePending()) || WaitFd(fd_, events, deadline);
}

ScriptedPeer ScriptedPeer::Connect(std::uint16_t port, const std::string& host) {
    return Connect(port, Options{}, host);
}

ScriptedPeer ScriptedPeer::Connect(std::uint16_t port, const Options& options,
                                   const std::string& host) {
    ScriptedPeer peer;
    const Endpoint address = At(host, port);
    const int fd = ::socket(address.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        peer.error_ = errno;
        return peer;
    }
    // Has to precede connect, since the TCP handshake settles the window scale from the buffer
    // size.
    if (options.receiveBuffer > 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &options.receiveBuffer,
                     sizeof options.receiveBuffer);
    }
    if (::connect(fd, address.Address(), address.length) != 0) {
        // Saved before close, which may overwrite errno.
        peer.error_ = errno;
        ::close(fd);
        return peer;
    }
    // Small scripted writes go out at once instead of being held back to be joined with later
    // ones.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    peer.fd_ = fd;
    return peer;
}

// One 20 second limit covers all the bytes, however many partial sends they take. After false,
// some of them may already be on their way; an empty span succeeds without touching the socket.
bool ScriptedPeer::Send(std::span<const std::uint8_t> bytes) {
    const auto deadline = Clock::now() + kDefaultWait;
    while (!bytes.empty()) {
        short waitFor = POLLOUT;
        const ssize_t n = SendSome(bytes, waitFor);
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!WaitFd(fd_, waitFor, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Sends the header alone and does not check `length`, so a test can announce a payload that is
// negative, too large or missing.
bool ScriptedPeer::SendHeader(std::uint8_t marker, std::uint8_t type, std::int32_t length) {
    std::uint8_t bytes[kMessageHeaderSize];
    EncodeHeader(MessageHeader{marker, type, 0, length}, bytes);
    return Send(bytes);
}

bool ScriptedPeer::SendMessage(MessageType type, std::span<const std::uint8_t> payload) {
    return Send(BuildMessage(type, payload));
}

// Bytes that came before a failure are dropped with it. A count of 0 gives an empty vector at
// once, as for a message without payload.
std::optional<std::vector<std::uint8_t>> ScriptedPeer::Read(std::size_t count,
                                                            std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    std::vector<std::uint8_t> bytes(count);
    std::size_t fill = 0;
    short waitFor = POLLIN;
    while (fill < count) {
        if (!WaitToReceive(waitFor, deadline)) return std::nullopt;
        const ssize_t n = ReceiveSome(bytes.data() + fill, count - fill, waitFor);
        if (n > 0) {
            fill += static_cast<std::size_t>(n);
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            return std::nullopt;
        }
    }
    return bytes;
}

std::optional<PeerMessage> ScriptedPeer::ReadMessage(std::chrono::milliseconds wait) {
    const auto header = Read(kMessageHeaderSize, wait);
    if (!header) return std::nullopt;
    PeerMessage message;
    message.header = DecodeHeader(header->data());
    // Checked before the cast below, where -1 would become an enormous size_t. The wait applies to
    // header and payload separately, so a call can take twice as long.
    if (message.header.length < 0 || message.header.length > kMaxPayloadLength) {
        return std::nullopt;
    }
    auto payload = Read(static_cast<std::size_t>(message.header.length), wait);
    if (!payload) return std::nullopt;
    message.payload = std::move(*payload);
    return message;
}

bool ScriptedPeer::WaitForEnd(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    std::uint8_t buffer[4096];
    short waitFor = POLLIN;
    for (;;) {
        if (!WaitToReceive(waitFor, deadline)) return false;
        const ssize_t n = ReceiveSome(buffer, sizeof buffer, waitFor);
        if (n == 0) return true;
        // A reset counts as an end as well.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return true;
    }
}

// The channel goes first because it works on the descriptor. Setting -1 makes a second Close, such
// as the destructor's, do nothing.
void ScriptedPeer::Close() {
    tls_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void ScriptedPeer::Reset() {
    if (fd_ < 0) return;
    // Lingering for zero seconds makes close drop unsent data and send a reset.
    const linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    Close();
}

RawListener::RawListener(int backlog, const std::string& host, std::uint16_t port) {
    Endpoint address = At(host, port);
    fd_ = ::socket(address.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (fd_ >= 0 && address.Family() == AF_INET6)
        ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    // getsockname reads back the port the system chose for port 0. If one step fails, the later
    // ones are skipped and the listener stays invalid, with port 0.
    if (fd_ < 0 || ::bind(fd_, address.Address(), address.length) != 0 ||
        ::listen(fd_, backlog) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address.address), &address.length) != 0) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return;
    }
    port_ = address.Port();
}

RawListener::~RawListener() {
    if (fd_ >= 0) ::close(fd_);
}

ScriptedPeer RawListener::Accept(std::chrono::milliseconds wait) {
    // The time limit lies here, as accept4 on this blocking socket has none.
    if (!WaitFd(fd_, POLLIN, Clock::now() + wait)) return ScriptedPeer();
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    return fd >= 0 ? ScriptedPeer(fd) : ScriptedPeer();
}

// A real client handshake runs on a thread over a socket pair, and this end reads its first record
// without answering. The client then waits for a reply until the pipe is signalled. Empty when a
// step fails.
std::vector<std::uint8_t> CaptureClientHello() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return {};
    const auto context = TlsContext::Make(PhoneIdentity::Ephemeral());
    WakePipe stop;
    std::thread client([&] {
        HandshakeOutcome outcome;
        TlsChannel::Handshake(context, fds[0], TlsRole::Client, stop, outcome);
    });
    std::vector<std::uint8_t> hello;
    ScriptedPeer server(fds[1]);
    // The record header says how long the whole hello is.
    if (auto header = server.Read(5, std::chrono::seconds(5))) {
        // Bytes 3 and 4 hold the length, high byte first: 0x01 0x2c gives 300.
        const std::size_t length = (std::size_t{(*header)[3]} << 8) | (*header)[4];
        if (auto body = server.Read(length, std::chrono::seconds(5))) {
            hello = *header;
            hello.insert(hello.end(), body->begin(), body->end());
        }
    }
    // The thread must be stopped and joined before its descriptor is closed below.
    stop.Signal();
    client.join();
    ::close(fds[0]);
    return hello;
}

std::uint16_t UnusedPort() {
    RawListener listener;
    return listener.Port();
}

// Includes the descriptor that reads the directory itself, so compare two counts rather than rely
// on one.
std::size_t OpenDescriptorCount() {
    return CountEntries("/proc/self/fd");
}
std::size_t ThreadCount() {
    return CountEntries("/proc/self/task");
}

}  // namespace vorma::test
