/*
 * Splits call text into host and port by its brackets and colons alone, then tells from the host's
 * characters how it is to be resolved. ParseCallAddress does not check that a host is a real
 * address; only the bracket form can come back with valid false. ClassifyHost expects the bare
 * host that parsing leaves, with the brackets gone.
 */
#include "net/CallAddress.h"

#include <algorithm>

namespace vorma {
namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::uint16_t ReadPort(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // Only the low 16 bits are kept, so the sum may wrap freely.
    std::uint16_t port = 0;
    // Wraps on overflow: "70000" gives 4464. Text without digits gives 0, not the default port.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        port = static_cast<std::uint16_t>(port * 10 + (s[i] - '0'));
    // Negates modulo 65536, so "-1" becomes 65535.
    if (negative) port = static_cast<std::uint16_t>(0u - port);
    return port;
}

}  // namespace

CallAddress ParseCallAddress(std::string_view text) {
    CallAddress address;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        const std::string_view inside =
            close == std::string_view::npos ? text.substr(1) : text.substr(1, close - 1);
        address.host = std::string(inside);
        const std::string_view rest =
            close == std::string_view::npos ? std::string_view() : text.substr(close + 1);
        address.valid = close != std::string_view::npos &&
                        inside.find(':') != std::string_view::npos &&
                        (rest.empty() || rest.front() == ':');
        // "[v6]" keeps the default port, while "[v6]:" reads an empty port and gets 0.
        if (address.valid && !rest.empty()) address.port = ReadPort(rest.substr(1));
        return address;
    }
    if (std::count(text.begin(), text.end(), ':') >= 2) {
        address.host = std::string(text);
        return address;
    }
    const std::size_t colon = text.find(':');
    address.host = std::string(text.substr(0, colon));
    if (colon != std::string_view::npos) address.port = ReadPort(text.substr(colon + 1));
    return address;
}

HostKind ClassifyHost(std::string_view host) {
    if (host.find(':') != std::string_view::npos) return HostKind::IPv6;
    if (!host.empty() && IsAsciiLetter(host.front())) return HostKind::Name;
    // An empty host ends up here too, as does a name that starts with a digit.
    return HostKind::IPv4;
}

}  // namespace vorma
