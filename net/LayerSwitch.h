// The first byte of an accepted connection decides how the call travels on it: a TLS
// handshake record starts the server side of the handshake, anything else is the plain
// protocol (whose receiver skips what is not a header). Runs in the receiver thread.
#pragma once

#include <memory>

namespace vorma {

class Socket;
class TlsContext;
class WakePipe;

// Sets the layer of an accepted connection; without `tls` it is plain at once. Waits at
// most the handshake time for the first byte and again for the handshake. False when the
// connection is over: `error` then holds the reason (kErrorHandshakeFailed for a failed
// handshake), or -1 when the thread was stopped.
bool DecideLayer(Socket& socket, const std::shared_ptr<const TlsContext>& tls, const WakePipe& wake,
                 int& error);

}  // namespace vorma
