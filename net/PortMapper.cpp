/*
 * Keeps one TCP port of this machine mapped on the router, from a worker thread. RunMapper finds
 * the gateway, tries NAT-PMP and then UPnP IGD, publishes the result, renews it at half its lease
 * and removes it when told to stop; without a mapping it tries again after a pause. Owner and
 * worker meet only in a Shared object that both hold, so a worker that Stop no longer waits for
 * can finish alone, and the next worker waits for it through the same object. The last functions
 * collect the addresses under which a partner could reach this machine.
 */
#include "net/PortMapper.h"

#include <arpa/inet.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpreplyparse.h>
#include <natpmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

#include "net/Endpoint.h"

namespace vorma {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// State between the owner and one worker. mutex guards the fields, and wake signals that stopped
// or finished was set. Both sides hold it by shared_ptr because the worker may outlive the
// PortMapper.
struct PortMapper::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
    bool removing = false;  // the removal at the end is not cut short by the stop
    // Set as the worker's last act; Stop and the next worker's AwaitPrevious wait for it.
    bool finished = false;
    PortMappingStatus status;

    // What the network waits ask. During the final removal it answers false although stopped is
    // set, or the removal's own exchanges would give up at once.
    bool Stopped() {
        std::lock_guard lock(mutex);
        return stopped && !removing;
    }
    // Waits until `until` or Stop; true when stopped.
    bool SleepUntil(Clock::time_point until) {
        std::unique_lock lock(mutex);
        // The predicate is tested before sleeping, so a stop that came earlier ends the wait at
        // once.
        return wake.wait_until(lock, until, [this] { return stopped; });
    }
};

namespace {

// The description of a router is read by us, with a bound on its size, before
// miniupnpc is given it.
constexpr std::size_t kMaxDescription = 256 * 1024;
constexpr milliseconds kSlice{100};  // how often a wait looks at the stop flag

std::string Dotted(in_addr a) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// The local address of the interface that leads to `gateway` (a UDP connect sends nothing).
std::optional<std::string> LocalAddressTowards(in_addr gateway) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    to.sin_addr = gateway;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // connect makes the kernel choose the route and with it the source address, which getsockname
    // then reads.
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0;
    ::close(fd);
    if (!ok) return std::nullopt;
    return Dotted(local.sin_addr);
}

struct HttpUrl {
    std::string host;
    std::uint16_t port = 80;
    std::string path = "/";
};

// "http://host[:port][/path]"; nothing for any other form.
std::optional<HttpUrl> ParseHttpUrl(const std::string& url) {
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    HttpUrl parsed;
    const std::size_t start = scheme.size();
    const std::size_t slash = url.find('/', start);
    // Without a slash the count is npos less start, still longer than the text, so the rest of the
    // URL is the authority and path stays "/".
    const std::string authority = url.substr(start, slash - start);
    if (slash != std::string::npos) parsed.path = url.substr(slash);
    // The path goes into a request line: nothing that could end or split it.
    for (const char c : parsed.path)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return std::nullopt;
    const std::size_t colon = authority.find(':');
    // An authority of "router:5000" gives host "router" and port 5000; without a colon the whole
    // of it is the host and the port stays 80.
    parsed.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        // At most five digits keep stoul from overflowing; 99999 still parses and is refused by
        // the range check.
        if (port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const unsigned long value = std::stoul(port);
        if (value == 0 || value > 65535) return std::nullopt;
        parsed.port = static_cast<std::uint16_t>(value);
    }
    return parsed;
}

// Whether `url` points at the gateway itself.
bool AtGateway(const char* url, in_addr gateway) {
    if (url == nullptr) return false;
    const auto parsed = ParseHttpUrl(url);
    in_addr host{};
    // inet_pton does no name lookup, so a URL with a host name counts as pointing elsewhere, even
    // if the name belongs to the gateway.
    return parsed && ::inet_pton(AF_INET, parsed->host.c_str(), &host) == 1 &&
           host.s_addr == gateway.s_addr;
}

