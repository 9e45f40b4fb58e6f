// Phones for tests: a real phone (real connection manager and main window) with fakes for
// everything that would block or need a desktop, plus a scripted raw-socket peer and a
// wait that runs the event loop until a condition holds.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/IncomingCallDialog.h"
#include "app/Phone.h"
#include "net/MessageFormat.h"
#include "tests/app/CallFakes.h"
#include "net/Socket.h"
#include "net/TlsChannel.h"

namespace vorma::test {

// Runs the event loop until `done` holds; false after a generous time-out.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The incoming call dialog of the process while one exists (a window of its own).
inline IncomingCallDialog* FindIncomingDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<IncomingCallDialog*>(w)) return d;
    return nullptr;
}

// A free loopback port: bound once, released, then used by a phone.
inline std::uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Whether a socket can be bound to ::1 here (some containers have no IPv6 at all).
inline bool HasIPv6Loopback() {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return bound;
}

// Connects to 127.0.0.1:`port`; -1 when refused.
inline int ConnectLoopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The parts of a phone that would need a desktop or block, as fakes.
struct FakeDesktop {
    FakeBoxes boxes;
    FakeRing ring;
    FakeIncoming incoming;
    FakeTray tray;
    FakeNotificationService notifications;
    FakeTimers timers;
    FakeChooser chooser;

    // The phone's parts with these fakes; everything else real.
    PhoneParts DesktopParts() {
        PhoneParts parts;
        parts.boxes = &boxes;
        parts.ring = &ring;
        parts.incoming = &incoming;
        parts.tray = &tray;
        parts.notifications = &notifications;
        parts.timers = &timers;
        parts.chooser = &chooser;
        return parts;
    }
};

struct TestPhone : FakeDesktop {
    FakeMedia media;
    std::unique_ptr<Phone> phone;
    std::uint16_t port;

    // `adjust` changes settings and parts before the phone is built (e.g. real media).
    explicit TestPhone(const std::string& name, bool realDialog = false,
                       const std::function<void(Settings&, PhoneParts&)>& adjust = {})
        : port(FreePort()) {
        Settings s;
        s.NetworkPort = port;
        PhoneParts parts = DesktopParts();
        if (realDialog) parts.incoming = nullptr;
        parts.media = &media;
        parts.net.computerName = name;
        if (adjust) adjust(s, parts);
        phone = std::make_unique<Phone>(s, std::move(parts));
        phone->Start();
    }
    CallController& C() { return phone->Controller(); }
    CallState State() { return C().State(); }
    QString Status() { return phone->Status().StatusText(); }
    bool Listening() { return phone->Net().ListeningPort() == port; }
    void Dial(const QString& address) {
        chooser.next = AddressChoice{QStringLiteral("partner"), address};
        phone->OnCommand(command::Connect);
    }
    void Call(TestPhone& other) { Dial(QStringLiteral("127.0.0.1:%1").arg(other.port)); }
};

// A listener of the test's own on a free port of `host` (127.0.0.1 unless given); accepts
// one connection.
struct RawListener {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    std::uint16_t port = 0;
    explicit RawListener(std::uint32_t host = INADDR_LOOPBACK) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(host);
        ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
        ::listen(fd, 1);
        socklen_t len = sizeof at;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len);
        port = ntohs(at.sin_port);
    }
    ~RawListener() { ::close(fd); }
    int Accept(int timeoutMs = 10000) {
        pollfd p{fd, POLLIN, 0};
        if (!WaitFor([&] { return ::poll(&p, 1, 0) == 1; }, timeoutMs)) return -1;
        return ::accept(fd, nullptr, nullptr);
    }
};

// A peer speaking the wire format by hand over a blocking socket, or over TLS once
// StartTls has run.
struct ScriptedPeer {
    int fd = -1;
    std::unique_ptr<TlsChannel> tls;
    ScriptedPeer() = default;  // fd set by the test (an accepted socket)
    explicit ScriptedPeer(std::uint16_t port) : fd(ConnectLoopback(port)) {}
    ~ScriptedPeer() {
        tls.reset();
        if (fd >= 0) ::close(fd);
    }
    // The client side of a handshake with a phone that speaks TLS. The phone in this
    // thread answers only while the event loop runs, so the handshake runs beside it.
    bool StartTls(std::shared_ptr<const PhoneIdentity> identity) {
        const auto context = TlsContext::Make(std::move(identity));
        const WakePipe never;
        // Writes on the channel raise SIGPIPE once the phone has hung up.
        BlockBrokenPipeSignal();
        std::atomic<bool> done{false};
        std::thread handshake([&] {
            HandshakeOutcome outcome{};
            tls = TlsChannel::Handshake(context, fd, TlsRole::Client, never, outcome);
            done = true;
        });
        WaitFor([&] { return done.load(); }, 15000);
        handshake.join();
        return tls != nullptr;
    }
    // All of `bytes`, or false once the connection fails.
    bool SendBytes(std::span<const std::uint8_t> bytes) {
        if (!tls)
            return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                   static_cast<ssize_t>(bytes.size());
        while (!bytes.empty()) {
            short waitFor = POLLOUT;
            const ssize_t n = tls->Send(bytes.data(), bytes.size(), waitFor);
            if (n > 0) {
                bytes = bytes.subspan(static_cast<std::size_t>(n));
                continue;
            }
            pollfd p{fd, waitFor, 0};
            if (n == 0 || errno != EAGAIN || ::poll(&p, 1, 5000) != 1) return false;
        }
        return true;
    }
    bool Send(MessageType type, const std::vector<std::uint8_t>& payload = {}) {
        return SendBytes(BuildMessage(type, payload));
    }
    void Offer(const std::string& name) {
        const auto payload = EncodeCallOfferName(name);
        Send(MessageType::CallOffer, std::vector<std::uint8_t>(payload.begin(), payload.end()));
    }
    // Reads until the connection ends; true when it ended within the time-out. `types`
    // receives the types of the whole messages that came before the end.
    bool ReadToEnd(std::vector<std::uint8_t>* types = nullptr, int timeoutMs = 10000) {
        std::vector<std::uint8_t> bytes;
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            const int left = static_cast<int>(deadline.remainingTime());
            if (left <= 0 || ::poll(&p, 1, std::min(left, 50)) < 0) return false;
            QCoreApplication::processEvents();
            const bool pending = tls && tls->ReceivePending();
            if (!pending && !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            std::uint8_t buffer[4096];
            short waitFor = POLLIN;
            const ssize_t n = tls ? tls->Receive(buffer, sizeof buffer, waitFor)
                                  : ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EAGAIN) continue;
            if (n <= 0) break;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        if (types) {
            std::size_t at = 0;
            while (bytes.size() - at >= kMessageHeaderSize) {
                const MessageHeader h = DecodeHeader(bytes.data() + at);
                if (bytes.size() - at < kMessageHeaderSize + static_cast<std::size_t>(h.length))
                    break;
                types->push_back(h.type);
                at += kMessageHeaderSize + static_cast<std::size_t>(h.length);
            }
        }
        return true;
    }
};

}  // namespace vorma::test
