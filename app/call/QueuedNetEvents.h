// Carries the network threads' notifications into the main thread as queued Qt calls,
// in the order they were posted.
#pragma once

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <mutex>

#include "net/NetNotification.h"

namespace vorma {

// Lives in the context's thread; each queued Deliver() hands one notification over.
class NetEventWaker : public QObject {
    Q_OBJECT

  public:
    NetEventWaker(QObject* context, std::function<void()> deliver)
        : QObject(context), deliver_(std::move(deliver)) {}
    Q_INVOKABLE void Deliver() { deliver_(); }

  private:
    std::function<void()> deliver_;
};

class QueuedNetEvents : public INetEvents {
  public:
    using Handler = std::function<void(NetNotification&)>;

    // `handler` runs on `context`'s thread; notifications still queued when `context`
    // goes away are dropped (and their messages freed). Nothing may post after that.
    QueuedNetEvents(QObject* context, Handler handler);
    ~QueuedNetEvents() override;

    void Post(NetNotification notification) override;
    // The notifications of kind `event` posted and not yet handled (any thread).
    std::size_t Waiting(NetEvent event) const;

  private:
    void DeliverOne();

    Handler handler_;
    // The notifications travel in this queue under its own lock, not inside Qt's event:
    // a lock that ThreadSanitizer sees, so that it checks the hand-over like any other.
    mutable std::mutex lock_;
    std::deque<NetNotification> queue_;
    NetEventWaker* waker_;
    QPointer<NetEventWaker> ownWaker_;  // main thread only
};

}  // namespace vorma
