// The phone's log lines, to standard error (and from there to the journal), one per
// notable event. They carry what the user typed (addresses) but nothing a peer sent.
#pragma once

#include <QLoggingCategory>

namespace vorma {

Q_DECLARE_LOGGING_CATEGORY(lcPhone)

}  // namespace vorma
