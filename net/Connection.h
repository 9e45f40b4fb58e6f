// The data connection of a call and its writer thread. Senders hand whole messages to
// the writer's queue and never wait for the network themselves (except video, which may
// wait for room in the queue); the writer puts them on the wire one after the other.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/LinkReport.h"
#include "net/Socket.h"

namespace vorma {

class Connection {
  public:
    enum class Kind { Call, Audio, Video };

    // Call messages are written for at most this long after Close().
    static constexpr std::chrono::milliseconds kCloseLinger{2000};

    Connection(std::shared_ptr<Socket> socket, std::size_t mediaQueueLimit,
               std::size_t videoQueueLimit);
    // Aborts and joins the writer.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Started() const { return writer_.joinable(); }
    const std::shared_ptr<Socket>& GetSocket() const { return socket_; }

    // Queues one whole message. Call messages are always queued while the connection is
    // open; audio is dropped when the queue holds mediaQueueLimit bytes and goes ahead of
    // the video messages that wait; video waits while it holds videoQueueLimit bytes.
    // False when the message was not queued.
    bool Send(std::vector<std::uint8_t> message, Kind kind);
    // Ends the connection: reading ends at once, queued media are dropped, call messages
    // still go out within kCloseLinger, then the socket is shut down.
    void Close();
    // Ends the connection at once, dropping whatever waits.
    void Abort();
    bool Finished();
    // True while a video message waits for room in the queue and the writer waits for the
    // socket to take more: the peer reads nothing, and the video sender stays where it is
    // until the peer reads or the connection ends.
    bool VideoStalled();
    // What waits on this side and what TCP measured; callable from any thread, never
    // waits for the network.
    LinkReport Report();

  private:
    struct Item {
        std::vector<std::uint8_t> bytes;
        Kind kind;
    };

    void Run();
    bool Write(const Item& item);
    void SetWriterBlocked(bool blocked);

    std::shared_ptr<Socket> socket_;
    const std::size_t mediaQueueLimit_;
    const std::size_t videoQueueLimit_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable room_;
    std::deque<Item> queue_;
    std::size_t queuedBytes_ = 0;  // queued and in flight
    bool inFlightIsCall_ = false;
    bool videoWaiting_ = false;   // a video Send waits for room
    bool writerBlocked_ = false;  // the writer waits for the socket
    bool closing_ = false;
    bool aborted_ = false;
    bool broken_ = false;
    bool finished_ = false;
    std::chrono::steady_clock::time_point closeDeadline_;
    WakePipe wake_;
    std::thread writer_;
};

}  // namespace vorma
