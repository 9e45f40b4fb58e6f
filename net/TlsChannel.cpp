/*
 * Runs TLS 1.3 over a descriptor that it does not close, and knows the partner by the fingerprint
 * of its public key instead of a certificate authority. TlsContext::Make prepares settings that
 * serve both roles. Handshake then drives the exchange step by step, waiting between steps, and
 * hands out a channel once protocol name, version and key have been checked. From then on Receive
 * and Send share one SSL object under one mutex and turn OpenSSL's results into the return values
 * and errno of recv and send.
 */
#include "net/TlsChannel.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/Socket.h"

namespace vorma {
namespace {

// ALPN wire form: a length byte, then the name.
constexpr unsigned char kAlpnWire[] = {10, 'v', 'o', 'r', 'm', 'a', 'p', 'h', 'o', 'n', 'e'};
// Both are 11 bytes: here a length byte and 10 letters, there 10 letters and the closing null. The
// assertion catches a name changed in one place to another length.
static_assert(sizeof kAlpnWire == sizeof kAlpnProtocol);

int SelectAlpn(SSL*, const unsigned char** out, unsigned char* outLength, const unsigned char* in,
               unsigned int inLength, void*) {
    unsigned char* selected = nullptr;
    // Runs on the accepting side. Without a common protocol name the handshake ends with an alert
    // rather than going on with none chosen.
    if (SSL_select_next_proto(&selected, outLength, kAlpnWire, sizeof kAlpnWire, in, inLength) !=
        OPENSSL_NPN_NEGOTIATED) {
        return SSL_TLSEXT_ERR_ALERT_FATAL;
    }
    *out = selected;
    return SSL_TLSEXT_ERR_OK;
}

// Any certificate is taken: the handshake itself proves that the partner holds the key
// in it, and who that key belongs to is the phone's own business (its fingerprint).
int TakeAnyCertificate(int, X509_STORE_CTX*) {
    return 1;
}

// Counts what the partner sends during the handshake, to bound it.
long CountReads(BIO* bio, int operation, const char*, std::size_t, int, long, int result,
                std::size_t* processed) {
    // OpenSSL calls this before and after each operation; only the call after a successful read
    // carries a byte count worth adding.
    if (operation == (BIO_CB_READ | BIO_CB_RETURN) && result > 0 && processed != nullptr) {
        *reinterpret_cast<std::size_t*>(BIO_get_callback_arg(bio)) += *processed;
    }
    // What is returned here replaces the operation's own result, so it must be passed on
    // unchanged.
    return result;
}

bool MakeNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

std::shared_ptr<const TlsContext> TlsContext::Make(std::shared_ptr<const PhoneIdentity> identity) {
    if (!identity) return nullptr;
    SSL_CTX* context = SSL_CTX_new(TLS_method());
    if (context == nullptr) return nullptr;
    // The chain stops at the first setting that fails. Equal minimum and maximum versions leave
    // TLS 1.3 alone, and the key must match the certificate.
    const bool ok = SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION) == 1 &&
                    SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION) == 1 &&
                    SSL_CTX_use_certificate(context, identity->Certificate()) == 1 &&
                    SSL_CTX_use_PrivateKey(context, identity->Key()) == 1 &&
                    SSL_CTX_check_private_key(context) == 1 &&
                    SSL_CTX_set_num_tickets(context, 0) == 1 &&
                    SSL_CTX_set1_groups_list(context, "X25519:P-256") == 1;
    // No TlsContext owns the raw pointer yet, so it is freed by hand.
    if (!ok) {
        SSL_CTX_free(context);
        return nullptr;
    }
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    // A partner that closes without TLS's closing message then counts as an ordinary end of
    // stream, which Result reports as 0.
    SSL_CTX_set_options(context, SSL_OP_NO_TICKET | SSL_OP_IGNORE_UNEXPECTED_EOF);
    // The certificate stands alone: no chain is looked for in the system's stores.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                                  SSL_MODE_NO_AUTO_CHAIN);
    // Both flags together make the accepting side ask for a certificate and refuse a partner that
    // sends none, although the callback takes whichever one comes.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                       TakeAnyCertificate);
    SSL_CTX_set_max_cert_list(context, static_cast<long>(kMaxHandshakeBytes));
    SSL_CTX_set_alpn_select_cb(context, SelectAlpn, nullptr);
    return std::shared_ptr<const TlsContext>(new TlsContext(context, std::move(identity)));
}

TlsContext::~TlsContext() {
    SSL_CTX_free(context_);
}

