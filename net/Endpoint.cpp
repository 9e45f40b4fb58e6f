/*
 * Holds a whole socket address with its length, and parses, compares, prints and orders such
 * values. The stored family decides whether the bytes are viewed as IPv4 or IPv6, so a default
 * value, whose family is 0, matches neither branch. Resolver and interface results enter through
 * FromSockaddr, while ParseNumericHost fills the storage itself. OrderForConnecting relies on
 * SameHost to recognise duplicates.
 */
#include "net/Endpoint.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>
#include <deque>

namespace vorma {
namespace {

const sockaddr_in& V4(const sockaddr_storage& s) {
    return reinterpret_cast<const sockaddr_in&>(s);
}
const sockaddr_in6& V6(const sockaddr_storage& s) {
    return reinterpret_cast<const sockaddr_in6&>(s);
}

// The IPv4 address inside an IPv4 or IPv4-mapped IPv6 address.
std::optional<in_addr> AsV4(const Endpoint& e) {
    if (e.Family() == AF_INET) return V4(e.address).sin_addr;
    if (e.Family() == AF_INET6 && IN6_IS_ADDR_V4MAPPED(&V6(e.address).sin6_addr)) {
        in_addr a;
        std::memcpy(&a, V6(e.address).sin6_addr.s6_addr + 12, sizeof a);
        return a;
    }
    return std::nullopt;
}

}  // namespace

std::uint16_t Endpoint::Port() const {
    if (Family() == AF_INET) return ntohs(V4(address).sin_port);
    if (Family() == AF_INET6) return ntohs(V6(address).sin6_port);
    return 0;
}

// The family must be set first: with any other family the port is dropped silently.
void Endpoint::SetPort(std::uint16_t port) {
    if (Family() == AF_INET) reinterpret_cast<sockaddr_in&>(address).sin_port = htons(port);
    if (Family() == AF_INET6) reinterpret_cast<sockaddr_in6&>(address).sin6_port = htons(port);
}

bool Endpoint::SameHost(const Endpoint& other) const {
    const auto a = AsV4(*this), b = AsV4(other);
    if (a || b) return a && b && a->s_addr == b->s_addr;
    if (Family() != AF_INET6 || other.Family() != AF_INET6) return false;
    // Only the 16 address bytes are compared, not the whole structure, which also holds port, flow
    // label and scope.
    return std::memcmp(&V6(address).sin6_addr, &V6(other.address).sin6_addr, sizeof(in6_addr)) == 0;
}

bool Endpoint::IsLoopback() const {
    if (const auto a = AsV4(*this)) return (ntohl(a->s_addr) >> 24) == 127;
    return Family() == AF_INET6 && IN6_IS_ADDR_LOOPBACK(&V6(address).sin6_addr);
}

std::string Endpoint::HostText() const {
    char text[INET6_ADDRSTRLEN + IF_NAMESIZE + 2] = {};
    if (Family() == AF_INET) {
        ::inet_ntop(AF_INET, &V4(address).sin_addr, text, sizeof text);
        return text;
    }
    if (Family() != AF_INET6) return {};
    ::inet_ntop(AF_INET6, &V6(address).sin6_addr, text, sizeof text);
    std::string result = text;
    if (const unsigned scope = V6(address).sin6_scope_id) {
        char name[IF_NAMESIZE] = {};
        result += '%';
        // An index that no longer has an interface name is printed as a number, a form
        // ParseNumericHost also reads.
        result += ::if_indextoname(scope, name) ? std::string(name) : std::to_string(scope);
    }
    return result;
}

Endpoint Endpoint::FromSockaddr(const sockaddr* address, socklen_t length) {
    Endpoint e;
    // An address that is missing or too long for the storage gives the empty value, family 0 and
    // length 0, instead of a truncated copy.
    if (address == nullptr || length <= 0 || length > static_cast<socklen_t>(sizeof e.address))
        return e;
    std::memcpy(&e.address, address, static_cast<std::size_t>(length));
    e.length = length;
    return e;
}

std::optional<std::vector<Endpoint>> ResolveName(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0) return std::nullopt;
    std::vector<Endpoint> addresses;
    for (const addrinfo* a = result; a != nullptr; a = a->ai_next) {
        if (a->ai_family == AF_INET || a->ai_family == AF_INET6)
            addresses.push_back(Endpoint::FromSockaddr(a->ai_addr, a->ai_addrlen));
    }
    ::freeaddrinfo(result);
    if (addresses.empty()) return std::nullopt;
    return addresses;
}

// Reads the text only as the family asked for. The port stays 0 until SetPort is called.
std::optional<Endpoint> ParseNumericHost(const std::string& host, int family) {
    Endpoint e;
    if (family == AF_INET) {
        auto& a = reinterpret_cast<sockaddr_in&>(e.address);
        // inet_pton takes only the four-part dotted form, unlike inet_aton.
        if (::inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) return std::nullopt;
        a.sin_family = AF_INET;
        e.length = sizeof a;
        return e;
    }
    if (family != AF_INET6) return std::nullopt;
    auto& a = reinterpret_cast<sockaddr_in6&>(e.address);
    const std::size_t percent = host.find('%');
    // Without a '%' the position is npos, and substr then yields the whole text.
    if (::inet_pton(AF_INET6, host.substr(0, percent).c_str(), &a.sin6_addr) != 1)
        return std::nullopt;
    if (percent != std::string::npos) {
        const std::string scope = host.substr(percent + 1);
        if (scope.empty()) return std::nullopt;
        unsigned index = ::if_nametoindex(scope.c_str());
        if (index == 0) {
            // An interface name is tried first, so digits count as an index only when no interface
            // bears that name. Nine digits give at most 999999999, which fits an unsigned, so
            // stoul cannot throw here.
            if (scope.find_first_not_of("0123456789") != std::string::npos || scope.size() > 9)
                return std::nullopt;
            index = static_cast<unsigned>(std::stoul(scope));
        }
        a.sin6_scope_id = index;
    }
    a.sin6_family = AF_INET6;
    e.length = sizeof a;
    return e;
}

std::vector<Endpoint> OrderForConnecting(const std::vector<Endpoint>& addresses) {
    std::deque<Endpoint> v6, v4;
    for (const Endpoint& e : addresses) {
        bool seen = false;
        // Both queues are searched because a mapped address waits in the IPv6 one and may equal a
        // plain IPv4 address. The first occurrence is the one kept.
        for (const auto* list : {&v6, &v4}) {
            for (const Endpoint& known : *list) seen = seen || known.SameHost(e);
        }
        if (seen) continue;
        (e.Family() == AF_INET6 ? v6 : v4).push_back(e);
    }
    std::vector<Endpoint> order;
    while (!v6.empty() || !v4.empty()) {
        // One address is taken from each queue per round: A6, B6, C6, D4 become A6, D4, B6, C6. An
        // exhausted family is skipped and the other runs on.
        for (auto* list : {&v6, &v4}) {
            if (list->empty()) continue;
            order.push_back(list->front());
            list->pop_front();
        }
    }
    return order;
}

std::vector<Endpoint> InterfaceAddresses() {
    std::vector<Endpoint> own;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return own;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // An interface without an address is listed with a null pointer.
        if (i->ifa_addr == nullptr) continue;
        const int family = i->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        // The list carries no lengths, so the size follows from the family.
        const Endpoint e = Endpoint::FromSockaddr(
            i->ifa_addr, family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
        if (!e.IsLoopback()) own.push_back(e);
    }
    ::freeifaddrs(list);
    return own;
}

}  // namespace vorma