// Waits for `events` on `fd` until `deadline`; false on time-out, stop or failure.
bool WaitFd(int fd, short events, Clock::time_point deadline, PortMapper::Shared& shared) {
    for (;;) {
        if (shared.Stopped()) return false;
        // Rounded up, so that a remainder of 0.4 ms still waits 1 ms instead of counting as a
        // time-out.
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, events, 0};
        // Waiting in slices lets a stop be noticed within about 100 ms: 250 ms left means polls of
        // 100, 100 and about 50.
        const int n = ::poll(&p, 1, static_cast<int>(std::min(left, kSlice).count()));
        // An error or hang-up on fd also counts as ready; the socket call that follows brings it
        // to light.
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

struct HttpAnswer {
    int status = 0;
    std::string body;
};

// One HTTP/1.0 exchange with the gateway (1.0, so that the answer is not chunked): the
// status and the body of an answer of at most `limit` bytes, nothing otherwise.
std::optional<HttpAnswer> ExchangeWithGateway(const HttpUrl& url, in_addr gateway,
                                              const std::string& method, const std::string& headers,
                                              const std::string& body, std::size_t limit,
                                              milliseconds wait, PortMapper::Shared& shared) {
    // One deadline covers connecting, sending and reading together, so a router that answers in
    // drips cannot stretch the exchange.
    const auto deadline = Clock::now() + wait;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::nullopt;
    // Closes the socket on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(url.port);
    // The connection goes to the address passed in, not to url.host; the URLs that get here have
    // been compared with it by AtGateway.
    to.sin_addr = gateway;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)
        return std::nullopt;
    if (!WaitFd(fd, POLLOUT, deadline, shared)) return std::nullopt;
    // A non-blocking connect that failed also makes the socket writable, so the outcome has to be
    // read from SO_ERROR.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return std::nullopt;
    const std::string request = method + " " + url.path + " HTTP/1.0\r\nHost: " + Dotted(gateway) +
                                ":" + std::to_string(url.port) + "\r\n" + headers +
                                "Connection: close\r\n\r\n" + body;
    std::size_t sent = 0;
    while (sent < request.size()) {
        if (!WaitFd(fd, POLLOUT, deadline, shared)) return std::nullopt;
        // MSG_NOSIGNAL turns a connection closed by the router into an error return instead of a
        // SIGPIPE for the process. A partial send moves sent on, and the loop sends the rest.
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return std::nullopt;
        if (n > 0) sent += static_cast<std::size_t>(n);
    }
    const std::size_t headLimit = 16 * 1024;
    std::string answer;
    char buffer[4096];
    for (;;) {
        if (!WaitFd(fd, POLLIN, deadline, shared)) return std::nullopt;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // The end of the stream marks the end of the answer, as the request asked for the
        // connection to be closed; a Content-Length is not looked at.
        if (n == 0) break;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return std::nullopt;
        }
        // Checked before appending, so answer never grows past the two limits together: 32 KiB for
        // a body limit of 16 KiB.
        if (answer.size() + static_cast<std::size_t>(n) > limit + headLimit) return std::nullopt;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    // The blank line ends the head. It must not start before position 12, since "HTTP/1.1 200"
    // alone fills positions 0 to 11 and the status is read from there.
    const std::size_t bodyStart = answer.find("\r\n\r\n");
    if (bodyStart == std::string::npos || bodyStart > headLimit || bodyStart < 12)
        return std::nullopt;
    if (answer.compare(0, 9, "HTTP/1.0 ") != 0 && answer.compare(0, 9, "HTTP/1.1 ") != 0)
        return std::nullopt;
    HttpAnswer result;
    // Positions 9 to 11 hold the status: "200" builds up as 2, 20, 200.
    for (std::size_t i = 9; i < 12; ++i) {
        if (answer[i] < '0' || answer[i] > '9') return std::nullopt;
        result.status = result.status * 10 + (answer[i] - '0');
    }
    result.body = answer.substr(bodyStart + 4);
    // The check while reading covers head and body together, so a short head would let the body
    // exceed its own limit.
    if (result.body.size() > limit) return std::nullopt;
    return result;
}

