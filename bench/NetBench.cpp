// Throughput of the message stream parser and of whole messages between two connection
// managers over the loopback interface, plain and over TLS: the TLS handshake, the CPU
// that encryption adds to a call, and what it adds to each message's way.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "net/ConnectionManager.h"
#include "net/MessageStreamParser.h"
#include "net/PhoneIdentity.h"
#include "net/Socket.h"
#include "net/TlsChannel.h"

namespace {

using namespace vorma;
using Bytes = std::vector<std::uint8_t>;

// A call's traffic: one video frame of `frameSize` bytes for every 5 audio blocks.
Bytes CallStream(std::size_t frameSize, int frames) {
    // For 50 frames this gives 50 video and 250 audio messages, 300 in all, whatever the frame
    // size.
    Bytes stream;
    const auto append = [&](const Bytes& m) { stream.insert(stream.end(), m.begin(), m.end()); };
    for (int i = 0; i < frames; ++i) {
        append(BuildMessage(MessageType::VideoFrame, Bytes(frameSize, 0x5A)));
        for (int j = 0; j < 5; ++j) append(BuildMessage(MessageType::AudioBlock, Bytes(65, 1)));
    }
    return stream;
}

// Plays the receiving side without a network: the stream is cut into pieces, and each piece is
// copied to wherever the parser wants its next bytes. The parser lives for one whole pass, so a
// message may begin in one piece and end in a later one, and each pass starts from a new parser.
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
                // The copy is limited both by the parser's room and by what is left of the piece,
                // so one piece can take several rounds.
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
    // Changes are made under the lock the waiters check with, so none can slip between a waiter's
    // check and its sleep.
    void Post(NetNotification n) override {
        std::lock_guard lock(mutex_);
        if (n.event == NetEvent::NetMessage) ++messages_;
        if (n.event == NetEvent::NetAccepted || n.event == NetEvent::NetConnected) {
            socket_ = n.socket;
        }
        changed_.notify_all();
    }
    // The count is a running total, since messages_ is never set back: a caller working in batches
    // of 50 waits for 50, then 100, then 150.
    void WaitForMessages(std::uint64_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return messages_ >= count; });
    }
    // Returns at once if the socket was reported before the call, so the order of the two does not
    // matter.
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
    // Declared before the managers, so the sinks are destroyed after them.
    CountingSink sinkA, sinkB;
    ConnectionManager a(config), b(config);
    a.NetInit(sinkA);
    b.NetInit(sinkB);
    // The listener starts first because the connect below needs its port.
    b.StartListener(0);
    a.StartConnect("127.0.0.1", b.ListeningPort());
    a.SetDataSocket(sinkA.WaitForSocket());
    b.SetDataSocket(sinkB.WaitForSocket());
    b.StartReceiver();
    a.SetEstablished(true);

    const Bytes frame(static_cast<std::size_t>(state.range(0)), 0x42);
    constexpr int kBatch = 50;
    std::uint64_t sent = 0;
    // One iteration is a whole batch, and waiting for its arrival puts delivery into the measured
    // time and keeps the sender at most 50 frames ahead.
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
// Measured in real time, because this thread spends part of each batch asleep in the wait, which
// its CPU time would not show.
BENCHMARK(BM_LoopbackVideoFrames)->Arg(65)->Arg(20000)->Arg(460800)->UseRealTime();

// Two phones' managers with a call's connection between them, plain or over TLS.
struct CallPair {
    explicit CallPair(bool secure) : a(Config()), b(Config()) {
        a.NetInit(sinkA);
        b.NetInit(sinkB);
        if (secure) {
            a.SetTransportSecurity({PhoneIdentity::Ephemeral(), false});
            b.SetTransportSecurity({PhoneIdentity::Ephemeral(), false});
        }
        b.StartListener(0);
        a.StartConnect("127.0.0.1", b.ListeningPort());
        // The callee's receiver answers the handshake; the caller's NetConnected follows it.
        b.SetDataSocket(sinkB.WaitForSocket());
        b.StartReceiver();
        a.SetDataSocket(sinkA.WaitForSocket());
        a.StartReceiver();
        // As in a call, the callee sends only once the offer has come (and with it the end
        // of the handshake on its side).
        a.SendCallOffer();
        sinkB.WaitForMessages(1);
        a.SetEstablished(true);
        b.SetEstablished(true);
    }
    ~CallPair() {
        a.NetShutdown();
        b.NetShutdown();
    }
    static NetConfig Config() {
        NetConfig config;
        config.computerName = "";
        return config;
    }
    CountingSink sinkA, sinkB;
    ConnectionManager a, b;
};

// One second of a call's traffic each way: 20 video frames of the given size and 25
// audio blocks. Process CPU time per second of call, both phones together.
void BM_CallSecond(benchmark::State& state) {
    CallPair pair(state.range(1) != 0);
    const Bytes frame(static_cast<std::size_t>(state.range(0)), 0x42);
    const Bytes block(65, 0x11);
    std::uint64_t sentAtA = 0, sentAtB = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            // In the call's order: a frame every 50 ms, a sound block every 40 ms.
            if (i % 5 == 0) {
                pair.a.SendVideoFrame(frame.data(), frame.size());
                pair.b.SendVideoFrame(frame.data(), frame.size());
                ++sentAtA;
                ++sentAtB;
            }
            // Sound never waits for the network; blocks dropped on a full queue are not
            // waited for either.
            if (i % 4 == 0) {
                sentAtB += pair.a.SendAudioBlock(block.data(), block.size()) ? 1 : 0;
                sentAtA += pair.b.SendAudioBlock(block.data(), block.size()) ? 1 : 0;
            }
        }
        pair.sinkA.WaitForMessages(sentAtA);
        pair.sinkB.WaitForMessages(1 + sentAtB);
    }
    state.SetLabel(state.range(1) ? "tls" : "plain");
}
BENCHMARK(BM_CallSecond)
    ->ArgsProduct({{20000, 60000}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One frame at a time from one phone to the other: the time a message takes on its way,
// of which encryption and decryption are part over TLS.
void BM_FrameWay(benchmark::State& state) {
    CallPair pair(state.range(1) != 0);
    const Bytes frame(static_cast<std::size_t>(state.range(0)), 0x42);
    std::uint64_t sent = 0;
    for (auto _ : state) {
        pair.a.SendVideoFrame(frame.data(), frame.size());
        pair.sinkB.WaitForMessages(1 + ++sent);
    }
    state.SetLabel(state.range(1) ? "tls" : "plain");
}
BENCHMARK(BM_FrameWay)
    ->ArgsProduct({{20000, 60000}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// A TCP connection on loopback and the whole TLS handshake on it, both sides.
void BM_TlsHandshake(benchmark::State& state) {
    const auto client = TlsContext::Make(PhoneIdentity::Ephemeral());
    const auto server = TlsContext::Make(PhoneIdentity::Ephemeral());
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listening, 5);
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length);
    WakePipe never;
    for (auto _ : state) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        const int accepted = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        HandshakeOutcome serverOutcome{}, clientOutcome{};
        std::thread callee([&] {
            TlsChannel::Handshake(server, accepted, TlsRole::Server, never, serverOutcome);
        });
        TlsChannel::Handshake(client, fd, TlsRole::Client, never, clientOutcome);
        callee.join();
        if (clientOutcome != HandshakeOutcome::Done || serverOutcome != HandshakeOutcome::Done)
            state.SkipWithError("handshake failed");
        ::close(fd);
        ::close(accepted);
    }
    ::close(listening);
}
BENCHMARK(BM_TlsHandshake)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
