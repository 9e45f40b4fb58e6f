#include "app/call/CallTimers.h"

namespace vorma {

CallTimers::CallTimers(std::function<void(int)> tick, QObject* parent)
    : QObject(parent), tick_(std::move(tick)) {}

void CallTimers::Start(int id, int periodMs) {
    QTimer*& timer = timers_[id];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { tick_(id); });
    }
    // Starting a running timer restarts its period, like setting a window timer again.
    timer->start(periodMs);
}

void CallTimers::Kill(int id) {
    const auto it = timers_.find(id);
    if (it != timers_.end()) it->second->stop();
}

bool CallTimers::Running(int id) const {
    const auto it = timers_.find(id);
    return it != timers_.end() && it->second->isActive();
}

}  // namespace vorma
