/*
 * Splits the address at its first colon and tests length, host and port in turn, returning the
 * first problem found.
 */
#include "addressbook/AddressCheck.h"

#include "addressbook/AddressEntry.h"

namespace vorma {

std::optional<std::string> AddressProblem(std::string_view address) {
    // The field holds the address with its terminator.
    if (address.size() >= sizeof(AddressEntry{}.Address)) return "the address is too long";
    // Later colons fall into the port and fail its digit test: "a:b:80" has the port "b:80".
    const std::size_t colon = address.find(':');
    const std::string_view host = address.substr(0, colon);
    if (host.empty()) return "the host is missing";
    for (const char c : host) {
        // Unsigned, so that UTF-8 bytes from 0x80 up pass instead of counting as negative.
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u == 0x7F) return "the host has a blank or a control character";
    }
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view port = address.substr(colon + 1);
    // Five digits give at most 99999, so the sum below cannot overflow. "00080" passes as 80.
    if (port.empty() || port.size() > 5) return "the port must be a number from 1 to 65535";
    unsigned value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9') return "the port must be a number from 1 to 65535";
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > 65535) return "the port must be a number from 1 to 65535";
    return std::nullopt;
}

}  // namespace vorma