std::optional<std::string> FetchFromGateway(const HttpUrl& url, in_addr gateway, std::size_t limit,
                                            milliseconds wait, PortMapper::Shared& shared) {
    auto answer = ExchangeWithGateway(url, gateway, "GET", {}, {}, limit, wait, shared);
    // Only 200 counts; a redirect is not followed.
    if (!answer || answer->status != 200) return std::nullopt;
    return std::move(answer->body);
}

// One mapping as granted, with what renewing and removing it needs.
struct Granted {
    MappingProtocol protocol = MappingProtocol::None;
    std::string externalAddress;
    std::uint16_t externalPort = 0;
    // 0 stands for a mapping without expiry, which UPnP can grant.
    std::chrono::seconds lease{0};
    // UPnP IGD
    std::string controlUrl;
    // Goes unescaped into XML and a header, so it must have passed IsServiceType.
    std::string serviceType;
    // The address of this machine to which the router forwards.
    std::string internalClient;
};

// Owns one NAT-PMP socket. Copying is barred because the destructor closes it, and open_ keeps a
// session that failed to start from being used or closed.
class NatPmpSession {
  public:
    explicit NatPmpSession(in_addr gateway) {
        // The 1 makes the library use the given gateway instead of looking one up.
        open_ = ::initnatpmp(&session_, 1, gateway.s_addr) == 0;
    }
    ~NatPmpSession() {
        if (open_) ::closenatpmp(&session_);
    }
    NatPmpSession(const NatPmpSession&) = delete;
    NatPmpSession& operator=(const NatPmpSession&) = delete;

    // Sends with `send` and reads the answer, resending as the library schedules it, until
    // `wait` has passed.
    template <class Send>
    std::optional<natpmpresp_t> Exchange(Send send, milliseconds wait, PortMapper::Shared& shared) {
        if (!open_ || send(&session_) < 0) return std::nullopt;
        const auto deadline = Clock::now() + wait;
        for (;;) {
            timeval next{};
            // The library keeps the resend schedule; this gives the time left until its next step.
            if (::getnatpmprequesttimeout(&session_, &next) < 0) return std::nullopt;
            const auto retry = Clock::now() + std::chrono::seconds(next.tv_sec) +
                               std::chrono::microseconds(next.tv_usec);
            // The result is not needed: after a time-out the read below is what makes the library
            // resend, and stop and deadline are tested separately.
            WaitFd(session_.s, POLLIN, std::min(retry, deadline), shared);
            if (shared.Stopped()) return std::nullopt;
            natpmpresp_t response{};
            // Anything but an answer (a refusal while the router starts, garbage) leaves the
            // exchange to its deadline.
            if (::readnatpmpresponseorretry(&session_, &response) == 0) return response;
            if (Clock::now() >= deadline) return std::nullopt;
        }
    }

  private:
    natpmp_t session_{};
    bool open_ = false;
};

