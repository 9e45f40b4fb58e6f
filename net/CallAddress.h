// The address text a user calls, as it stands in the address book: a host and an
// optional port. Parsing only splits the text; looking a name up is the connector's work.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorma {

inline constexpr std::uint16_t kDefaultCallPort = 4500;

struct CallAddress {
    std::string host;
    std::uint16_t port = kDefaultCallPort;
    // False for text that can be no address at all (an unclosed '[', something other than
    // ":port" after ']', brackets around anything but an IPv6 address).
    bool valid = true;
};

// "[v6]" and "[v6]:port" hold an IPv6 address in brackets; a text with two or more ':'
// and no brackets is an IPv6 address without a port. Anything else is split at its first
// ':' into host and port. A port is read like atoi (blanks, a sign, digits up to the
// first non-digit) and kept to 16 bits; without ':' it is 4500.
CallAddress ParseCallAddress(std::string_view text);

enum class HostKind { Name, IPv4, IPv6 };

// A host with a ':' is an IPv6 address; one whose first character is an ASCII letter is a
// name to look up; anything else is read as a dotted IPv4 address.
HostKind ClassifyHost(std::string_view host);

}  // namespace vorma
