/*
 * Defines the log category, which lets info messages and above through by default.
 */
#include "app/PhoneLog.h"

namespace vorma {

Q_LOGGING_CATEGORY(lcPhone, "vorma.phone", QtInfoMsg)

}  // namespace vorma