std::optional<Granted> MapWithNatPmp(in_addr gateway, std::uint16_t port,
                                     const PortMapperOptions& options, PortMapper::Shared& shared,
                                     std::uint32_t lifetime, std::uint16_t askedPort) {
    NatPmpSession session(gateway);
    // The public address needs a request of its own, because the answer to a mapping request does
    // not carry it.
    const auto address = session.Exchange([](natpmp_t* s) { return ::sendpublicaddressrequest(s); },
                                          options.answerWait, shared);
    if (!address || address->type != NATPMP_RESPTYPE_PUBLICADDRESS || address->resultcode != 0)
        return std::nullopt;
    // askedPort is only a wish: the router may grant another port, so the port and the lifetime
    // are taken from the answer.
    const auto mapped = session.Exchange(
        [&](natpmp_t* s) {
            return ::sendnewportmappingrequest(s, NATPMP_PROTOCOL_TCP, port, askedPort, lifetime);
        },
        options.answerWait, shared);
    if (!mapped || mapped->type != NATPMP_RESPTYPE_TCPPORTMAPPING || mapped->resultcode != 0)
        return std::nullopt;
    Granted granted;
    granted.protocol = MappingProtocol::NatPmp;
    granted.externalAddress = Dotted(address->pnu.publicaddress.addr);
    granted.externalPort = mapped->pnu.newportmapping.mappedpublicport;
    granted.lease = std::chrono::seconds(mapped->pnu.newportmapping.lifetime);
    // A new mapping is of use only with a port and a lease; a removal asks with lifetime 0 and may
    // get zeros back.
    if (lifetime != 0 && (granted.externalPort == 0 || granted.lease.count() == 0))
        return std::nullopt;
    return granted;
}

// Frees the list on each way out of MapWithUpnp, including the returns inside its loop.
struct DeviceList {
    UPNPDev* list = nullptr;
    ~DeviceList() {
        if (list) ::freeUPNPDevlist(list);
    }
};

// Owns the strings that GetUPNPUrls allocates. They end with one round of the device loop, so
// Granted keeps copies of its own.
struct IgdUrls {
    UPNPUrls urls{};
    ~IgdUrls() { ::FreeUPNPUrls(&urls); }
};

// Also refuses the empty text that CallService leaves when the answer had no address.
bool IsDottedIPv4(const char* text) {
    in_addr a{};
    return ::inet_pton(AF_INET, text, &a) == 1;
}

// A service type as the router's description names it, fit to go into a header.
bool IsServiceType(const std::string& type) {
    // No quote, space or line break passes, so the type cannot end the XML attribute or the
    // SOAPAction header it is placed in.
    return !type.empty() && type.find_first_not_of(
                                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstu"
                                "vwxyz0123456789:.-_") == std::string::npos;
}

// For element text only: quotes are left as they are, which would not do inside an attribute.
std::string XmlText(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else
            escaped += c;
    }
    return escaped;
}

struct SoapResult {
    int error = -1;     // 0: done; a UPnP error code; -1: no usable answer
    std::string value;  // the answer's value asked for
};

// Calls `action` of the router's connection service through miniupnpc's reply parser but
// our own bounded exchange, so that no answer can grow without limit.
SoapResult CallService(const Granted& g, in_addr gateway, const std::string& action,
                       const std::vector<std::pair<std::string, std::string>>& arguments,
                       const char* wanted, milliseconds wait, PortMapper::Shared& shared) {
    constexpr std::size_t kMaxAnswer = 16 * 1024;
    SoapResult result;
    const auto url = ParseHttpUrl(g.controlUrl);
    // error is still -1 here and when the exchange brings no answer.
    if (!url) return result;
    std::string body =
        "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/"
        "envelope/\" s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
        action + " xmlns:u=\"" + g.serviceType + "\">";
    for (const auto& [name, value] : arguments)
        body += "<" + name + ">" + XmlText(value) + "</" + name + ">";
    body += "</u:" + action + "></s:Body></s:Envelope>\r\n";
    // Content-Length counts the finished body, so the headers are built after it.
    const std::string headers = "Content-Type: text/xml; charset=\"utf-8\"\r\nSOAPAction: \"" +
                                g.serviceType + "#" + action +
                                "\"\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    const auto answer =
        ExchangeWithGateway(*url, gateway, "POST", headers, body, kMaxAnswer, wait, shared);
    if (!answer) return result;
    NameValueParserData parsed{};
    ::ParseNameValue(answer->body.data(), static_cast<int>(answer->body.size()), &parsed);
    // A status of 200 means done even when the wanted value is missing; value then stays empty and
    // the caller has to check it.
    if (answer->status == 200) {
        result.error = 0;
        if (wanted != nullptr) {
            const char* value = ::GetValueFromNameValueList(&parsed, wanted);
            // The pointer leads into parsed, so the text is copied before the list is cleared.
            if (value != nullptr) result.value = value;
        }
    } else if (const char* code = ::GetValueFromNameValueList(&parsed, "errorCode")) {
        // atoi gives 0 for text without a number, and 0 would read as success, so it becomes -1.
        result.error = std::atoi(code);
        if (result.error <= 0) result.error = -1;
    }
    ::ClearNameValueList(&parsed);
    return result;
}

