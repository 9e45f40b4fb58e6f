#include "app/call/QueuedNetEvents.h"

#include <QMetaObject>
#include <algorithm>

namespace vorma {

QueuedNetEvents::QueuedNetEvents(QObject* context, Handler handler)
    : handler_(std::move(handler)),
      waker_(new NetEventWaker(context, [this] { DeliverOne(); })),
      ownWaker_(waker_) {}

QueuedNetEvents::~QueuedNetEvents() {
    // Calls still queued go with the waker.
    delete ownWaker_.data();
}

void QueuedNetEvents::Post(NetNotification notification) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        queue_.push_back(std::move(notification));
    }
    // One queued call per notification; queued calls into one thread keep the order in
    // which they were made, and each takes the oldest notification.
    QMetaObject::invokeMethod(waker_, "Deliver", Qt::QueuedConnection);
}

std::size_t QueuedNetEvents::Waiting(NetEvent event) const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<std::size_t>(
        std::count_if(queue_.begin(), queue_.end(),
                      [event](const NetNotification& n) { return n.event == event; }));
}

void QueuedNetEvents::DeliverOne() {
    NetNotification n;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (queue_.empty()) return;
        n = std::move(queue_.front());
        queue_.pop_front();
    }
    handler_(n);
}

}  // namespace vorma
