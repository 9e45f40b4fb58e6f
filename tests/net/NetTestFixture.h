// A phone's connection manager with a recording sink, and the steps most tests start
// with: accept a scripted peer as the data connection and read from it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "net/ConnectionManager.h"
#include "tests/net/RecordingNetEvents.h"
#include "tests/net/ScriptedPeer.h"

namespace vorma::test {

inline NetConfig TestConfig(const std::string& name = "phone-a") {
    NetConfig config;
    config.computerName = name;
    return config;
}

// Descriptors and threads of the process at one moment, for leak checks.
struct ResourceCount {
    std::size_t descriptors = 0;
    std::size_t threads = 0;

    static ResourceCount Now() {
        // Sanitizers start a helper thread of their own with the first thread.
        std::thread([] {}).join();
        return {OpenDescriptorCount(), ThreadCount()};
    }
};

// A manager releases the connection of an ended call once its writer has finished its
// graceful close (socket, wake pipe and thread each), at the next call's start or end. The
// last call's connection may still be closing; on a loaded machine so may the one before,
// which then stays until the next call. So at most the last two calls' connections are
// left; a leak would grow with the number of calls. After NetShutdown nothing may be left.
inline void ExpectAtMostLastWritersLeft(const ResourceCount& before) {
    constexpr std::size_t kConnections = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((OpenDescriptorCount() > before.descriptors + 3 * kConnections ||
            ThreadCount() > before.threads + kConnections) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(OpenDescriptorCount(), before.descriptors + 3 * kConnections);
    EXPECT_LE(ThreadCount(), before.threads + kConnections);
}

// A joined thread can still be listed for a moment while the kernel finishes its exit, so
// the count is given a short while to settle; a leaked thread or descriptor stays.
inline void ExpectNothingLeft(const ResourceCount& before) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((OpenDescriptorCount() > before.descriptors || ThreadCount() > before.threads) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(OpenDescriptorCount(), before.descriptors);
    EXPECT_LE(ThreadCount(), before.threads);
}

class NetTest : public ::testing::Test {
  protected:
    explicit NetTest(NetConfig config = TestConfig()) : net_(std::move(config)) {}

    void SetUp() override { ASSERT_TRUE(net_.NetInit(events_)); }

    // The next notification, which must be `event`.
    NetNotification Expect(NetEvent event) {
        auto n = events_.Next();
        if (!n) {
            ADD_FAILURE() << "no notification, expected " << NetEventName(event);
            return {};
        }
        EXPECT_EQ(n->event, event)
            << NetEventName(n->event) << " instead of " << NetEventName(event);
        return std::move(*n);
    }

    std::unique_ptr<ReceivedMessage> ExpectMessage(MessageType type) {
        NetNotification n = Expect(NetEvent::NetMessage);
        if (!n.message) return std::make_unique<ReceivedMessage>(std::vector<std::uint8_t>{});
        EXPECT_EQ(n.message->Type(), static_cast<std::uint8_t>(type));
        return std::move(n.message);
    }

    // Listens on a free port, lets a peer connect and takes it as the data socket.
    ScriptedPeer AcceptPeer(ScriptedPeer::Options options = {}) {
        EXPECT_TRUE(net_.StartListener(0));
        ScriptedPeer peer = ScriptedPeer::Connect(net_.ListeningPort(), options);
        EXPECT_TRUE(peer.Connected()) << peer.Error();
        const NetNotification accepted = Expect(NetEvent::NetAccepted);
        EXPECT_TRUE(net_.SetDataSocket(accepted.socket));
        return peer;
    }

    ScriptedPeer AcceptAndReceive(ScriptedPeer::Options options = {}) {
        ScriptedPeer peer = AcceptPeer(options);
        EXPECT_TRUE(net_.StartReceiver());
        return peer;
    }

    // Declared first so that it outlives the manager's threads.
    RecordingNetEvents events_;
    ConnectionManager net_;
};

}  // namespace vorma::test
