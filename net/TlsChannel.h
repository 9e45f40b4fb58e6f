// TLS 1.3 on a call connection. Both sides present their self-signed certificate; any
// certificate is taken, as partners are told apart by their key's fingerprint alone,
// which the channel reports. The handshake runs in the connection's own thread with a
// bounded time and size; afterwards the receiver and the writer thread share the channel,
// each call into it made under the channel's lock and without waiting for the network.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "net/PhoneIdentity.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace vorma {

class WakePipe;

// The protocol name both sides must agree on.
inline constexpr char kAlpnProtocol[] = "vormaphone";
// The first byte of a TLS connection (a handshake record); a plain one starts with the
// message marker.
inline constexpr std::uint8_t kTlsHandshakeRecord = 0x16;

enum class TlsRole { Client, Server };

enum class HandshakeOutcome {
    Done,
    Stopped,      // the wake pipe was signalled
    NoTlsAnswer,  // client: the partner closed, reset or stayed silent without a byte back
                  // (for kSilentPartnerTime)
    Failed,       // malformed, refused, too large, too slow, or no certificate
};

class TlsContext {
  public:
    static constexpr std::chrono::seconds kHandshakeTime{10};
    // A phone of the plain protocol says nothing to a ClientHello and keeps the connection
    // until it gives up waiting for an offer; a TLS phone answers at once. A caller that
    // hears not one byte for this long takes the partner for a plain one.
    static constexpr std::chrono::seconds kSilentPartnerTime{3};
    // All that a partner may send during the handshake; ours is well below 2 KiB.
    static constexpr std::size_t kMaxHandshakeBytes = 64 * 1024;

    // nullptr when OpenSSL cannot be set up with the identity.
    static std::shared_ptr<const TlsContext> Make(std::shared_ptr<const PhoneIdentity> identity);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    const PhoneIdentity& Identity() const { return *identity_; }
    SSL_CTX* Get() const { return context_; }

  private:
    TlsContext(SSL_CTX* context, std::shared_ptr<const PhoneIdentity> identity)
        : context_(context), identity_(std::move(identity)) {}

    SSL_CTX* context_;
    std::shared_ptr<const PhoneIdentity> identity_;
};

class TlsChannel {
  public:
    // Runs the handshake on the connected socket `fd`, which is made non-blocking for
    // good. Returns the channel when `outcome` is Done.
    static std::unique_ptr<TlsChannel> Handshake(
        const std::shared_ptr<const TlsContext>& context, int fd, TlsRole role,
        const WakePipe& wake, HandshakeOutcome& outcome,
        std::chrono::milliseconds limit = TlsContext::kHandshakeTime);
    ~TlsChannel();
    TlsChannel(const TlsChannel&) = delete;
    TlsChannel& operator=(const TlsChannel&) = delete;

    // Like recv and send without waiting: bytes moved, 0 at the end of the stream
    // (Receive), or -1 with errno set; for EAGAIN, `waitFor` holds the poll events to
    // wait for before the next try.
    ssize_t Receive(std::uint8_t* data, std::size_t size, short& waitFor);
    ssize_t Send(const std::uint8_t* data, std::size_t size, short& waitFor);
    // Decrypted bytes wait in the channel: the socket may show nothing to read.
    bool ReceivePending();

    const Fingerprint& PeerFingerprint() const { return peer_; }

  private:
    TlsChannel(std::shared_ptr<const TlsContext> context, SSL* ssl)
        : context_(std::move(context)), ssl_(ssl) {}
    ssize_t Result(int result, short& waitFor);

    std::shared_ptr<const TlsContext> context_;
    std::mutex mutex_;
    SSL* ssl_;
    Fingerprint peer_{};
    std::size_t handshakeBytes_ = 0;
};

}  // namespace vorma
