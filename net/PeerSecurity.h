// What the network layer learnt about the partner of a connection: whether the call runs
// encrypted and, when it does, the fingerprint of the key the partner proved to hold.
#pragma once

#include "net/PhoneIdentity.h"

namespace vorma {

struct PeerSecurity {
    bool encrypted = false;
    // Only meaningful when encrypted.
    Fingerprint fingerprint{};
};

}  // namespace vorma
