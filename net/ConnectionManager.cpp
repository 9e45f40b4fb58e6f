/*
 * Runs the phone's TCP side: Impl starts a listener, a connector and a receiver thread, which
 * report to the event sink by posting notifications. A new socket travels by its id: the listener
 * leaves it in the registry, the connector in its task, and SetDataSocket claims it and wraps it
 * in a Connection. The receiver then reads from that connection while the Send methods queue
 * messages on it. NetInit has to come before the calls that start or stop anything; they return
 * false until then and again after NetShutdown.
 */
#include "net/ConnectionManager.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <map>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "net/CallAddress.h"
#include "net/Connection.h"
#include "net/Endpoint.h"
#include "net/HappyEyeballs.h"
#include "net/LayerSwitch.h"
#include "net/MessageStreamParser.h"
#include "net/PhoneIdentity.h"
#include "net/ReceiveBacklog.h"
#include "net/ThreadControl.h"
#include "net/TlsChannel.h"

namespace vorma {
namespace {

// The buffer starts zeroed and gethostname gets one byte less, so a cut-off name still ends in a
// null. A failure gives an empty name, which switches the check in IsOwnHost off.
std::string LocalHostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// Sockets accepted by a listener and announced with NetAccepted, each with the number of
// that listener, kept until the main thread takes one as its data socket or they are
// known to be stale (or the manager shuts down).
class SocketRegistry {
  public:
    // Listening, accepted and outgoing sockets all draw from this counter, so an id in the
    // registry cannot be confused with the connector's. It is atomic because the listener thread
    // draws from it without the manager's lock.
    SocketId NewId() { return next_.fetch_add(1); }
    void Add(std::shared_ptr<Socket> socket, std::uint64_t listener) {
        std::lock_guard lock(mutex_);
        // Read before the move below empties the pointer.
        const SocketId id = socket->Id();
        pending_[id] = Pending{std::move(socket), listener};
    }
    // Removes the entry, so a socket can be claimed once; an unknown, cleared or already claimed
    // id gives null.
    std::shared_ptr<Socket> Take(SocketId id) {
        std::lock_guard lock(mutex_);
        auto it = pending_.find(id);
        if (it == pending_.end()) return nullptr;
        auto socket = std::move(it->second.socket);
        pending_.erase(it);
        return socket;
    }
    // Closes the sockets of listeners before `listener` (all of them by default).
    void Clear(std::uint64_t listener = std::numeric_limits<std::uint64_t>::max()) {
        std::lock_guard lock(mutex_);
        std::erase_if(pending_, [listener](auto& entry) {
            // The comparison keeps the given listener's own socket: Clear(3) ends those of
            // listeners 1 and 2 and leaves the one of listener 3 waiting.
            if (entry.second.listener >= listener) return false;
            entry.second.socket->Shutdown(SHUT_RDWR);
            return true;
        });
    }

  private:
    struct Pending {
        std::shared_ptr<Socket> socket;
        std::uint64_t listener = 0;
    };
    std::atomic<SocketId> next_{1};
    std::mutex mutex_;
    std::map<SocketId, Pending> pending_;
};

// What the connector thread works on; shared with the manager so that a thread stopped
// during a name look-up (which cannot be interrupted) may finish on its own.
struct ConnectorTask {
    // Everything the thread needs is copied or shared into the task, so that a detached thread
    // never reads the manager's members.
    ConnectorTask(INetEvents* sink, SocketId i, std::string h, std::uint16_t p, std::string local,
                  NameResolver r, std::shared_ptr<const TlsContext> t, bool plain)
        : control(sink),
          id(i),
          host(std::move(h)),
          port(p),
          localName(std::move(local)),
          resolve(std::move(r)),
          tls(std::move(t)),
          plainAllowed(plain) {}

    std::shared_ptr<Socket> GetSocket() {
        std::lock_guard lock(mutex);
        return socket;
    }
    void SetSocket(std::shared_ptr<Socket> s) {
        std::lock_guard lock(mutex);
        socket = std::move(s);
    }
    // The move leaves the member empty, so of two callers only one gets the socket and has to end
    // it.
    std::shared_ptr<Socket> DropSocket() {
        std::lock_guard lock(mutex);
        return std::move(socket);
    }
    // A fresh connecting socket under the same id, for calling again in plain; false when
    // none could be made or the task was stopped meanwhile.
    bool RenewSocket(std::shared_ptr<Socket>& current, int family) {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        auto renewed = std::make_shared<Socket>(fd, current->Id());
        std::lock_guard lock(mutex);
        // Someone has dropped or replaced the socket while the new one was being made. The new one
        // is then let go, not published, since nobody would be left to close it. Callers ask
        // control.Stopped() to tell this case from a failed socket().
        if (socket != current) return false;
        socket = renewed;
        current = std::move(renewed);
        return true;
    }

