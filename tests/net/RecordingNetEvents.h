// A notification sink for tests: keeps what the network threads post, in order, and
// lets the test wait for the next one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "net/NetNotification.h"

namespace vorma::test {

class RecordingNetEvents : public INetEvents {
  public:
    static constexpr std::chrono::seconds kDefaultWait{20};

    void Post(NetNotification notification) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(notification));
        posted_.notify_all();
    }

    // The oldest notification not yet taken, waiting for one up to `wait`.
    std::optional<NetNotification> Next(std::chrono::milliseconds wait = kDefaultWait) {
        std::unique_lock lock(mutex_);
        if (!posted_.wait_for(lock, wait, [this] { return !queue_.empty(); })) return std::nullopt;
        NetNotification n = std::move(queue_.front());
        queue_.pop_front();
        return n;
    }

    // True when nothing arrives within `wait`; for checking that a thread stays silent.
    bool QuietFor(std::chrono::milliseconds wait = std::chrono::milliseconds(300)) {
        std::unique_lock lock(mutex_);
        return !posted_.wait_for(lock, wait, [this] { return !queue_.empty(); });
    }

    std::size_t Pending() {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<NetNotification> queue_;
};

}  // namespace vorma::test
