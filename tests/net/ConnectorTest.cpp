#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "net/ConnectionManager.h"
#include "tests/net/NetTestFixture.h"

namespace vorma::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

using ConnectorTest = NetTest;

TEST_F(ConnectorTest, ConnectsAndTheConnectingSocketBecomesTheDataSocket) {
    RawListener listener;
    ASSERT_TRUE(net_.StartConnect("127.0.0.1", listener.Port()));
    const NetNotification connected = Expect(NetEvent::NetConnected);
    ASSERT_TRUE(net_.SetDataSocket(connected.socket));
    EXPECT_EQ(net_.DataSocket(), connected.socket);
    ASSERT_TRUE(net_.StartReceiver());
    ScriptedPeer peer = listener.Accept();
    ASSERT_TRUE(peer.Connected());
    EXPECT_TRUE(net_.SendCallOffer());
    const auto offer = peer.ReadMessage();
    ASSERT_TRUE(offer);
    EXPECT_EQ(DecodeCallOfferName(offer->payload), "phone-a");
    ASSERT_TRUE(peer.SendMessage(MessageType::CallAccept));
    ExpectMessage(MessageType::CallAccept);
}

TEST_F(ConnectorTest, NameStartingWithALetterIsLookedUp) {
    RawListener listener;
    ASSERT_TRUE(net_.StartConnect("localhost", listener.Port()));
    Expect(NetEvent::NetConnected);
    EXPECT_TRUE(listener.Accept().Connected());
}

TEST_F(ConnectorTest, RefusedConnectionFails) {
    ASSERT_TRUE(net_.StartConnect("127.0.0.1", UnusedPort()));
    EXPECT_EQ(Expect(NetEvent::NetConnectFailed).error, ECONNREFUSED);
    // The record of the ended connector does not stand in the way of the next attempt.
    RawListener listener;
    ASSERT_TRUE(net_.StartConnect("127.0.0.1", listener.Port()));
    Expect(NetEvent::NetConnected);
}

TEST_F(ConnectorTest, BadAddressOrUnknownNameFails) {
    for (const char* host :
         {"999.1.2.3", "1.2.3", "127.0.0.1x", "", "-1", " 127.0.0.1", "no-such-host.invalid"}) {
        SCOPED_TRACE(host);
        ASSERT_TRUE(net_.StartConnect(host, 4500));
        // A name look-up may wait for the resolver's own timeouts.
        auto n = events_.Next(120s);
        ASSERT_TRUE(n);
        const NetNotification failed = std::move(*n);
        EXPECT_EQ(failed.event, NetEvent::NetConnectFailed);
        EXPECT_EQ(failed.socket, kNoSocket);
        EXPECT_FALSE(net_.SetDataSocket(failed.socket));
    }
    EXPECT_TRUE(events_.QuietFor(50ms));
}

TEST_F(ConnectorTest, StopConnectAfterNetConnectedEndsTheCallConnection) {
    RawListener listener;
    ASSERT_TRUE(net_.StartConnect("127.0.0.1", listener.Port()));
    ASSERT_TRUE(net_.SetDataSocket(Expect(NetEvent::NetConnected).socket));
    ASSERT_TRUE(net_.StartReceiver());
    ScriptedPeer peer = listener.Accept();
    ASSERT_TRUE(peer.Connected());

    EXPECT_TRUE(net_.StopConnect());
    EXPECT_EQ(Expect(NetEvent::NetLinkClosed).error, 0);
    EXPECT_TRUE(peer.WaitForEnd());
    EXPECT_EQ(net_.DataSocket(), kNoSocket);
    EXPECT_TRUE(net_.CloseDataSocket());
    EXPECT_TRUE(net_.StopConnect());
    EXPECT_TRUE(events_.QuietFor());
}

TEST_F(ConnectorTest, StopConnectWhileConnectingTakesEffectAtOnce) {
    // A listener that never accepts, with its one-place queue filled, leaves a further
    // connect waiting for an answer that does not come.
    RawListener listener(0);
    ScriptedPeer filler = ScriptedPeer::Connect(listener.Port());
    ASSERT_TRUE(filler.Connected());
    const ResourceCount before = ResourceCount::Now();
    ASSERT_TRUE(net_.StartConnect("127.0.0.1", listener.Port()));
    if (!events_.QuietFor(200ms)) GTEST_SKIP() << "the network stack answered the connect";
    EXPECT_TRUE(net_.StopConnect());
    EXPECT_EQ(ThreadCount(), before.threads);
    EXPECT_TRUE(events_.QuietFor());
}

TEST_F(ConnectorTest, CallsPlacedInARowLeakNothing) {
    RawListener listener;
    const ResourceCount before = ResourceCount::Now();
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(net_.StartConnect("127.0.0.1", listener.Port())) << i;
        ASSERT_TRUE(net_.SetDataSocket(Expect(NetEvent::NetConnected).socket)) << i;
        ASSERT_TRUE(net_.StartReceiver());
        ScriptedPeer peer = listener.Accept();
        ASSERT_TRUE(peer.Connected());
        ASSERT_TRUE(net_.SendCallOffer());
        ASSERT_TRUE(peer.ReadMessage());
        if (i % 2 == 0) {
            peer.Close();  // the callee hangs up
        } else {
            ASSERT_TRUE(net_.CloseDataSocket());  // we hang up
        }
        Expect(NetEvent::NetLinkClosed);
        ASSERT_TRUE(net_.CloseDataSocket());
    }
    // The connector's record stays until StopConnect.
    ASSERT_TRUE(net_.StopConnect());
    ExpectAtMostLastWritersLeft(before);
    ASSERT_TRUE(net_.NetShutdown());
    ExpectNothingLeft(before);
}

