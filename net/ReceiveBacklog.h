// The bytes of received messages that the receiver has handed on and their owner has not
// freed yet. The receiver waits while they reach the limit, so that a peer sending faster
// than the main thread handles messages is held up by the connection rather than filling
// the memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace vorma {

class ReceiveBacklog {
  public:
    explicit ReceiveBacklog(std::size_t limit) : limit_(limit) {}

    // Waits while the backlog holds `limit` bytes or more; false once stopped.
    bool WaitForRoom();
    void Add(std::size_t bytes);
    void Release(std::size_t bytes);
    // Ends every wait at once, now and later.
    void Stop();

  private:
    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable room_;
    std::size_t bytes_ = 0;
    bool stopped_ = false;
};

}  // namespace vorma
