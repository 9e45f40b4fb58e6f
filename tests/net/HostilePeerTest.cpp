/*
 * Puts the connection under peers that stall, send noise or vanish, and under two sending threads
 * at once. Sound must be dropped when the queue is full while video waits for room,
 * CloseDataSocket and NetShutdown must release a waiting sender, and the receiver may report only
 * well-formed messages. Numbered payloads show whether messages stay whole and in order, and
 * resource counts show whether repeated connections leave anything behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "ConnectionManager.h"
#include "NetTestFixture.h"

namespace vorma::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The number fills the first four bytes and its low byte the rest, so a mixed-up or cut message
// shows: 300 gives the filler 44. The size must be at least four.
Bytes Sequenced(std::uint32_t sequence, std::size_t size) {
    Bytes payload(size, static_cast<std::uint8_t>(sequence));
    std::memcpy(payload.data(), &sequence, sizeof sequence);
    return payload;
}

std::uint32_t SequenceOf(const Bytes& payload) {
    std::uint32_t sequence = 0;
    std::memcpy(&sequence, payload.data(), sizeof sequence);
    return sequence;
}

class SmallQueueTest : public NetTest {
  protected:
    static NetConfig SmallQueues() {
        NetConfig config = TestConfig();
        config.mediaQueueLimit = 64 * 1024;
        config.videoQueueLimit = 32 * 1024;
        return config;
    }
    SmallQueueTest() : NetTest(SmallQueues()) {}
};

// The peer accepts the call and never reads: the main thread must keep going, and
// hanging up must end everything at once.
TEST_F(SmallQueueTest, PeerThatNeverReadsBlocksNeitherMainThreadNorHangUp) {
    // The small receive buffer leaves little room on the peer's side, so unread data soon backs up
    // into the sender's queue.
    ScriptedPeer peer = AcceptAndReceive({.receiveBuffer = 4096});
    net_.SetEstablished(true);
    TrafficCounters& c = net_.Counters();

    std::atomic<bool> videoWaiting{false};
    auto video = std::async(std::launch::async, [&] {
        const Bytes frame(16 * 1024, 0x77);
        std::uint32_t sent = 0;
        for (;;) {
            videoWaiting = true;
            const bool ok = net_.SendVideoFrame(frame.data(), frame.size());
            // Waiting for room is not a failure: the loop is meant to run until the hang-up below
            // makes a send return false. Only accepted frames are counted.
            if (!ok) return sent;
            ++sent;
        }
    });

    // Sound blocks are dropped, not waited for, once the queue is full.
    const Bytes block(65, 0x55);
    std::uint32_t queued = 0;
    bool dropped = false;
    for (int i = 0; i < 1000000 && !dropped; ++i) {
        if (net_.SendAudioBlock(block.data(), block.size())) {
            ++queued;
        } else {
            dropped = true;
        }
    }
    EXPECT_TRUE(dropped);
    // A dropped block must not be counted; each queued one counts 65 bytes plus an eight-byte
    // header.
    EXPECT_EQ(c.sentAudio, queued * 73u);
    // Call messages are never dropped.
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(net_.SendCallAccept());

    EXPECT_TRUE(net_.CloseDataSocket());
    ASSERT_EQ(video.wait_for(20s), std::future_status::ready);
    const std::uint32_t frames = video.get();
    // The peer reads nothing, so these counters follow what was accepted for sending, not what
    // arrived. One frame adds 16384 + 8 = 16392 bytes.
    EXPECT_EQ(c.framesSent, frames);
    EXPECT_EQ(c.sentVideo, frames * (16u * 1024u + 8u));
    EXPECT_EQ(Expect(NetEvent::NetLinkClosed).error, 0);
    EXPECT_TRUE(net_.NetShutdown());
}

TEST_F(SmallQueueTest, NetShutdownReleasesAVideoSenderWaitingForRoom) {
    ScriptedPeer peer = AcceptPeer({.receiveBuffer = 4096});
    net_.SetEstablished(true);
    auto video = std::async(std::launch::async, [&] {
        const Bytes frame(16 * 1024, 0x77);
        while (net_.SendVideoFrame(frame.data(), frame.size())) {
        }
    });
    // Let the sender fill every buffer; then it waits for room until the shutdown.
    EXPECT_EQ(video.wait_for(300ms), std::future_status::timeout);
    EXPECT_TRUE(net_.NetShutdown());
    EXPECT_EQ(video.wait_for(20s), std::future_status::ready);
}

TEST_F(NetTest, HangUpWhileThePeerStallsInsideAFrameEndsAtOnce) {
    ScriptedPeer peer = AcceptAndReceive();
    ASSERT_TRUE(peer.SendHeader(2, 0x24, 50000));
    ASSERT_TRUE(peer.Send(Bytes(1000, 0x24)));
    // The header announces 50000 bytes and only 1000 follow. The receiver must keep waiting for
    // the other 49000 without reporting a partial message or an error.
    EXPECT_TRUE(events_.QuietFor(100ms));
    EXPECT_TRUE(net_.CloseDataSocket());
    EXPECT_EQ(Expect(NetEvent::NetLinkClosed).error, 0);
    EXPECT_TRUE(peer.WaitForEnd());
    EXPECT_TRUE(events_.QuietFor(50ms));
}

// Sound from the main thread and video from the sender thread at the same time: every
// message arrives whole, each kind in its order.
TEST_F(NetTest, ConcurrentSendersNeverInterleaveMessages) {
    ScriptedPeer peer = AcceptPeer();
    net_.SetEstablished(true);
    constexpr std::uint32_t kFrames = 150;
    constexpr std::uint32_t kBlocks = 1500;
    // Reads while the senders run, so the queue keeps draining. The result is returned, not
    // asserted here, so that its text reaches the check on the main thread.
    auto reader = std::async(std::launch::async, [&] {
        std::uint32_t frames = 0, blocks = 0;
        while (frames < kFrames || blocks < kBlocks) {
            auto m = peer.ReadMessage();
            if (!m) return testing::AssertionFailure() << "stream broke off";
            if (m->header.marker != 2) return testing::AssertionFailure() << "bad marker";
            const std::uint32_t sequence = SequenceOf(m->payload);
            if (m->header.type == 0x24) {
                // Comparing the number with the running count proves the order; rebuilding the
                // payload proves the content. Frame sizes grow from 1000 to 15453 bytes, so
                // message boundaries keep shifting.
                if (sequence != frames || m->payload != Sequenced(sequence, 1000 + 97 * sequence))
                    return testing::AssertionFailure() << "frame " << frames << " damaged";
                ++frames;
            } else if (m->header.type == 0x25) {
                if (sequence != blocks || m->payload != Sequenced(sequence, 65))
                    return testing::AssertionFailure() << "block " << blocks << " damaged";
                ++blocks;
            } else {
                return testing::AssertionFailure() << "type " << int(m->header.type);
            }
        }
        return testing::AssertionSuccess();
    });
    auto video = std::async(std::launch::async, [&] {
        for (std::uint32_t i = 0; i < kFrames; ++i) {
            const Bytes frame = Sequenced(i, 1000 + 97 * i);
            EXPECT_TRUE(net_.SendVideoFrame(frame.data(), frame.size()));
        }
    });
    for (std::uint32_t i = 0; i < kBlocks; ++i) {
        const Bytes block = Sequenced(i, 65);
        ASSERT_TRUE(net_.SendAudioBlock(block.data(), block.size()));
    }
    video.get();
    ASSERT_EQ(reader.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(reader.get());
    EXPECT_EQ(net_.Counters().framesSent, kFrames);
}

TEST_F(NetTest, RandomBytesAfterAValidOfferNeverBreakTheReceiver) {
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(20261218);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ScriptedPeer peer = AcceptAndReceive();
        ASSERT_TRUE(peer.SendMessage(MessageType::CallOffer, EncodeCallOfferName("x")));
        Bytes noise(1 + random() % 20000);
        for (auto& b : noise) b = static_cast<std::uint8_t>(random());
        // Make some of the noise look like headers.
        for (std::size_t at = 0; at + 8 <= noise.size(); at += 8 + random() % 64) {
            if (random() % 2) noise[at] = 2;
        }
        ASSERT_TRUE(peer.Send(noise));
        peer.Close();
        ExpectMessage(MessageType::CallOffer);
        // Noise may happen to form valid messages, so their number is open. Those reported must
        // have marker 2 and a length equal to their payload, until the link closes.
        for (;;) {
            auto n = events_.Next();
            ASSERT_TRUE(n);
            if (n->event == NetEvent::NetLinkClosed) break;
            ASSERT_EQ(n->event, NetEvent::NetMessage);
            ASSERT_TRUE(n->message);
            EXPECT_EQ(n->message->Header().length, static_cast<std::int32_t>(n->message->Length()));
            EXPECT_EQ(n->message->Header().marker, 2);
        }
        EXPECT_TRUE(net_.CloseDataSocket());
    }
}

// Connections opened and dropped in a row, listening again each time, leave no thread
// and no descriptor behind.
TEST_F(NetTest, ThousandConnectionsInARowLeakNothing) {
    ASSERT_TRUE(net_.StartListener(0));
    const std::uint16_t port = net_.ListeningPort();
    ASSERT_TRUE(net_.StopListener());
    const ResourceCount before = ResourceCount::Now();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(net_.StartListener(port)) << i;
        ScriptedPeer peer = ScriptedPeer::Connect(port);
        ASSERT_TRUE(peer.Connected()) << i;
        auto accepted = events_.Next();
        ASSERT_TRUE(accepted && accepted->event == NetEvent::NetAccepted) << i;
        // Rounds 3, 7 and so on up to 999 leave their socket untaken, so the last one is still
        // held after the loop.
        if (i % 4 == 3) {
            // Some are never taken up as the call's connection.
            continue;
        }
        ASSERT_TRUE(net_.SetDataSocket(accepted->socket));
        ASSERT_TRUE(net_.StartReceiver());
        // Of each four rounds, 0 and 2 end in a reset and 1 in an orderly close; 3 has left
        // through the branch above.
        if (i % 2 == 0) {
            peer.Reset();
        } else {
            peer.Close();
        }
        auto closed = events_.Next();
        ASSERT_TRUE(closed && closed->event == NetEvent::NetLinkClosed) << i;
        ASSERT_TRUE(net_.CloseDataSocket());
    }
    // Listening again releases announced sockets that were never taken.
    ASSERT_TRUE(net_.StartListener(port));
    ASSERT_TRUE(net_.StopListener());
    ASSERT_TRUE(net_.StopReceiver());
    ExpectAtMostLastWritersLeft(before);
    ASSERT_TRUE(net_.NetShutdown());
    ExpectNothingLeft(before);
}

}  // namespace
}  // namespace vorma::test
