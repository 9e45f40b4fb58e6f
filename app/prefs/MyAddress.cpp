/*
 * Turns the port mapping's state and the reachable addresses into two texts: one to read, with
 * status remarks, and one holding the bare addresses.
 */
#include "app/prefs/MyAddress.h"

#include <QStringList>

namespace vorma {

MyAddressView DescribeMyAddress(bool mappingOn, const PortMappingStatus& mapping,
                                const std::vector<std::string>& globalIPv6,
                                std::uint16_t listeningPort) {
    QStringList addresses;
    for (const std::string& a : ReachableAddresses(mapping, globalIPv6, listeningPort))
        addresses << QString::fromStdString(a);
    // Remarks go into this copy only, so `addresses` stays fit for the clipboard.
    QStringList lines = addresses;
    const QString port = QString::number(listeningPort);
    // The remark is put on the first line, which relies on ReachableAddresses listing the router's
    // address first.
    if (mapping.state == MappingState::Mapped && !lines.isEmpty()) {
        lines.front() += mapping.protocol == MappingProtocol::NatPmp
                             ? QStringLiteral(" (opened on the router by NAT-PMP)")
                             : QStringLiteral(" (opened on the router by UPnP)");
    } else if (mappingOn && mapping.state == MappingState::Unavailable) {
        lines.prepend(QStringLiteral("The router does not open port %1 on request "
                                     "(no UPnP or NAT-PMP answer)")
                          .arg(port));
    } else if (mappingOn) {
        lines.prepend(QStringLiteral("Asking the router to open port %1...").arg(port));
    }
    // Tests `addresses`, not `lines`, which may already hold a status line. The copied text is
    // then empty, which disables the Copy button.
    if (addresses.isEmpty())
        lines << QStringLiteral(
            "No address of this computer can be called from outside its "
            "network; see \"Firewall and network\" in the README");
    return {lines.join(QLatin1Char('\n')), addresses.join(QLatin1Char('\n'))};
}

}  // namespace vorma