    ThreadControl control;
    std::mutex mutex;
    std::shared_ptr<Socket> socket;  // the connected socket, once there is one
    // True from the start until both the host look-up and the own-host check are over, as both may
    // resolve names. EndConnector detaches the thread while it is true and joins it afterwards.
    std::atomic<bool> inLookup{true};
    const SocketId id;  // of the connected socket
    const std::string host;
    const std::uint16_t port;
    const std::string localName;
    const NameResolver resolve;
    const std::shared_ptr<const TlsContext> tls;
    const bool plainAllowed;
};

struct Targets {
    std::vector<Endpoint> addresses;  // in the order to try them
    int error = 0;                    // why there are none
};

// Turns the task's host into addresses ready to connect to. A numeric host is parsed without any
// look-up and gives at most one address; a name goes through the task's resolver if it has one,
// else through ResolveName. An empty list always comes with an error that tells a malformed
// address from an unknown name.
Targets ResolveTargets(const ConnectorTask& task) {
    Targets targets;
    const HostKind kind = ClassifyHost(task.host);
    if (kind != HostKind::Name) {
        const auto address =
            ParseNumericHost(task.host, kind == HostKind::IPv6 ? AF_INET6 : AF_INET);
        if (address) targets.addresses.push_back(*address);
    } else if (const auto found = task.resolve ? task.resolve(task.host) : ResolveName(task.host)) {
        targets.addresses = OrderForConnecting(*found);
    }
    if (targets.addresses.empty()) {
        targets.error = kind == HostKind::Name ? kConnectUnknownName : kConnectBadAddress;
    }
    // Neither the numeric parser nor the look-up is given the port, so it is filled in here for
    // each address.
    for (Endpoint& address : targets.addresses) address.SetPort(task.port);
    return targets;
}

// Every address of the own host name and every address of the machine's interfaces count
// as the own host; loopback addresses do only when the host name resolves to them, so that
// phones on one machine can call each other over loopback.
bool IsOwnHost(const std::vector<Endpoint>& targets, const std::string& localName) {
    // An empty name turns the whole check off, interface addresses included. Otherwise one
    // matching target is enough to make the call one to ourselves, and a failed look-up of the
    // local name still leaves the interface addresses to compare.
    if (localName.empty()) return false;
    std::vector<Endpoint> own = InterfaceAddresses();
    if (const auto named = ResolveName(localName))
        own.insert(own.end(), named->begin(), named->end());
    for (const Endpoint& target : targets) {
        for (const Endpoint& mine : own) {
            if (target.SameHost(mine)) return true;
        }
    }
    return false;
}

bool SetBlocking(int fd, bool blocking) {
    // The present flags are read first so that only O_NONBLOCK changes.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    return ::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

// Returns 0 when connected, an error code when not, or -1 when stopped while waiting.
int ConnectSocket(int fd, const Endpoint& address, const WakePipe& wake) {
    // A blocking connect could not be interrupted by a stop. The socket is therefore non-blocking
    // during the attempt, which lets the wait below watch the wake pipe as well, and is set back
    // to blocking once connected.
    if (!SetBlocking(fd, false)) return errno;
    if (::connect(fd, address.Address(), address.length) != 0) {
        if (errno != EINPROGRESS) return errno;
        switch (WaitForSocket(fd, POLLOUT, wake)) {
            case WaitResult::Woken:
                return -1;
            case WaitResult::Failed:
                return errno;
            default:
                break;
        }
        // Becoming writable only says that the attempt is over; the pending socket error says
        // whether it succeeded.
        if (const int error = PendingSocketError(fd)) return error;
    }
    return SetBlocking(fd, true) ? 0 : errno;
}

NetNotification Notification(NetEvent event, SocketId socket, int error) {
    NetNotification n;
    n.event = event;
    n.socket = socket;
    n.error = error;
    return n;
}

// A plain phone that has just seen our TLS attempt end listens again only once its main
// thread has heard of it: a refused call is tried again for a short while.
int ConnectPlainAgain(ConnectorTask& task, std::shared_ptr<Socket>& socket,
                      const Endpoint& address) {
    constexpr int kAttempts = 10;
    constexpr std::chrono::milliseconds kPause{150};
    for (int attempt = 1;; ++attempt) {
        const int result = ConnectSocket(socket->Fd(), address, task.control.Wake());
        if (result != ECONNREFUSED || attempt == kAttempts) return result;
        // There is no socket to watch here, so this is a pause that a stop can cut short. Ten
        // attempts have nine pauses between them, about 1.35 seconds in all besides the connecting
        // itself.
        if (WaitForSocket(-1, 0, task.control.Wake(), kPause) == WaitResult::Woken) return -1;
        // POSIX leaves a socket's state unspecified after a failed connect, so each new attempt
        // gets a fresh one under the same id.
        if (!task.RenewSocket(socket, address.Family()))
            return task.control.Stopped() ? -1 : errno;
    }
}

// Resolves, connects and, with a TLS context, shakes hands, then announces the result. Each way
// out either calls Finish, when the task was stopped, or posts one last notification, so the main
// thread hears of an attempt at most once.
void RunConnector(std::shared_ptr<ConnectorTask> task) {
    BlockBrokenPipeSignal();
    const Targets targets = ResolveTargets(*task);
    const bool self = IsOwnHost(targets.addresses, task->localName);
    // This store has to come before the check for a stop. EndConnector stops first and reads the
    // flag afterwards: if it still read true and detached the thread, the stop is already set, and
    // the thread ends below without connecting.
    task->inLookup = false;
    if (task->control.Stopped()) return task->control.Finish();
    const auto fail = [&](int error) {
        // The connection ends before anyone hears of the failure.
        if (auto dropped = task->DropSocket()) dropped->Shutdown(SHUT_RDWR);
        task->control.Post([&] { return Notification(NetEvent::NetConnectFailed, 0, error); },
                           true);
    };
    if (targets.addresses.empty()) return fail(targets.error);
    // A call to ourselves is reported as a failed connect with error 0, which sets it apart from
    // the failures that carry a code.
    if (self) return fail(0);

    const ConnectOutcome outcome = ConnectFirst(targets.addresses, task->control.Wake());
    if (outcome.stopped) return task->control.Finish();
    if (outcome.fd < 0) return fail(outcome.error);
    std::shared_ptr<Socket> socket = std::make_shared<Socket>(outcome.fd, task->id);
    // Published before the handshake, because RenewSocket compares against the task's socket and
    // fail drops it from there. SetDataSocket also looks for it there once NetConnected has
    // arrived.
    task->SetSocket(socket);
    const Endpoint& address = targets.addresses[outcome.winner];
    if (task->tls) {
        HandshakeOutcome handshake = HandshakeOutcome::Failed;
        auto channel = TlsChannel::Handshake(task->tls, socket->Fd(), TlsRole::Client,
                                             task->control.Wake(), handshake);
        switch (handshake) {
            case HandshakeOutcome::Done:
                socket->SetChannel(std::move(channel));
                break;
            case HandshakeOutcome::Stopped:
                return task->control.Finish();
            case HandshakeOutcome::Failed:
                return fail(kErrorHandshakeFailed);
            case HandshakeOutcome::NoTlsAnswer: {
                // With TLS configured, falling back to plain needs the explicit permission
                // captured when the task was made; without it the call fails.
                if (!task->plainAllowed) return fail(kErrorPartnerNotEncrypted);
                // A phone of the plain protocol: call it again the way it understands, at
                // the address that answered.
                socket->Shutdown(SHUT_RDWR);
                if (!task->RenewSocket(socket, address.Family())) {
                    if (task->control.Stopped()) return task->control.Finish();
                    return fail(errno);
                }
                // A negative result means stopped, a positive one is the errno to report, and 0
                // means the partner is now connected in plain.
                const int result = ConnectPlainAgain(*task, socket, address);
                if (result < 0) return task->control.Finish();
                if (result > 0) return fail(result);
                socket->SetPlain();
                break;
            }
        }
    } else {
        socket->SetPlain();
    }
    // Only the id is sent. The socket itself stays in the task until SetDataSocket asks for it, so
    // the task must outlive this thread's work.
    task->control.Post([&] { return Notification(NetEvent::NetConnected, task->id, 0); }, true);
}

// One socket for both families where the machine has IPv6 (IPv4 callers arrive as
// IPv4-mapped addresses), an IPv4 one where it has not.
std::shared_ptr<Socket> OpenListeningSocket(std::uint16_t port, SocketId id,
                                            std::uint16_t& boundPort) {
    // Tries IPv6 first and goes on to IPv4 only after errors that point to missing IPv6 support.
    // Others, such as a port in use, end the attempt with null, so the phone does not quietly
    // listen for IPv4 callers alone.
    for (const int family : {AF_INET6, AF_INET}) {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            if (errno == EAFNOSUPPORT) continue;
            return nullptr;
        }
        auto listening = std::make_shared<Socket>(fd, id);
        sockaddr_storage address{};
        socklen_t length = 0;
        if (family == AF_INET6) {
            auto& a = reinterpret_cast<sockaddr_in6&>(address);
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(port);
            a.sin6_addr = in6addr_any;
            length = sizeof a;
            const int off = 0;
            // Set explicitly because the system's default for this option is configurable. A
            // socket that cannot take both families is given up in favour of the IPv4 one.
            if (::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0) continue;
        } else {
            auto& a = reinterpret_cast<sockaddr_in&>(address);
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_ANY);
            length = sizeof a;
        }
        const int on = 1;
        // Lets the port be bound again while connections of an earlier listener are still in
        // TIME_WAIT.
        if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return nullptr;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            // A machine whose IPv6 is switched off may refuse the IPv6 wildcard.
            if (family == AF_INET6 && (errno == EADDRNOTAVAIL || errno == EAFNOSUPPORT)) continue;
            return nullptr;
        }
        if (::listen(fd, 5) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return nullptr;
        }
        // Asked of the kernel because port 0 makes it choose a free one; ListeningPort then
        // reports the real number.
        boundPort = Endpoint::FromSockaddr(reinterpret_cast<sockaddr*>(&address), length).Port();
        return listening;
    }
    return nullptr;
}

