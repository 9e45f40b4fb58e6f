// Carries the network threads' notifications into the main thread as queued Qt calls,
// in the order they were posted.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "NetNotification.h"

namespace vorma {

class QueuedNetEvents : public INetEvents {
  public:
    using Handler = std::function<void(NetNotification&)>;

    // `handler` runs on `context`'s thread; notifications still queued when `context`
    // goes away are dropped (and their messages freed).
    QueuedNetEvents(QObject* context, Handler handler)
        : context_(context), handler_(std::move(handler)) {}

    void Post(NetNotification notification) override;

  private:
    QObject* context_;
    Handler handler_;
};

}  // namespace vorma
