// Socket addresses of either family, and the look-ups that produce them: the targets of
// an outgoing call (in the order they are tried) and the machine's own addresses.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorma {

struct Endpoint {
    sockaddr_storage address{};
    socklen_t length = 0;

    int Family() const { return address.ss_family; }
    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&address); }
    std::uint16_t Port() const;
    void SetPort(std::uint16_t port);
    // The same host address (an IPv4-mapped IPv6 address equals its IPv4 address);
    // ports are not compared.
    bool SameHost(const Endpoint& other) const;
    bool IsLoopback() const;
    // "192.0.2.1" or "2001:db8::1" (with "%scope" when it has one).
    std::string HostText() const;

    static Endpoint FromSockaddr(const sockaddr* address, socklen_t length);
};

// Stands in for the system resolver in tests: the addresses of a name, or nothing when
// the name is unknown.
using NameResolver = std::function<std::optional<std::vector<Endpoint>>(const std::string&)>;

// The addresses of `name` of either family from the system resolver (getaddrinfo with
// AF_UNSPEC; this may wait for the network), or nothing when it has none.
std::optional<std::vector<Endpoint>> ResolveName(const std::string& name);

// A numeric IPv4 (dotted, four parts) or IPv6 address (with an optional "%scope").
std::optional<Endpoint> ParseNumericHost(const std::string& host, int family);

// The order in which to try a name's addresses: duplicates dropped, IPv6 first, then the
// families taken in turn, each in the resolver's order.
std::vector<Endpoint> OrderForConnecting(const std::vector<Endpoint>& addresses);

// The addresses of the machine's own interfaces, loopback ones left out.
std::vector<Endpoint> InterfaceAddresses();

}  // namespace vorma
