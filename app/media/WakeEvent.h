// The video sender's wake-up: a pulse releases the sender only if it is waiting at that
// moment; a pulse while it is still busy with the previous picture is lost.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace vorma {

class WakeEvent {
  public:
    // Releases a waiting thread with `value`; false when none was waiting (the pulse is lost).
    bool Pulse(std::uint32_t value) {
        std::lock_guard lock(mutex_);
        if (!waiting_ || released_ || closed_) return false;
        released_ = true;
        value_ = value;
        cv_.notify_one();
        return true;
    }

    // Waits for the next pulse and returns its value; nothing once the event is closed.
    std::optional<std::uint32_t> Wait() {
        std::unique_lock lock(mutex_);
        if (closed_) return std::nullopt;
        waiting_ = true;
        cv_.wait(lock, [this] { return released_ || closed_; });
        waiting_ = false;
        released_ = false;
        if (closed_) return std::nullopt;
        return value_;
    }

    // Ends every present and future wait. Checked under the same lock as the wait, so a
    // sender that is between two pictures cannot miss it.
    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        cv_.notify_all();
    }

    bool Waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_ && !released_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool waiting_ = false;
    bool released_ = false;
    bool closed_ = false;
    std::uint32_t value_ = 0;
};

}  // namespace vorma