// Serves for a new mapping and for renewing one. external is the port on the router, internal the
// one on this machine, and a lease of 0 asks for a mapping without expiry. Returns the error of
// CallService, 0 when done.
int AddUpnpMapping(const Granted& g, in_addr gateway, std::uint16_t external,
                   std::uint16_t internal, const PortMapperOptions& options,
                   std::chrono::seconds lease, PortMapper::Shared& shared) {
    return CallService(g, gateway, "AddPortMapping",
                       {{"NewRemoteHost", ""},
                        {"NewExternalPort", std::to_string(external)},
                        {"NewProtocol", "TCP"},
                        {"NewInternalPort", std::to_string(internal)},
                        {"NewInternalClient", g.internalClient},
                        {"NewEnabled", "1"},
                        {"NewPortMappingDescription", options.description},
                        {"NewLeaseDuration", std::to_string(lease.count())}},
                       nullptr, options.answerWait, shared)
        .error;
}

// Goes through the devices found until one at the gateway grants a mapping. A failure with one
// device moves on to the next; a stop ends the search with nothing.
std::optional<Granted> MapWithUpnp(in_addr gateway, std::uint16_t port,
                                   const PortMapperOptions& options, PortMapper::Shared& shared) {
    int error = 0;
    DeviceList devices;
    // Discovery runs inside the library, which does not know the stop flag, so a stop may go
    // unnoticed here for about answerWait.
    devices.list = ::upnpDiscover(static_cast<int>(options.answerWait.count()), nullptr, nullptr, 0,
                                  0, 2, &error);
    for (UPNPDev* device = devices.list; device != nullptr; device = device->pNext) {
        if (shared.Stopped()) return std::nullopt;
        // Only the router this machine sends its traffic through.
        if (!AtGateway(device->descURL, gateway)) continue;
        // AtGateway has parsed the same text already, so url has a value.
        const auto url = ParseHttpUrl(device->descURL);
        const auto description =
            FetchFromGateway(*url, gateway, kMaxDescription, options.answerWait, shared);
        if (!description) continue;
        IGDdatas data{};
        ::parserootdesc(description->data(), static_cast<int>(description->size()), &data);
        IgdUrls urls;
        ::GetUPNPUrls(&urls.urls, &data, device->descURL, device->scope_id);
        // Puts a terminator inside the array before it is read as a C string.
        data.first.servicetype[sizeof data.first.servicetype - 1] = '\0';
        // The description can name a control URL on another host, so this URL is held to the
        // gateway as well.
        if (!AtGateway(urls.urls.controlURL, gateway) || !IsServiceType(data.first.servicetype))
            continue;
        Granted granted;
        granted.protocol = MappingProtocol::UpnpIgd;
        granted.controlUrl = urls.urls.controlURL;
        granted.serviceType = data.first.servicetype;
        // A machine with several interfaces has several addresses; the router must be given the
        // one that faces it.
        const auto local = LocalAddressTowards(gateway);
        if (!local) continue;
        granted.internalClient = *local;
        const SoapResult external = CallService(granted, gateway, "GetExternalIPAddress", {},
                                                "NewExternalIPAddress", options.answerWait, shared);
        if (external.error != 0 || !IsDottedIPv4(external.value.c_str())) continue;
        granted.externalAddress = external.value;
        std::chrono::seconds lease = options.lease;
        // With port 5000 and otherPorts 2 this tries 5000, 5001 and 5002 on the router, while the
        // port on this machine stays 5000.
        for (int i = 0; i <= options.otherPorts && !shared.Stopped(); ++i) {
            // Past 65535 the cast wraps: 65535 + 1 becomes 0, which ends the search.
            const auto ext = static_cast<std::uint16_t>(port + i);
            if (ext == 0) break;
            int r = AddUpnpMapping(granted, gateway, ext, port, options, lease, shared);
            if (r == 725) {  // OnlyPermanentLeasesSupported
                // lease stays 0 for the ports tried after this one, so the router is not asked for
                // a timed lease again.
                lease = std::chrono::seconds(0);
                r = AddUpnpMapping(granted, gateway, ext, port, options, lease, shared);
            }
            if (r == 0) {
                granted.externalPort = ext;
                // The lease that was asked for; 0 keeps RunMapper from renewing.
                granted.lease = lease;
                return granted;
            }
            if (r != 718) break;  // ConflictInMappingEntry: another computer has the port
        }
    }
    return std::nullopt;
}

