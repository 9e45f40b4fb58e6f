#include "QueuedNetEvents.h"

#include <QMetaObject>
#include <memory>

namespace vorma {

void QueuedNetEvents::Post(NetNotification notification) {
    // Queued calls into one thread keep the order in which they were made, across all
    // posting threads.
    auto shared = std::make_shared<NetNotification>(std::move(notification));
    QMetaObject::invokeMethod(
        context_, [handler = &handler_, shared] { (*handler)(*shared); }, Qt::QueuedConnection);
}

}  // namespace vorma
