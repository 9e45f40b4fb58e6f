/*
 * Chooses between the plain protocol and TLS for an accepted connection by looking at its first
 * byte. The byte stays in the socket's receive queue, so the handshake or the plain reader still
 * sees the stream from its start. The socket gets its layer only on the paths that return true.
 */
#include "net/LayerSwitch.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

#include "net/ConnectionManager.h"
#include "net/Socket.h"
#include "net/TlsChannel.h"

namespace vorma {
namespace {

enum class FirstByte { Tls, Plain, Ended, Stopped, Failed };

// Waits for the first byte of an accepted connection, for at most the handshake time, and
// tells TLS from the plain protocol by it without taking it.
FirstByte PeekFirstByte(Socket& socket, const WakePipe& wake, int& error) {
    // The time limit keeps a peer that connects and stays silent from holding the thread.
    switch (WaitForSocket(socket.Fd(), POLLIN, wake, TlsContext::kHandshakeTime)) {
        case WaitResult::Woken:
            return FirstByte::Stopped;
        case WaitResult::TimedOut:
            error = ETIMEDOUT;
            return FirstByte::Failed;
        case WaitResult::Failed:
            error = errno;
            return FirstByte::Failed;
        case WaitResult::Ready:
            break;
    }
    std::uint8_t byte = 0;
    ssize_t n = 0;
    do {
        // MSG_DONTWAIT keeps this call from blocking past the limit if the socket was reported
        // ready but has nothing to read. A signal merely repeats the peek.
        n = ::recv(socket.Fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    // Zero means the peer closed its side without sending a byte.
    if (n == 0) return FirstByte::Ended;
    if (n < 0) {
        error = errno;
        return FirstByte::Failed;
    }
    return byte == kTlsHandshakeRecord ? FirstByte::Tls : FirstByte::Plain;
}

}  // namespace

bool DecideLayer(Socket& socket, const std::shared_ptr<const TlsContext>& tls, const WakePipe& wake,
                 int& error) {
    if (!tls) {
        socket.SetPlain();
        return true;
    }
    switch (PeekFirstByte(socket, wake, error)) {
        case FirstByte::Plain:
            socket.SetPlain();
            return true;
        case FirstByte::Stopped:
            // No errno value is negative, so -1 cannot be confused with a real failure.
            error = -1;
            return false;
        case FirstByte::Ended:
        case FirstByte::Failed:
            return false;
        case FirstByte::Tls:
            break;
    }
    // Starts as Failed, so only an explicit Done lets the channel reach the socket.
    HandshakeOutcome outcome = HandshakeOutcome::Failed;
    auto channel = TlsChannel::Handshake(tls, socket.Fd(), TlsRole::Server, wake, outcome);
    if (outcome == HandshakeOutcome::Stopped) {
        error = -1;
        return false;
    }
    if (outcome != HandshakeOutcome::Done) {
        error = kErrorHandshakeFailed;
        return false;
    }
    socket.SetChannel(std::move(channel));
    return true;
}

}  // namespace vorma
