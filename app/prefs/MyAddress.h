// What the "About" dialog shows under "My address": the addresses partners can call this
// phone at, and how the router's port mapping stands.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "net/PortMapper.h"

namespace vorma {

struct MyAddressView {
    QString shown;   // lines for the dialog
    QString copied;  // the addresses alone, one per line, for the clipboard
};

MyAddressView DescribeMyAddress(bool mappingOn, const PortMappingStatus& mapping,
                                const std::vector<std::string>& globalIPv6,
                                std::uint16_t listeningPort);

}  // namespace vorma