// Waits for one caller, hands its socket over and ends; taking another call needs a new
// StartListener. The number is stored with the socket so that the registry can later tell which
// listener it came from.
void RunListener(std::shared_ptr<ThreadControl> control, std::shared_ptr<Socket> listening,
                 std::shared_ptr<SocketRegistry> registry, std::uint64_t number) {
    int error = 0;
    for (;;) {
        const WaitResult wait = WaitForSocket(listening->Fd(), POLLIN, control->Wake());
        if (wait == WaitResult::Woken) return control->Finish();
        if (wait == WaitResult::Failed) {
            error = errno;
            break;
        }
        // The listening socket is non-blocking, so a caller that vanishes between the wait and
        // this call gives EAGAIN instead of leaving the thread stuck. On Linux the accepted socket
        // does not inherit that mode and is blocking.
        const int fd = ::accept4(listening->Fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // A caller that gave up before we took its connection is no failure of ours.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ||
                errno == ECONNABORTED || errno == EPROTO) {
                continue;
            }
            error = errno;
            break;
        }
        auto accepted = std::make_shared<Socket>(fd, registry->NewId());
        // One connection per listener: later callers are refused from now on.
        listening.reset();
        control->Post(
            [&] {
                // Added while the notification is being built, so the main thread cannot hear of
                // an id that the registry does not know yet.
                registry->Add(accepted, number);
                return Notification(NetEvent::NetAccepted, accepted->Id(), 0);
            },
            true);
        return;
    }
    listening.reset();
    control->Post([&] { return Notification(NetEvent::NetAcceptFailed, 0, error); }, true);
}

