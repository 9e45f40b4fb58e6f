/*
 * Keeps one byte count under a mutex: WaitForRoom sleeps until it is below the limit, while
 * Release and Stop change the state first and then wake the waiters.
 */
#include "net/ReceiveBacklog.h"

namespace vorma {

bool ReceiveBacklog::WaitForRoom() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return stopped_ || bytes_ < limit_; });
    return !stopped_;
}

void ReceiveBacklog::Add(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    bytes_ += bytes;
}

void ReceiveBacklog::Release(std::size_t bytes) {
    {
        std::lock_guard lock(mutex_);
        // Releasing more than is counted leaves 0; the unsigned count would otherwise wrap to a
        // huge backlog.
        bytes_ -= bytes < bytes_ ? bytes : bytes_;
    }
    room_.notify_all();
}

void ReceiveBacklog::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    room_.notify_all();
}

}  // namespace vorma
