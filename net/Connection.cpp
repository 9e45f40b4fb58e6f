#include "net/Connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace vorma {

Connection::Connection(std::shared_ptr<Socket> socket, std::size_t mediaQueueLimit,
                       std::size_t videoQueueLimit)
    : socket_(std::move(socket)),
      mediaQueueLimit_(mediaQueueLimit),
      videoQueueLimit_(videoQueueLimit) {
    if (!wake_.Valid()) return;
    // Without the limit the kernel takes megabytes of video, and sound written after them
    // waits until they are on the wire; without no-delay a sound block waits for the
    // acknowledgement of the last one. A kernel without either only loses that advantage.
    TuneForMedia(socket_->Fd());
    try {
        writer_ = std::thread(&Connection::Run, this);
    } catch (const std::system_error&) {
        // Started() stays false; the manager then refuses the socket.
    }
}

Connection::~Connection() {
    Abort();
    if (writer_.joinable()) writer_.join();
}

bool Connection::Send(std::vector<std::uint8_t> message, Kind kind) {
    std::unique_lock lock(mutex_);
    const auto open = [this] { return !closing_ && !aborted_ && !broken_ && !finished_; };
    if (!open() || !Started()) return false;
    const std::size_t size = message.size();
    if (kind == Kind::Audio && queuedBytes_ + size > mediaQueueLimit_) return false;
    if (kind == Kind::Video) {
        videoWaiting_ = true;
        room_.wait(lock, [&] { return queuedBytes_ < videoQueueLimit_ || !open(); });
        videoWaiting_ = false;
        if (!open()) return false;
    }
    queuedBytes_ += size;
    if (kind == Kind::Audio) {
        // Sound never waits behind pictures that have not started on the wire yet.
        const auto firstVideo = std::find_if(queue_.begin(), queue_.end(),
                                             [](const Item& i) { return i.kind == Kind::Video; });
        queue_.insert(firstVideo, Item{std::move(message), kind});
    } else {
        queue_.push_back(Item{std::move(message), kind});
    }
    work_.notify_one();
    return true;
}

void Connection::Close() {
    {
        std::lock_guard lock(mutex_);
        // A second call returns here, so it cannot push the deadline back.
        if (closing_ || aborted_) return;
        closing_ = true;
        closeDeadline_ = std::chrono::steady_clock::now() + kCloseLinger;
        for (auto it = queue_.begin(); it != queue_.end();) {
            if (it->kind == Kind::Call) {
                ++it;
            } else {
                queuedBytes_ -= it->bytes.size();
                it = queue_.erase(it);
            }
        }
        work_.notify_all();
        room_.notify_all();
    }
    wake_.Signal();
    // Reading ends at once; writing ends when the writer is done with the call messages.
    socket_->Shutdown(SHUT_RD);
}

void Connection::Abort() {
    {
        std::lock_guard lock(mutex_);
        aborted_ = true;
        // Only waiting items are subtracted; the writer still subtracts the message in its hands
        // when Write() returns.
        for (const Item& item : queue_) queuedBytes_ -= item.bytes.size();
        queue_.clear();
        work_.notify_all();
        room_.notify_all();
    }
    wake_.Signal();
    socket_->Shutdown(SHUT_RDWR);
}

bool Connection::Finished() {
    std::lock_guard lock(mutex_);
    return finished_ || !Started();
}

bool Connection::VideoStalled() {
    std::lock_guard lock(mutex_);
    return videoWaiting_ && writerBlocked_;
}

LinkReport Connection::Report() {
    LinkReport report;
    {
        std::lock_guard lock(mutex_);
        report.queuedBytes = queuedBytes_;
    }
    ReadTcpFigures(socket_->Fd(), report);
    return report;
}

void Connection::SetWriterBlocked(bool blocked) {
    std::lock_guard lock(mutex_);
    writerBlocked_ = blocked;
}

void Connection::Run() {
    BlockBrokenPipeSignal();
    for (;;) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [this] { return !queue_.empty() || closing_ || aborted_ || broken_; });
            if (aborted_ || broken_ || queue_.empty()) break;
            item = std::move(queue_.front());
            queue_.pop_front();
            inFlightIsCall_ = item.kind == Kind::Call;
        }
        const bool written = Write(item);
        std::lock_guard lock(mutex_);
        queuedBytes_ -= item.bytes.size();
        // A failed write is not reported: the receiver sees the broken connection.
        if (!written) broken_ = true;
        room_.notify_all();
    }
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        queue_.clear();
        queuedBytes_ = 0;
        room_.notify_all();
    }
    socket_->Shutdown(SHUT_RDWR);
}

bool Connection::Write(const Item& item) {
    const std::uint8_t* data = item.bytes.data();
    std::size_t left = item.bytes.size();
    while (left > 0) {
        std::optional<std::chrono::milliseconds> timeout;
        {
            std::lock_guard lock(mutex_);
            if (aborted_) return false;
            if (closing_) {
                // A half-written media message is given up at once; a call message may
                // still finish within the linger time.
                if (!inFlightIsCall_) return false;
                const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
                    closeDeadline_ - std::chrono::steady_clock::now());
                if (remaining.count() <= 0) return false;
                timeout = remaining;
            }
        }
        // Written in pieces of the kernel's unsent limit: the socket is writable again only
        // once the unsent bytes fall below it, so the rest of a picture waits here rather
        // than in the kernel, and sound queued meanwhile goes out right after it.
        const std::size_t piece = std::min<std::size_t>(left, kUnsentLowWater);
        short waitFor = POLLOUT;
        const ssize_t n = socket_->Send(data, piece, waitFor);
        if (n > 0) {
            data += n;
            left -= static_cast<std::size_t>(n);
            if (left == 0) continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
            SetWriterBlocked(true);
            const WaitResult waited = WaitForSocket(socket_->Fd(), waitFor, wake_, timeout);
            SetWriterBlocked(false);
            switch (waited) {
                case WaitResult::Woken:
                    wake_.Drain();
                    break;
                case WaitResult::Failed:
                    return false;
                case WaitResult::Ready:
                case WaitResult::TimedOut:
                    break;
            }
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace vorma