// Asks for the mapping again so that its lease starts anew. NAT-PMP makes both requests afresh, so
// address and port may come back changed; UPnP repeats the known port and keeps the known address.
// An empty result sends the worker back to searching.
std::optional<Granted> Renew(const Granted& g, in_addr gateway, std::uint16_t port,
                             const PortMapperOptions& options, PortMapper::Shared& shared) {
    if (g.protocol == MappingProtocol::NatPmp) {
        return MapWithNatPmp(gateway, port, options, shared,
                             static_cast<std::uint32_t>(options.lease.count()), g.externalPort);
    }
    if (AddUpnpMapping(g, gateway, g.externalPort, port, options, g.lease, shared) != 0)
        return std::nullopt;
    return g;
}

// Runs once the worker has been told to stop. The router's answer is waited for but not evaluated.
void Remove(const Granted& g, in_addr gateway, std::uint16_t port, const PortMapperOptions& options,
            PortMapper::Shared& shared) {
    {
        std::lock_guard lock(shared.mutex);
        // Must come before the exchanges below and is not taken back, as the worker makes no
        // further mapping.
        shared.removing = true;
    }
    if (g.protocol == MappingProtocol::NatPmp) {
        // A lifetime of 0 removes the mapping.
        MapWithNatPmp(gateway, port, options, shared, 0, 0);
        return;
    }
    CallService(g, gateway, "DeletePortMapping",
                {{"NewRemoteHost", ""},
                 {"NewExternalPort", std::to_string(g.externalPort)},
                 {"NewProtocol", "TCP"}},
                nullptr, options.answerWait, shared);
}

// changed runs on the worker thread with the lock released, so a reader that it wakes is not held
// up by the mutex.
void SetStatus(PortMapper::Shared& shared, const std::function<void()>& changed,
               PortMappingStatus status) {
    {
        std::lock_guard lock(shared.mutex);
        shared.status = std::move(status);
    }
    if (changed) changed();
}

PortMappingStatus StatusOf(const Granted& g, std::uint16_t port) {
    PortMappingStatus s;
    s.state = MappingState::Mapped;
    s.protocol = g.protocol;
    s.externalAddress = g.externalAddress;
    s.externalPort = g.externalPort;
    // The port on this machine, which can differ from the external one.
    s.internalPort = port;
    s.lease = g.lease;
    return s;
}

