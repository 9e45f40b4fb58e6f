// Address texts as an address book file may hold them, split and read as numeric
// addresses of both families: nothing may crash, and what comes out stays inside what
// went in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/CallAddress.h"
#include "net/Endpoint.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const vorma::CallAddress address = vorma::ParseCallAddress(text);
    if (address.host.size() > text.size()) std::abort();
    if (text.find(address.host) == std::string::npos) std::abort();
    std::vector<vorma::Endpoint> found;
    for (const int family : {AF_INET, AF_INET6}) {
        if (const auto e = vorma::ParseNumericHost(address.host, family)) {
            if (e->Family() != family || e->HostText().empty()) std::abort();
            found.push_back(*e);
        }
    }
    if (vorma::OrderForConnecting(found).size() > found.size()) std::abort();
    static_cast<void>(vorma::ClassifyHost(address.host));
    return 0;
}
