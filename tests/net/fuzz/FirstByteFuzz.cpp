// Feeds a byte stream to the receiving side of a connection that a phone speaking TLS has
// accepted: the first-byte switch, the server side of the handshake and, for a plain
// start, the message stream after it.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "net/LayerSwitch.h"
#include "net/MessageStreamParser.h"
#include "net/PhoneIdentity.h"
#include "net/Socket.h"
#include "net/TlsChannel.h"

namespace {

// Well inside what a socket pair buffers, so that the whole input is written up front.
constexpr std::size_t kMaxInput = 64 * 1024;

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorma;
    static const auto tls = TlsContext::Make(PhoneIdentity::Ephemeral());
    if (size > kMaxInput) size = kMaxInput;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    const bool written = WriteAll(fds[1], data, size);
    ::shutdown(fds[1], SHUT_WR);
    if (written) {
        Socket socket(fds[0], 1);
        WakePipe wake;
        int error = 0;
        if (DecideLayer(socket, tls, wake, error)) {
            MessageStreamParser parser;
            for (;;) {
                const auto space = parser.Space();
                short waitFor = 0;
                const ssize_t n = socket.Receive(space.data(), space.size(), waitFor);
                if (n == 0) break;
                if (n < 0) {
                    if (errno != EAGAIN && errno != EINTR) break;
                    if (WaitForSocket(socket.Fd(), waitFor, wake, std::chrono::seconds(1)) !=
                        WaitResult::Ready)
                        break;
                    continue;
                }
                const auto result = parser.Commit(static_cast<std::size_t>(n));
                if (result == MessageStreamParser::Result::Failed) break;
                if (result == MessageStreamParser::Result::Message) parser.TakeMessage();
            }
        }
    } else {
        ::close(fds[0]);
    }
    ::close(fds[1]);
    return 0;
}