// A worker that was stopped without waiting may still be removing its mapping; a new
// mapping of the same port must not come before that removal, or the removal would take it.
void AwaitPrevious(PortMapper::Shared* previous, PortMapper::Shared& shared) {
    if (previous == nullptr) return;
    // After 10 seconds the new worker goes ahead even if the old one has not finished.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!shared.Stopped() && Clock::now() < deadline) {
        // One wait cannot cover two condition variables, so this one sleeps on the old worker's
        // and looks at its own stop flag between slices. The two mutexes are not held together.
        std::unique_lock lock(previous->mutex);
        if (previous->wake.wait_for(lock, kSlice, [previous] { return previous->finished; }))
            return;
    }
}

// The worker's whole life. The arguments are held by value so that a detached worker needs nothing
// from the PortMapper that started it.
void RunMapper(std::shared_ptr<PortMapper::Shared> shared,
               std::shared_ptr<PortMapper::Shared> previous, PortMapperOptions options,
               std::function<void()> changed, std::uint16_t port) {
    AwaitPrevious(previous.get(), *shared);
    previous.reset();
    PortMappingStatus searching;
    searching.state = MappingState::Searching;
    searching.internalPort = port;
    while (!shared->Stopped()) {
        SetStatus(*shared, changed, searching);
        // Looked up afresh in each round, since the machine may have changed networks meanwhile.
        const auto gateway = DefaultGateway();
        std::optional<Granted> granted;
        if (gateway && options.natPmp) {
            granted = MapWithNatPmp(*gateway, port, options, *shared,
                                    static_cast<std::uint32_t>(options.lease.count()), port);
        }
        // Tried only when NAT-PMP brought nothing, so that the port is not mapped a second time.
        if (gateway && options.upnpIgd && !granted && !shared->Stopped())
            granted = MapWithUpnp(*gateway, port, options, *shared);
        if (!granted) {
            // A stop leaves granted empty too and is not to be published as Unavailable.
            if (shared->Stopped()) break;
            PortMappingStatus unavailable = searching;
            unavailable.state = MappingState::Unavailable;
            SetStatus(*shared, changed, unavailable);
            if (shared->SleepUntil(Clock::now() + options.retryAfter)) break;
            continue;
        }
        SetStatus(*shared, changed, StatusOf(*granted, port));
        // Renewed when half the lease has passed; a permanent one is looked at now and then.
        for (;;) {
            // A lease of 3600 seconds is renewed after 1800. One of 1 second halves to 0, which
            // max lifts to 1 so that the loop does not spin.
            const auto half = granted->lease.count() > 0 ? granted->lease / 2 : options.retryAfter;
            if (shared->SleepUntil(Clock::now() + std::max(half, std::chrono::seconds(1)))) {
                Remove(*granted, *gateway, port, options, *shared);
                // With removing set, Stopped answers false again, so the outer loop would go on;
                // the empty granted is what ends it.
                granted.reset();
                break;
            }
            if (granted->lease.count() == 0) continue;
            auto renewed = Renew(*granted, *gateway, port, options, *shared);
            // granted keeps its old value here, so the check after the loop lets the outer loop
            // search again.
            if (!renewed) break;
            granted = std::move(renewed);
            SetStatus(*shared, changed, StatusOf(*granted, port));
        }
        if (!granted) break;  // stopped and removed
    }
    // Published before finished is set, so that no call of changed follows once Stop has returned
    // true.
    SetStatus(*shared, changed, PortMappingStatus{});
    std::lock_guard lock(shared->mutex);
    shared->finished = true;
    shared->wake.notify_all();
}

}  // namespace

PortMapper::PortMapper(PortMapperOptions options, std::function<void()> changed)
    : options_(std::move(options)), changed_(std::move(changed)) {}

// A std::thread must be joined or detached before it is destroyed; Stop does one or the other.
PortMapper::~PortMapper() {
    Stop();
}

// Replaces a running worker. Stop comes first because assigning to a std::thread that is still
// joinable ends the process.
void PortMapper::Start(std::uint16_t port) {
    Stop();
    shared_ = std::make_shared<Shared>();
    // If an earlier worker was left behind, the new one receives its state here and waits for it
    // before mapping.
    thread_ = std::thread(RunMapper, shared_, std::move(previous_), options_, changed_, port);
    previous_.reset();
}

