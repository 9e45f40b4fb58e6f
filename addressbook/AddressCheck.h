// Whether a partner's address can be called: "host" or "host:port", the host without
// blanks or control characters and short enough for the book's field, the port a
// decimal number from 1 to 65535. The command line and vormabook refuse others; the
// book itself keeps whatever its file holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorma {

// Nothing when `address` can be called; else why not, as a short phrase.
std::optional<std::string> AddressProblem(std::string_view address);

}  // namespace vorma