// Reads one connection until it ends and posts each complete message. The closing NetLinkClosed
// carries 0 when the peer ended the stream in order, EBADMSG when the parser rejected it, and
// otherwise the error of the failed step. A stopped receiver finishes without posting it.
void RunReceiver(std::shared_ptr<ThreadControl> control, std::shared_ptr<Socket> socket,
                 std::shared_ptr<ReceiveBacklog> backlog, std::shared_ptr<const TlsContext> tls) {
    BlockBrokenPipeSignal();
    MessageStreamParser parser;
    int error = 0;
    // An accepted socket may not have been settled as TLS or plain yet. That is done here, on the
    // receiver's own thread, because it may have to wait for the peer.
    if (socket->GetLayer() == Socket::Layer::Undecided &&
        !DecideLayer(*socket, tls, control->Wake(), error)) {
        // A negative error stands for a stop during the decision, not for a failure.
        if (error < 0) return control->Finish();
        control->Post([&] { return Notification(NetEvent::NetLinkClosed, socket->Id(), error); },
                      true);
        return;
    }
    // Kept across rounds because Receive is handed it too: a TLS read may need the socket to
    // become writable before it can go on, and the next wait has to watch for that.
    short waitFor = POLLIN;
    for (;;) {
        // Nothing more is read while the main thread is behind; the peer's writes wait.
        if (!backlog->WaitForRoom()) return control->Finish();
        // Bytes that the TLS layer has already taken off the socket do not make it readable again,
        // so waiting for the socket could hang with data at hand. Skipping the wait also skips its
        // look at the wake pipe, hence the separate check for a stop.
        if (!socket->ReceivePending()) {
            const WaitResult wait = WaitForSocket(socket->Fd(), waitFor, control->Wake());
            if (wait == WaitResult::Woken) return control->Finish();
            if (wait == WaitResult::Failed) {
                error = errno;
                break;
            }
        } else if (control->Stopped()) {
            return control->Finish();
        }
        const std::span<std::uint8_t> space = parser.Space();
        const ssize_t n = socket->Receive(space.data(), space.size(), waitFor);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            error = errno;
            break;
        }
        const auto result = parser.Commit(static_cast<std::size_t>(n));
        if (result == MessageStreamParser::Result::Failed) {
            error = EBADMSG;
            break;
        }
        if (result == MessageStreamParser::Result::Message) {
            const bool posted = control->Post([&] {
                NetNotification note;
                note.event = NetEvent::NetMessage;
                note.message = parser.TakeMessage();
                // Ties the message to the backlog that WaitForRoom checks at the top of the loop,
                // so messages not yet dealt with hold back further reading.
                if (note.message) note.message->HoldIn(backlog);
                return note;
            });
            if (!posted) return control->Finish();
        }
    }
    control->Post([&] { return Notification(NetEvent::NetLinkClosed, socket->Id(), error); }, true);
}

