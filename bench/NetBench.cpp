// Throughput of the message stream parser and of whole messages between two connection
// managers over the loopback interface.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "net/ConnectionManager.h"
#include "net/MessageStreamParser.h"

namespace {

using namespace vorma;
using Bytes = std::vector<std::uint8_t>;

// A call's traffic: one video frame of `frameSize` bytes for every 5 audio blocks.
Bytes CallStream(std::size_t frameSize, int frames) {
    Bytes stream;
    const auto append = [&](const Bytes& m) { stream.insert(stream.end(), m.begin(), m.end()); };
    for (int i = 0; i < frames; ++i) {
        append(BuildMessage(MessageType::VideoFrame, Bytes(frameSize, 0x5A)));
        for (int j = 0; j < 5; ++j) append(BuildMessage(MessageType::AudioBlock, Bytes(65, 1)));
    }
    return stream;
}

void BM_ParseStream(benchmark::State& state) {
    const Bytes stream = CallStream(static_cast<std::size_t>(state.range(0)), 50);
    const std::size_t chunk = 64 * 1024;  // what one network read may bring
    for (auto _ : state) {
        MessageStreamParser parser;
        std::size_t at = 0, messages = 0;
        while (at < stream.size()) {
            const std::size_t piece = std::min(chunk, stream.size() - at);
            std::size_t used = 0;
            while (used < piece) {
                const auto space = parser.Space();
                const std::size_t n = std::min(space.size(), piece - used);
                std::memcpy(space.data(), stream.data() + at + used, n);
                used += n;
                if (parser.Commit(n) == MessageStreamParser::Result::Message) {
                    benchmark::DoNotOptimize(parser.TakeMessage());
                    ++messages;
                }
            }
            at += piece;
        }
        benchmark::DoNotOptimize(messages);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_ParseStream)->Arg(2000)->Arg(20000)->Arg(460800);

// Counts received messages and lets the sender wait for a number of them.
class CountingSink : public INetEvents {
  public:
    void Post(NetNotification n) override {
        std::lock_guard lock(mutex_);
        if (n.event == NetEvent::NetMessage) ++messages_;
        if (n.event == NetEvent::NetAccepted || n.event == NetEvent::NetConnected) {
            socket_ = n.socket;
        }
        changed_.notify_all();
    }
    void WaitForMessages(std::uint64_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return messages_ >= count; });
    }
    SocketId WaitForSocket() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return socket_ != kNoSocket; });
        return socket_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t messages_ = 0;
    SocketId socket_ = kNoSocket;
};

void BM_LoopbackVideoFrames(benchmark::State& state) {
    NetConfig config;
    config.computerName = "";
    CountingSink sinkA, sinkB;
    ConnectionManager a(config), b(config);
    a.NetInit(sinkA);
    b.NetInit(sinkB);
    b.StartListener(0);
    a.StartConnect("127.0.0.1", b.ListeningPort());
    a.SetDataSocket(sinkA.WaitForSocket());
    b.SetDataSocket(sinkB.WaitForSocket());
    b.StartReceiver();
    a.SetEstablished(true);

    const Bytes frame(static_cast<std::size_t>(state.range(0)), 0x42);
    constexpr int kBatch = 50;
    std::uint64_t sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) a.SendVideoFrame(frame.data(), frame.size());
        sent += kBatch;
        sinkB.WaitForMessages(sent);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(sent));
    state.SetBytesProcessed(static_cast<std::int64_t>(sent * (frame.size() + 8)));
    a.NetShutdown();
    b.NetShutdown();
}
BENCHMARK(BM_LoopbackVideoFrames)->Arg(65)->Arg(20000)->Arg(460800)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