std::unique_ptr<TlsChannel> TlsChannel::Handshake(const std::shared_ptr<const TlsContext>& context,
                                                  int fd, TlsRole role, const WakePipe& wake,
                                                  HandshakeOutcome& outcome,
                                                  std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + limit;
    // Set first, so that the early returns below report a failure without setting it themselves.
    outcome = HandshakeOutcome::Failed;
    if (!context || !MakeNonBlocking(fd)) return nullptr;
    // A message goes out as several records; none of them waits for the one before to be
    // acknowledged.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    SSL* ssl = SSL_new(context->Get());
    if (ssl == nullptr) return nullptr;
    // From here the channel owns the SSL object, and each early return frees it.
    std::unique_ptr<TlsChannel> channel(new TlsChannel(context, ssl));
    BIO* bio = BIO_new_socket(fd, BIO_NOCLOSE);
    if (bio == nullptr) return nullptr;
    BIO_set_callback_ex(bio, CountReads);
    // The counter lives in the heap object, so its address stays good when the unique_ptr is
    // moved.
    BIO_set_callback_arg(bio, reinterpret_cast<char*>(&channel->handshakeBytes_));
    // One BIO serves both directions, and the SSL object now owns it. BIO_NOCLOSE leaves the
    // descriptor open when it is freed.
    SSL_set_bio(ssl, bio, bio);
    if (role == TlsRole::Client) {
        // This call returns 0 on success, the reverse of most OpenSSL calls.
        if (SSL_set_alpn_protos(ssl, kAlpnWire, sizeof kAlpnWire) != 0) return nullptr;
        SSL_set_connect_state(ssl);
    } else {
        SSL_set_accept_state(ssl);
    }
    const auto failed = [&] {
        // A partner that never answered speaks no TLS; one that did and went wrong is hostile
        // or broken.
        outcome = role == TlsRole::Client && channel->handshakeBytes_ == 0
                      ? HandshakeOutcome::NoTlsAnswer
                      : HandshakeOutcome::Failed;
        return nullptr;
    };
    for (;;) {
        // SSL_get_error also looks at the thread's error queue; an old entry would turn a plain
        // "want read" into a failure.
        ERR_clear_error();
        const int result = SSL_do_handshake(ssl);
        if (result == 1) break;
        short events = 0;
        switch (SSL_get_error(ssl, result)) {
            case SSL_ERROR_WANT_READ:
                events = POLLIN;
                break;
            case SSL_ERROR_WANT_WRITE:
                events = POLLOUT;
                break;
            default:
                return failed();
        }
        if (channel->handshakeBytes_ > TlsContext::kMaxHandshakeBytes) return failed();
        // Worked out anew each round: a client waits for the first byte until the earlier of the
        // two times, and once bytes have come the whole limit applies.
        auto until = deadline;
        if (role == TlsRole::Client && channel->handshakeBytes_ == 0)
            until = std::min(until, start + TlsContext::kSilentPartnerTime);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return failed();
        switch (WaitForSocket(fd, events, wake, left)) {
            case WaitResult::Woken:
                outcome = HandshakeOutcome::Stopped;
                return nullptr;
            case WaitResult::Failed:
            case WaitResult::TimedOut:
                return failed();
            case WaitResult::Ready:
                break;
        }
    }
    // Counting ends with the handshake; later traffic must not add to the bound.
    BIO_set_callback_ex(bio, nullptr);
    ERR_clear_error();
    const unsigned char* protocol = nullptr;
    unsigned int protocolLength = 0;
    SSL_get0_alpn_selected(ssl, &protocol, &protocolLength);
    // A client can complete the handshake with a server that chose no protocol; the length is then
    // 0 and the channel is refused here.
    if (protocolLength != sizeof kAlpnProtocol - 1 ||
        std::memcmp(protocol, kAlpnProtocol, protocolLength) != 0 ||
        SSL_version(ssl) != TLS1_3_VERSION) {
        outcome = HandshakeOutcome::Failed;
        return nullptr;
    }
    // Borrowed from the SSL object, so it is not freed here.
    X509* peer = SSL_get0_peer_certificate(ssl);
    const auto fingerprint = peer ? PublicKeyFingerprint(X509_get0_pubkey(peer)) : std::nullopt;
    if (!fingerprint) {
        outcome = HandshakeOutcome::Failed;
        return nullptr;
    }
    channel->peer_ = *fingerprint;
    outcome = HandshakeOutcome::Done;
    return channel;
}

TlsChannel::~TlsChannel() {
    SSL_free(ssl_);
}

// Must run on the same thread right after the SSL call, with the mutex still held, because it
// reads that call's error state. A read may ask for POLLOUT and a write for POLLIN, so waitFor is
// overwritten whichever way the call went.
ssize_t TlsChannel::Result(int result, short& waitFor) {
    switch (SSL_get_error(ssl_, result)) {
        case SSL_ERROR_WANT_READ:
            waitFor = POLLIN;
            errno = EAGAIN;
            return -1;
        case SSL_ERROR_WANT_WRITE:
            waitFor = POLLOUT;
            errno = EAGAIN;
            return -1;
        case SSL_ERROR_ZERO_RETURN:
            return 0;
        case SSL_ERROR_SYSCALL:
            // The callers set errno to 0 beforehand, so 0 here means that the system gave no
            // reason; -1 must still come with an error.
            if (errno == 0) errno = ECONNRESET;
            return -1;
        default:
            // A record that fails its check, or any other protocol fault.
            errno = EBADMSG;
            return -1;
    }
}

ssize_t TlsChannel::Receive(std::uint8_t* data, std::size_t size, short& waitFor) {
    // An SSL object must not be used by two threads at once. The descriptor is non-blocking, so a
    // reader without data does not keep a sender waiting for the lock.
    std::lock_guard lock(mutex_);
    ERR_clear_error();
    errno = 0;
    std::size_t done = 0;
    const int result = SSL_read_ex(ssl_, data, size, &done);
    return result == 1 ? static_cast<ssize_t>(done) : Result(result, waitFor);
}

ssize_t TlsChannel::Send(const std::uint8_t* data, std::size_t size, short& waitFor) {
    std::lock_guard lock(mutex_);
    ERR_clear_error();
    errno = 0;
    std::size_t done = 0;
    const int result = SSL_write_ex(ssl_, data, size, &done);
    return result == 1 ? static_cast<ssize_t>(done) : Result(result, waitFor);
}

bool TlsChannel::ReceivePending() {
    std::lock_guard lock(mutex_);
    // Bytes already decrypted have left the descriptor, so poll would not show them.
    return SSL_pending(ssl_) > 0;
}

}  // namespace vorma