// The std::thread constructor throws when the system has no thread to give. Turning that into
// false lets callers return before they record anything as running.
template <class... Args>
bool StartThread(std::thread& thread, Args&&... args) {
    try {
        thread = std::thread(std::forward<Args>(args)...);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void JoinIfRunning(std::thread& thread) {
    if (thread.joinable()) thread.join();
}

}  // namespace

// Holds all state behind one mutex. The public methods take it; the private ones expect it to be
// held already and must not lock it again, as it is not recursive. The thread functions get shared
// objects and never the Impl itself, so they do not take this mutex, and the private methods can
// join them while holding it.
class ConnectionManager::Impl {
  public:
    Impl(const NetConfig& config, const std::string& selfCheckName)
        : config_(config), selfCheckName_(selfCheckName) {}

    ~Impl() {
        std::lock_guard lock(mutex_);
        // Needed even without a NetShutdown before, since destroying a std::thread that is still
        // joinable ends the program. After a NetShutdown it finds nothing left to stop.
        Teardown();
    }

    bool NetInit(INetEvents& events) {
        if (!config_.socketLayerAvailable) return false;
        std::lock_guard lock(mutex_);
        // The sink is kept as a plain pointer and handed to each thread's control, so it has to
        // stay alive until NetShutdown. A second NetInit changes it only for threads started
        // later.
        sink_ = &events;
        ready_ = true;
        return true;
    }

    bool IsReady() {
        std::lock_guard lock(mutex_);
        return ready_;
    }

    bool StartListener(std::uint16_t port) {
        std::lock_guard lock(mutex_);
        if (!ready_) return false;
        if (listener_) {
            // A listener that still waits is left alone and the call fails. One that has finished
            // must still be joined, because assigning to a joinable std::thread ends the program.
            if (!listener_->Finished()) return false;
            EndListener();
        }
        // A connection announced before the last listener belongs to no call any more;
        // the last listener's may still wait for the main thread to hear of it.
        registry_->Clear(listenerNumber_);
        ReapRetired();
        std::uint16_t boundPort = 0;
        auto listening = OpenListeningSocket(port, registry_->NewId(), boundPort);
        if (!listening) return false;
        auto control = std::make_shared<ThreadControl>(sink_);
        // The next number goes to the thread, but the counter moves only once the thread runs, so
        // a failed start uses up none. If listener 2 was the last, its waiting socket is kept,
        // older ones have just been closed, and this listener becomes 3.
        if (!control->Wake().Valid() ||
            !StartThread(listenerThread_, RunListener, control, std::move(listening), registry_,
                         listenerNumber_ + 1)) {
            return false;
        }
        ++listenerNumber_;
        listener_ = std::move(control);
        listenerPort_ = boundPort;
        return true;
    }

    bool StopListener() {
        std::lock_guard lock(mutex_);
        if (!ready_) return false;
        EndListener();
        return true;
    }

    std::uint16_t ListeningPort() {
        std::lock_guard lock(mutex_);
        // A listener that has accepted or failed has closed its socket, so 0 is returned even
        // though listenerPort_ keeps the old value until EndListener.
        return listener_ && !listener_->Finished() ? listenerPort_ : 0;
    }

    bool StartConnect(const std::string& host, std::uint16_t port) {
        std::lock_guard lock(mutex_);
        if (!ready_) return false;
        // Ends an earlier attempt but spares a connection that it already delivered as the data
        // socket.
        EndConnector(false);
        // The task takes the TLS context and the plain setting as they are now; a later
        // SetTransportSecurity does not affect a call under way.
        auto task = std::make_shared<ConnectorTask>(sink_, registry_->NewId(), host, port,
                                                    selfCheckName_, config_.resolve, tls_,
                                                    plainAllowed_);
        if (!task->control.Wake().Valid() || !StartThread(connectorThread_, RunConnector, task)) {
            return false;
        }
        connector_ = std::move(task);
        return true;
    }

    bool StopConnect() {
        std::lock_guard lock(mutex_);
        if (!ready_) return false;
        // Unlike StartConnect, this also closes the data connection when it came from the
        // connector.
        EndConnector(true);
        return true;
    }

    bool SetDataSocket(SocketId id) {
        std::lock_guard lock(mutex_);
        if (!ready_ || id == kNoSocket) return false;
        // Choosing the present data socket again changes nothing, so its queue and writer carry
        // on.
        if (data_ && data_->GetSocket()->Id() == id) return true;
        std::shared_ptr<Socket> socket;
        // The connector is asked first, then the registry. The connector's task keeps its
        // reference, by which EndConnector and RetireData later recognise the data socket as its
        // own.
        if (connector_) {
            socket = connector_->GetSocket();
            if (socket && socket->Id() != id) socket.reset();
        }
        if (!socket) socket = registry_->Take(id);
        if (!socket) return false;
        // Without TLS nothing is left to decide before sending.
        if (!tls_ && socket->GetLayer() == Socket::Layer::Undecided) socket->SetPlain();
        // One call at a time: other announced connections are stale.
        registry_->Clear();
        // The old connection is retired only now that the new socket is in hand, so an unknown id
        // leaves the running call untouched. If the new writer does not start, however, there is
        // no data connection afterwards.
        RetireData();
        auto connection = std::make_shared<Connection>(std::move(socket), config_.mediaQueueLimit,
                                                       config_.videoQueueLimit);
        if (!connection->Started()) return false;
        data_ = std::move(connection);
        return true;
    }

    SocketId DataSocket() {
        std::lock_guard lock(mutex_);
        return data_ ? data_->GetSocket()->Id() : kNoSocket;
    }

    PeerSecurity DataSecurity() {
        std::lock_guard lock(mutex_);
        return data_ ? data_->GetSocket()->Security() : PeerSecurity{};
    }

    bool SetTransportSecurity(const TransportSecurity& security) {
        std::shared_ptr<const TlsContext> tls;
        if (security.identity) {
            std::lock_guard lock(mutex_);
            // The same identity object, compared by its address, keeps the present context, so no
            // new one is built.
            if (tls_ && &tls_->Identity() == security.identity.get()) tls = tls_;
        }
        if (security.identity && !tls) {
            // Made outside the lock so that other calls need not wait for it. A failure returns
            // before anything is stored, and the earlier settings stay in force.
            tls = TlsContext::Make(security.identity);
            if (!tls) return false;
        }
        std::lock_guard lock(mutex_);
        // Without an identity this stores null, which switches TLS off for later connections.
        // Threads already running keep the context they were given.
        tls_ = std::move(tls);
        plainAllowed_ = security.plainAllowed;
        return true;
    }

    bool StartReceiver() {
        std::lock_guard lock(mutex_);
        if (!ready_ || !data_) return false;
        if (receiver_) {
            // A receiver still reading this connection stays. One whose connection has been
            // closed may not have seen it yet: it is ended here and posts nothing more.
            if (!receiver_->Finished() && receiverSocket_ == data_->GetSocket()->Id()) return false;
            EndReceiver();
        }
        auto control = std::make_shared<ThreadControl>(sink_);
        // Each receiver gets its own backlog, so messages still held from an earlier connection
        // take no room from this one.
        auto backlog = std::make_shared<ReceiveBacklog>(config_.receiveBacklogLimit);
        if (!control->Wake().Valid() || !StartThread(receiverThread_, RunReceiver, control,
                                                     data_->GetSocket(), backlog, tls_)) {
            return false;
        }
        receiver_ = std::move(control);
        receiverBacklog_ = std::move(backlog);
        receiverSocket_ = data_->GetSocket()->Id();
        return true;
    }

    bool StopReceiver() {
        std::lock_guard lock(mutex_);
        if (!ready_) return false;
        EndReceiver();
        return true;
    }

    bool CloseDataSocket() {
        std::lock_guard lock(mutex_);
        if (!ready_) return false;
        // The receiver is not stopped here. Closing the connection ends its reading, and it then
        // finishes by itself.
        RetireData();
        return true;
    }

    bool NetShutdown() {
        std::lock_guard lock(mutex_);
        if (!ready_) return false;
        Teardown();
        return true;
    }

    // Hands out a shared reference so that callers can use the connection without holding the
    // mutex. A video Send may block for long, and under the lock it would keep out the very calls
    // that could end it. The flag tells "not initialised" from "no connection".
    std::shared_ptr<Connection> CurrentConnection(bool& ready) {
        std::lock_guard lock(mutex_);
        ready = ready_;
        return ready_ ? data_ : nullptr;
    }

  private:
    void EndListener() {
        if (!listener_) return;
        // The stop wakes the thread from its wait, so the join is short. A caller it has already
        // accepted stays in the registry and can still be claimed.
        listener_->Stop();
        JoinIfRunning(listenerThread_);  // the thread closes the listening socket
        listener_.reset();
        listenerPort_ = 0;
    }

    // With closeData, a connecting socket that became the data socket is closed as well.
    void EndConnector(bool closeData) {
        if (!connector_) return;
        connector_->control.Stop();
        if (connectorThread_.joinable()) {
            // A name look-up cannot be interrupted; the thread then ends on its own and
            // touches nothing but its task.
            if (connector_->inLookup) {
                connectorThread_.detach();
            } else {
                connectorThread_.join();
            }
        }
        // Taken only after the join, when the thread can no longer replace it. A detached thread
        // was still looking up names and has no socket yet.
        if (auto socket = connector_->DropSocket()) {
            // If this socket carries the call, only the task's hold on it goes unless closeData is
            // set. If it was never claimed, nobody else will end it, so it is shut down here.
            if (data_ && data_->GetSocket() == socket) {
                if (closeData) RetireData();
            } else {
                socket->Shutdown(SHUT_RDWR);
            }
        }
        connector_.reset();
    }

    void EndReceiver() {
        if (!receiver_) return;
        // The thread can be waiting in two places, for the socket or for room in the backlog. Each
        // stop wakes one of them, and without both the join could hang.
        receiver_->Stop();
        receiverBacklog_->Stop();
        JoinIfRunning(receiverThread_);
        receiver_.reset();
        receiverBacklog_.reset();
    }

    void RetireData() {
        if (data_) {
            // The connector's record keeps no hold on a socket whose call has ended.
            if (connector_ && connector_->GetSocket() == data_->GetSocket()) {
                connector_->DropSocket();
            }
            // Close lets queued call messages, such as a reject, still go out within the linger
            // time. The connection is parked in retired_ because its destructor would abort that
            // and wait for the writer.
            data_->Close();
            retired_.push_back(std::move(data_));
        }
        ReapRetired();
    }

    void ReapRetired() {
        // Erasing destroys the connection, which joins its writer. Only finished ones are taken,
        // so the join does not wait for the network.
        std::erase_if(retired_, [](const auto& c) { return c->Finished(); });
    }

    // The threads go first, so that none can add a socket or start using one while the rest is
    // cleared. Connections are aborted rather than closed, which drops unsent call messages. All
    // are told to abort before the first is destroyed, so their writers wind down side by side and
    // not one after the other.
    void Teardown() {
        EndListener();
        EndConnector(true);
        EndReceiver();
        if (data_) retired_.push_back(std::move(data_));
        for (auto& connection : retired_) connection->Abort();
        retired_.clear();
        registry_->Clear();
        ready_ = false;
        sink_ = nullptr;
    }

    // Both refer to members of the ConnectionManager that owns this object and must outlive it.
    const NetConfig& config_;
    const std::string& selfCheckName_;
    std::mutex mutex_;
    std::shared_ptr<const TlsContext> tls_;
    // Matters only for outgoing calls made with a TLS context that meet a partner without TLS.
    bool plainAllowed_ = true;
    bool ready_ = false;
    INetEvents* sink_ = nullptr;
    std::shared_ptr<SocketRegistry> registry_ = std::make_shared<SocketRegistry>();
    std::shared_ptr<ThreadControl> listener_;
    std::thread listenerThread_;
    std::uint16_t listenerPort_ = 0;
    std::uint64_t listenerNumber_ = 0;  // of the listener started last
    std::shared_ptr<ConnectorTask> connector_;
    std::thread connectorThread_;
    std::shared_ptr<ThreadControl> receiver_;
    std::shared_ptr<ReceiveBacklog> receiverBacklog_;
    SocketId receiverSocket_ = kNoSocket;  // the connection the receiver reads
    std::thread receiverThread_;
    std::shared_ptr<Connection> data_;
    std::vector<std::shared_ptr<Connection>> retired_;
};

// The name for the own-host check is the configured one if given. With only a computer name
// configured it is empty and the check is off; with neither, it is the machine's host name.
ConnectionManager::ConnectionManager(NetConfig config)
    : config_(std::move(config)),
      computerName_(config_.computerName ? *config_.computerName : LocalHostName()),
      selfCheckName_(config_.selfCheckName  ? *config_.selfCheckName
                     : config_.computerName ? std::string()
                                            : computerName_),
      impl_(std::make_unique<Impl>(config_, selfCheckName_)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
ConnectionManager::~ConnectionManager() = default;

bool ConnectionManager::NetInit(INetEvents& events) {
    return impl_->NetInit(events);
}
bool ConnectionManager::IsReady() const {
    return impl_->IsReady();
}
bool ConnectionManager::StartListener(std::uint16_t port) {
    return impl_->StartListener(port);
}
bool ConnectionManager::StopListener() {
    return impl_->StopListener();
}
std::uint16_t ConnectionManager::ListeningPort() const {
    return impl_->ListeningPort();
}
bool ConnectionManager::StartConnect(const std::string& host, std::uint16_t port) {
    return impl_->StartConnect(host, port);
}
bool ConnectionManager::StopConnect() {
    return impl_->StopConnect();
}
bool ConnectionManager::SetDataSocket(SocketId socket) {
    return impl_->SetDataSocket(socket);
}
SocketId ConnectionManager::DataSocket() const {
    return impl_->DataSocket();
}
PeerSecurity ConnectionManager::DataSecurity() const {
    return impl_->DataSecurity();
}
bool ConnectionManager::SetTransportSecurity(const TransportSecurity& security) {
    return impl_->SetTransportSecurity(security);
}
std::string ConnectionManager::DataPeerAddress() const {
    bool ready = false;
    const auto connection = impl_->CurrentConnection(ready);
    if (!connection || !connection->GetSocket()) return {};
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    // Fails once the peer is gone, and the caller then gets an empty text as it does without a
    // connection.
    if (::getpeername(connection->GetSocket()->Fd(), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return {};
    char host[NI_MAXHOST];
    // Asks for the numeric form, so no name look-up can delay the caller.
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&peer), length, host, sizeof host, nullptr, 0,
                      NI_NUMERICHOST) != 0)
        return {};
    const std::string text(host);
    // An IPv4 peer on a dual-stack socket comes as ::ffff:a.b.c.d.
    constexpr std::string_view kMapped = "::ffff:";
    if (peer.ss_family == AF_INET6 && text.rfind(kMapped, 0) == 0 &&
        text.find('.') != std::string::npos)
        return text.substr(kMapped.size());
    // IPv6 text gets the brackets that ParseCallAddress expects, so a port can be appended without
    // ambiguity.
    return peer.ss_family == AF_INET6 ? "[" + text + "]" : text;
}

bool ConnectionManager::StartReceiver() {
    return impl_->StartReceiver();
}
bool ConnectionManager::StopReceiver() {
    return impl_->StopReceiver();
}
bool ConnectionManager::CloseDataSocket() {
    return impl_->CloseDataSocket();
}
bool ConnectionManager::NetShutdown() {
    return impl_->NetShutdown();
}

bool ConnectionManager::SendCall(MessageType type, std::span<const std::uint8_t> payload) {
    bool ready = false;
    const auto connection = impl_->CurrentConnection(ready);
    if (!ready) return false;
    std::vector<std::uint8_t> message = BuildMessage(type, payload);
    // Taken before the message is moved into the queue.
    const auto size = static_cast<std::uint32_t>(message.size());
    const bool queued = connection && connection->Send(std::move(message), Connection::Kind::Call);
    counters_.sentTotal += size;
    return queued;
}

bool ConnectionManager::SendCallOffer() {
    // Offers the name settled in the constructor, not the one used for the own-host check.
    const auto payload = EncodeCallOfferName(computerName_);
    return SendCall(MessageType::CallOffer, payload);
}

bool ConnectionManager::SendCallReject() {
    return SendCall(MessageType::CallReject, {});
}
bool ConnectionManager::SendCallAccept() {
    return SendCall(MessageType::CallAccept, {});
}

bool ConnectionManager::SendMediaParameters(const MediaParameters& parameters) {
    const auto payload = EncodeMediaParameters(parameters);
    return SendCall(MessageType::MediaParameters, payload);
}

bool ConnectionManager::SendMedia(MessageType type, const std::uint8_t* data, std::size_t length) {
    // Media need an established call, while SendCall has no such check because offer and answer
    // travel before that.
    if (!established_) return false;
    // Null data is accepted with length 0 and makes a message with an empty payload.
    if ((data == nullptr && length > 0) || length > static_cast<std::size_t>(kMaxPayloadLength)) {
        return false;
    }
    bool ready = false;
    const auto connection = impl_->CurrentConnection(ready);
    if (!connection) return false;
    std::vector<std::uint8_t> message = BuildMessage(type, {data, length});
    const auto size = static_cast<std::uint32_t>(message.size());
    const bool video = type == MessageType::VideoFrame;
    if (!connection->Send(std::move(message),
                          video ? Connection::Kind::Video : Connection::Kind::Audio)) {
        return false;
    }
    // Counted only once the message is queued, so these figures cover what the connection took
    // over and not what has reached the wire.
    counters_.sentTotal += size;
    if (video) {
        counters_.sentVideo += size;
        counters_.framesSent += 1;
    } else {
        counters_.sentAudio += size;
    }
    return true;
}

bool ConnectionManager::VideoStalled() const {
    bool ready = false;
    const auto connection = impl_->CurrentConnection(ready);
    return connection && connection->VideoStalled();
}

std::optional<LinkReport> ConnectionManager::ReportLink() const {
    bool ready = false;
    const auto connection = impl_->CurrentConnection(ready);
    if (!connection) return std::nullopt;
    return connection->Report();
}

// May block the caller while the queue holds videoQueueLimit bytes or more, until the writer makes
// room or the connection ends.
bool ConnectionManager::SendVideoFrame(const std::uint8_t* data, std::size_t length) {
    return SendMedia(MessageType::VideoFrame, data, length);
}

// Does not wait for room. With a mediaQueueLimit of 1000 and 900 bytes queued, a message of 100
// bytes is taken and one of 101 is refused with false.
bool ConnectionManager::SendAudioBlock(const std::uint8_t* data, std::size_t length) {
    return SendMedia(MessageType::AudioBlock, data, length);
}

}  // namespace vorma
