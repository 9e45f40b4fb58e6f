/*
 * Carries a termination signal out of signal context into the event loop: the handler writes one
 * byte into a socket pair, a notifier on the other end wakes, and OnReadable emits requested().
 * The pair is file-level because a signal handler gets no object.
 */
#include "app/TerminationSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace vorma {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The handler may only write to a descriptor: the rest happens in the event loop.
int g_pipe[2] = {-1, -1};

void OnSignal(int) {
    // write() may change errno while the interrupted code still needs it.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // A second object gets no notifier, so its destructor leaves the pair alone.
    if (g_pipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) return;
    // A burst of signals must never block the handler.
    ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
    notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::OnReadable);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals) ::sigaction(s, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_) return;
    // Reset before the pair closes, so the handler cannot write to a closed descriptor.
    for (int s : kSignals) std::signal(s, SIG_DFL);
    notifier_.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::OnReadable() {
    char bytes[16];
    [[maybe_unused]] const ssize_t n = ::read(g_pipe[0], bytes, sizeof bytes);
    emit requested();
}

}  // namespace vorma
