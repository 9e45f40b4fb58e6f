// The far end of a call connection driven byte by byte by a test: it connects or
// accepts, sends any bytes or headers (valid or not), reads what arrives, or stops
// reading altogether.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/MessageFormat.h"
#include "net/PhoneIdentity.h"
#include "net/TlsChannel.h"

namespace vorma::test {

struct PeerMessage {
    MessageHeader header;
    std::vector<std::uint8_t> payload;
};

class ScriptedPeer {
  public:
    static constexpr std::chrono::seconds kDefaultWait{20};

    struct Options {
        // Shrinks the receive buffer before connecting, so that a peer that never
        // reads stalls the sender quickly.
        int receiveBuffer = 0;
    };

    ScriptedPeer() = default;
    explicit ScriptedPeer(int fd) : fd_(fd) {}
    ~ScriptedPeer();
    ScriptedPeer(ScriptedPeer&& other) noexcept
        : fd_(other.fd_), error_(other.error_), tls_(std::move(other.tls_)) {
        other.fd_ = -1;
    }
    ScriptedPeer& operator=(ScriptedPeer&& other) noexcept;

    // Connects to host:port (blocking; a numeric IPv4 or IPv6 host); errno is kept in
    // Error() on failure.
    static ScriptedPeer Connect(std::uint16_t port, const std::string& host = "127.0.0.1");
    static ScriptedPeer Connect(std::uint16_t port, const Options& options,
                                const std::string& host = "127.0.0.1");

    // Runs a TLS handshake as `role` with `identity`; afterwards every send and read goes
    // through the channel. False (and the peer stays plain) when it did not complete.
    bool StartTls(std::shared_ptr<const PhoneIdentity> identity, TlsRole role = TlsRole::Client);
    const TlsChannel* Tls() const { return tls_.get(); }

    bool Connected() const { return fd_ >= 0; }
    int Error() const { return error_; }
    int Fd() const { return fd_; }

    bool Send(std::span<const std::uint8_t> bytes);
    bool SendHeader(std::uint8_t marker, std::uint8_t type, std::int32_t length);
    bool SendMessage(MessageType type, std::span<const std::uint8_t> payload = {});

    // Exactly `count` bytes, or nothing when the stream ends or the wait runs out.
    std::optional<std::vector<std::uint8_t>> Read(std::size_t count,
                                                  std::chrono::milliseconds wait = kDefaultWait);
    std::optional<PeerMessage> ReadMessage(std::chrono::milliseconds wait = kDefaultWait);
    // Reads and discards until the stream ends (true) or the wait runs out (false).
    bool WaitForEnd(std::chrono::milliseconds wait = kDefaultWait);

    // Ends the connection with a FIN (Close) or a reset (Reset).
    void Close();
    void Reset();

  private:
    ssize_t SendSome(std::span<const std::uint8_t> bytes, short& waitFor);
    ssize_t ReceiveSome(std::uint8_t* data, std::size_t size, short& waitFor);
    bool WaitToReceive(short events, std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    int error_ = 0;
    std::unique_ptr<TlsChannel> tls_;
};

// The ClientHello that a TLS phone sends first, as bytes (for cutting it short).
std::vector<std::uint8_t> CaptureClientHello();

// A plain listening socket on one numeric address (127.0.0.1 unless given; an IPv6 one
// takes IPv6 callers only) for the connector to reach. Port 0 picks a free port.
class RawListener {
  public:
    explicit RawListener(int backlog = 5, const std::string& host = "127.0.0.1",
                         std::uint16_t port = 0);
    ~RawListener();
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    bool Valid() const { return fd_ >= 0; }
    std::uint16_t Port() const { return port_; }
    // The next incoming connection, or an unconnected peer when none came within `wait`.
    ScriptedPeer Accept(std::chrono::milliseconds wait = ScriptedPeer::kDefaultWait);

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A port on which nothing listens right now (bound and released again).
std::uint16_t UnusedPort();
// Descriptors and threads of this process, for leak checks.
std::size_t OpenDescriptorCount();
std::size_t ThreadCount();

}  // namespace vorma::test
