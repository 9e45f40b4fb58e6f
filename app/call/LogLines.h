// The phone's log lines, to standard error (and from there to the journal), one per
// notable event: listening, calls placed, accepted and ended with the reason, devices
// opened or failed. They name what the user typed (the address called) and the port, but
// nothing a peer sent, its name included.
#pragma once

#include <QLoggingCategory>

namespace vorma {

Q_DECLARE_LOGGING_CATEGORY(lcCall)
Q_DECLARE_LOGGING_CATEGORY(lcDevices)

}  // namespace vorma