// True when no worker was running or it finished within wait. On false the worker goes on alone
// and may still call changed, so whatever changed refers to must live on. Start, Stop and Status
// belong on one thread, because the pointer shared_ is not guarded by the mutex.
bool PortMapper::Stop(milliseconds wait) {
    if (!shared_) return true;
    bool finished = false;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->stopped = true;
        shared_->wake.notify_all();
        // The removal needs the router's answer; a router that does not give it is not
        // waited for beyond `wait`.
        finished = shared_->wake.wait_for(lock, wait, [this] { return shared_->finished; });
    }
    if (finished) {
        // finished is set at the worker's very end, so join has next to nothing left to wait for.
        thread_.join();
    } else {
        thread_.detach();  // it holds only its own share of the state
        // Kept for the next Start, whose worker must not overtake this removal.
        previous_ = shared_;
    }
    shared_.reset();
    return finished;
}

PortMappingStatus PortMapper::Status() const {
    if (!shared_) return {};
    std::lock_guard lock(shared_->mutex);
    return shared_->status;
}

std::optional<in_addr> DefaultGateway() {
    // thread-self: the routes of this thread's network namespace, which may differ from
    // the process's first thread's.
    std::ifstream routes("/proc/thread-self/net/route");
    if (!routes) routes.open("/proc/net/route");
    std::string line;
    std::getline(routes, line);  // the column names
    while (std::getline(routes, line)) {
        char name[64];
        unsigned destination = 0, gateway = 0, flags = 0, mask = 0;
        // Five conversions count, because the %*d columns are skipped without being stored; %63s
        // leaves room for the terminator in name.
        if (std::sscanf(line.c_str(), "%63s %x %x %x %*d %*d %*d %x", name, &destination, &gateway,
                        &flags, &mask) != 5)
            continue;
        constexpr unsigned kUp = 0x1, kGateway = 0x2;
        // Destination and mask 0 make a default route, and flags of 0003 carry both bits. The
        // first such row is taken.
        if (destination == 0 && mask == 0 && (flags & kUp) && (flags & kGateway) && gateway != 0) {
            in_addr a{};
            a.s_addr = gateway;  // the table holds it in network order already
            return a;
        }
    }
    return std::nullopt;
}

std::vector<std::string> GlobalIPv6Addresses() {
    std::vector<std::string> global;
    for (const Endpoint& e : InterfaceAddresses()) {
        if (e.Family() != AF_INET6) continue;
        const auto& a = reinterpret_cast<const sockaddr_in6&>(e.address).sin6_addr;
        // The mask keeps the top three bits: 0x2a gives 0x20 and passes, while 0xfe, as in
        // link-local addresses, gives 0xe0 and is skipped.
        if ((a.s6_addr[0] & 0xE0) != 0x20) continue;  // 2000::/3
        const std::string text = e.HostText();
        // An address seen before is dropped, which keeps the order of first appearance.
        if (std::find(global.begin(), global.end(), text) == global.end()) global.push_back(text);
    }
    return global;
}

std::vector<std::string> ReachableAddresses(const PortMappingStatus& mapping,
                                            const std::vector<std::string>& globalIPv6,
                                            std::uint16_t listeningPort) {
    std::vector<std::string> addresses;
    // The mapping is for IPv4, so this address goes with the router's external port. The IPv6
    // addresses below are the machine's own and go with the listening port, in brackets that keep
    // their colons apart from the one before the port.
    if (mapping.state == MappingState::Mapped && !mapping.externalAddress.empty())
        addresses.push_back(mapping.externalAddress + ":" + std::to_string(mapping.externalPort));
    for (const std::string& v6 : globalIPv6)
        addresses.push_back("[" + v6 + "]:" + std::to_string(listeningPort));
    return addresses;
}

}  // namespace vorma