class SelfConnectionTest : public NetTest {
  protected:
    // "localhost" stands for a host name whose first address is the loopback address.
    static NetConfig LoopbackHost() {
        NetConfig config = TestConfig();
        config.selfCheckName = "localhost";
        return config;
    }
    SelfConnectionTest() : NetTest(LoopbackHost()) {}
};

TEST_F(SelfConnectionTest, OwnFirstAddressFailsWithoutAnyConnectionAttempt) {
    RawListener listener;
    ASSERT_TRUE(net_.StartConnect("127.0.0.1", listener.Port()));
    EXPECT_EQ(Expect(NetEvent::NetConnectFailed).error, 0);
    EXPECT_FALSE(listener.Accept(300ms).Connected());
}

TEST_F(SelfConnectionTest, OtherAddressesOfTheHostAreNotCaught) {
    // 127.0.0.2 reaches the same machine but is not the first address of its name.
    ASSERT_TRUE(net_.StartListener(0));
    ASSERT_TRUE(net_.StartConnect("127.0.0.2", net_.ListeningPort()));
    // Listener and connector are separate threads: their notifications come in any order.
    auto first = events_.Next();
    auto second = events_.Next();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(static_cast<unsigned>(first->event) + static_cast<unsigned>(second->event),
              static_cast<unsigned>(NetEvent::NetAccepted) +
                  static_cast<unsigned>(NetEvent::NetConnected));
}

// Two phones in one process call each other over the loopback interface.
TEST(TwoPhones, CallOfferAnswerMediaAndHangUp) {
    RecordingNetEvents eventsA, eventsB;
    ConnectionManager a(TestConfig("phone-a")), b(TestConfig("phone-b"));
    ASSERT_TRUE(a.NetInit(eventsA));
    ASSERT_TRUE(b.NetInit(eventsB));
    ASSERT_TRUE(a.StartListener(0));
    ASSERT_TRUE(b.StartListener(0));

    const auto next = [](RecordingNetEvents& events, NetEvent expected) {
        auto n = events.Next();
        EXPECT_TRUE(n && n->event == expected) << NetEventName(expected);
        return n ? std::move(*n) : NetNotification{};
    };

    ASSERT_TRUE(a.StopListener());
    ASSERT_TRUE(a.StartConnect("127.0.0.1", b.ListeningPort()));
    ASSERT_TRUE(a.SetDataSocket(next(eventsA, NetEvent::NetConnected).socket));
    ASSERT_TRUE(a.StartReceiver());
    ASSERT_TRUE(b.SetDataSocket(next(eventsB, NetEvent::NetAccepted).socket));
    ASSERT_TRUE(b.StartReceiver());
    ASSERT_TRUE(b.StopConnect());
    ASSERT_TRUE(b.StopListener());

    ASSERT_TRUE(a.SendCallOffer());
    auto offer = next(eventsB, NetEvent::NetMessage);
    ASSERT_TRUE(offer.message && offer.message->Is(MessageType::CallOffer));
    EXPECT_EQ(DecodeCallOfferName(offer.message->Payload()), "phone-a");

    ASSERT_TRUE(b.SendCallAccept());
    b.SetEstablished(true);
    MediaParameters media;
    media.sendsAudio = true;
    ASSERT_TRUE(b.SendMediaParameters(media));
    const Bytes block(65, 0x21);
    ASSERT_TRUE(b.SendAudioBlock(block.data(), block.size()));

    auto accept = next(eventsA, NetEvent::NetMessage);
    ASSERT_TRUE(accept.message && accept.message->Is(MessageType::CallAccept));
    a.SetEstablished(true);
    const Bytes frame(20000, 0x42);
    ASSERT_TRUE(a.SendVideoFrame(frame.data(), frame.size()));

    auto params = next(eventsA, NetEvent::NetMessage);
    ASSERT_TRUE(params.message && params.message->Is(MessageType::MediaParameters));
    auto audio = next(eventsA, NetEvent::NetMessage);
    ASSERT_TRUE(audio.message && audio.message->Is(MessageType::AudioBlock));
    auto video = next(eventsB, NetEvent::NetMessage);
    ASSERT_TRUE(video.message && video.message->Is(MessageType::VideoFrame));
    EXPECT_EQ(video.message->Length(), frame.size());

    EXPECT_EQ(a.Counters().sentVideo, 20008u);
    EXPECT_EQ(b.Counters().sentAudio, 73u);
    EXPECT_EQ(b.Counters().sentTotal, 8u + 28u + 73u);

    // A hangs up: both receivers end.
    ASSERT_TRUE(a.CloseDataSocket());
    next(eventsA, NetEvent::NetLinkClosed);
    next(eventsB, NetEvent::NetLinkClosed);
    ASSERT_TRUE(b.CloseDataSocket());
    EXPECT_TRUE(eventsA.QuietFor(50ms));
    EXPECT_TRUE(eventsB.QuietFor(50ms));
}

}  // namespace
}  // namespace vorma::test
