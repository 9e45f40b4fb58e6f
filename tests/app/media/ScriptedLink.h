// A link with a given rate and one-way delay, run on a simulated clock: messages wait in
// one queue before the bottleneck, leave it at the link's rate, arrive one delay later and
// are acknowledged one more delay after that. The queue shows either on the sending side
// (the writer queue) or in the network (unacknowledged bytes and a longer round trip).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "net/LinkReport.h"

namespace vorma::test {

class ScriptedLink {
  public:
    enum class QueueAt { Sender, Network };
    struct Arrival {
        int id;
        double at;  // seconds
    };

    ScriptedLink(double bytesPerSecond, double oneWaySeconds, QueueAt at)
        : rate_(bytesPerSecond), oneWay_(oneWaySeconds), at_(at) {}

    void SetRate(double bytesPerSecond) { rate_ = bytesPerSecond; }

    void Push(int id, std::size_t bytes) {
        queue_.push_back(Message{id, static_cast<double>(bytes)});
        queued_ += static_cast<double>(bytes);
    }

    // Moves the clock on to `now`, in steps of a millisecond.
    void Advance(double now) {
        while (now_ + 0.001 <= now) {
            now_ += 0.001;
            double budget = rate_ * 0.001;
            while (budget > 0 && !queue_.empty()) {
                Message& m = queue_.front();
                const double take = std::min(budget, m.left);
                m.left -= take;
                budget -= take;
                queued_ -= take;
                finished_ += take;
                if (m.left <= 0) {
                    arrivals_.push_back(Arrival{m.id, now_ + oneWay_});
                    queue_.pop_front();
                }
            }
            history_.push_back({now_, finished_});
        }
        // Acknowledgements are for what left the bottleneck one round trip ago.
        while (history_.size() > 1 && history_[1].at <= now_ - 2 * oneWay_) history_.pop_front();
    }

    LinkReport Report() const {
        LinkReport r;
        const double acked = !history_.empty() && history_.front().at <= now_ - 2 * oneWay_
                                 ? history_.front().bytes
                                 : 0.0;
        const double inFlight = finished_ - acked;
        r.ackedBytes = static_cast<std::uint64_t>(acked);
        r.tcpKnown = true;
        r.deliveryRate = static_cast<std::uint64_t>(rate_);
        // The link is the limit only while something waits for it.
        r.deliveryAppLimited = queued_ <= 0;
        if (at_ == QueueAt::Sender) {
            r.queuedBytes = static_cast<std::uint64_t>(queued_);
            r.unackedBytes = static_cast<std::uint64_t>(inFlight);
            r.rttUs = static_cast<std::uint32_t>(2 * oneWay_ * 1e6);
        } else {
            r.unackedBytes = static_cast<std::uint64_t>(inFlight + queued_);
            r.rttUs = static_cast<std::uint32_t>((2 * oneWay_ + queued_ / rate_) * 1e6);
        }
        return r;
    }

    double QueuedBytes() const { return queued_; }
    const std::vector<Arrival>& Arrivals() const { return arrivals_; }

  private:
    struct Message {
        int id;
        double left;
    };
    struct Point {
        double at;
        double bytes;
    };
    double rate_;
    double oneWay_;
    QueueAt at_;
    double now_ = 0;
    double queued_ = 0;
    double finished_ = 0;
    std::deque<Message> queue_;
    std::deque<Point> history_{{0.0, 0.0}};
    std::vector<Arrival> arrivals_;
};

}  // namespace vorma::test
