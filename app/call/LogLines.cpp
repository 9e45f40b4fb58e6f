/*
 * Defines the two log categories; debug messages are off by default.
 */
#include "app/call/LogLines.h"

namespace vorma {

Q_LOGGING_CATEGORY(lcCall, "vorma.call", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDevices, "vorma.devices", QtInfoMsg)

}  // namespace vorma
