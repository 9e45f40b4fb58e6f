// The link between the manager and one of its threads: a stop flag that is checked under
// the same lock that every post is made under, so a stopped thread can post nothing
// more, and a wake pipe that interrupts the thread's wait at once.
#pragma once

#include <mutex>
#include <utility>

#include "net/NetNotification.h"
#include "net/Socket.h"

namespace vorma {

class ThreadControl {
  public:
    explicit ThreadControl(INetEvents* sink) : sink_(sink) {}

    // Runs `make` and posts its notification, unless the thread was stopped. `make` runs
    // under the lock, so what it sets up is undone by dropping the notification when
    // the thread was stopped first. Marks the thread finished when `last` is set.
    template <class Make>
    bool Post(Make&& make, bool last = false) {
        std::lock_guard lock(mutex_);
        if (last) finished_ = true;
        if (stopped_ || sink_ == nullptr) return false;
        sink_->Post(std::forward<Make>(make)());
        return true;
    }
    void Finish() {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    // After this returns the thread posts nothing more; its waits end at once.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.Signal();
    }
    bool Stopped() {
        std::lock_guard lock(mutex_);
        return stopped_;
    }
    bool Finished() {
        std::lock_guard lock(mutex_);
        return finished_;
    }
    const WakePipe& Wake() const { return wake_; }

  private:
    std::mutex mutex_;
    INetEvents* sink_;
    bool stopped_ = false;
    bool finished_ = false;
    WakePipe wake_;
};

}  // namespace vorma
