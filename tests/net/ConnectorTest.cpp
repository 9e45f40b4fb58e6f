/*
 * Exercises the outgoing side of ConnectionManager: StartConnect, name look-up, the race between a
 * host's addresses, StopConnect, and the check against calling oneself. StartConnect returns
 * before the outcome is known; NetConnected brings a socket id for SetDataSocket, and
 * NetConnectFailed brings an error instead. Raw listeners play a callee that answers, refuses or
 * stays silent, and the kernel's socket table shows attempts still pending. Tests that need IPv6,
 * a network namespace or a listener that can be kept silent skip themselves where the machine does
 * not provide it. The last test joins two managers in a complete call.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/ConnectionManager.h"
#include "net/Endpoint.h"
#include "net/HappyEyeballs.h"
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
    // Accept can come this late because the kernel completes the handshake from the listen queue;
    // NetConnected does not wait for the callee to accept.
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

// StartConnect itself succeeds, since the refusal is only learned on the wire and arrives as an
// event. The second attempt is made without StopConnect in between, so a finished connector must
// give way by itself.
TEST_F(ConnectorTest, RefusedConnectionFails) {
    ASSERT_TRUE(net_.StartConnect("127.0.0.1", UnusedPort()));
    EXPECT_EQ(Expect(NetEvent::NetConnectFailed).error, ECONNREFUSED);
    // The record of the ended connector does not stand in the way of the next attempt.
    RawListener listener;
    ASSERT_TRUE(net_.StartConnect("127.0.0.1", listener.Port()));
    Expect(NetEvent::NetConnected);
}

TEST_F(ConnectorTest, BadAddressOrUnknownNameFails) {
    // Text that cannot be a host name is reported as a bad address, not looked up: empty text, a
    // leading sign, blank or digit, and malformed IPv6 text even when it starts with a letter. The
    // last entry is a well-formed name under the reserved top-level domain "invalid", which never
    // resolves.
    const std::pair<const char*, int> cases[] = {
        {"999.1.2.3", kConnectBadAddress},
        {"1.2.3", kConnectBadAddress},
        {"127.0.0.1x", kConnectBadAddress},
        {"", kConnectBadAddress},
        {"-1", kConnectBadAddress},
        {" 127.0.0.1", kConnectBadAddress},
        {"2001:db8::5::1", kConnectBadAddress},
        {"fe80::1%", kConnectBadAddress},
        {"no-such-host.invalid", kConnectUnknownName},
    };
    for (const auto& [host, error] : cases) {
        SCOPED_TRACE(host);
        ASSERT_TRUE(net_.StartConnect(host, 4500));
        // A name look-up may wait for the resolver's own timeouts.
        auto n = events_.Next(120s);
        ASSERT_TRUE(n);
        const NetNotification failed = std::move(*n);
        EXPECT_EQ(failed.event, NetEvent::NetConnectFailed);
        EXPECT_EQ(failed.error, error);
        EXPECT_EQ(failed.socket, kNoSocket);
        // A failure carries no socket, and passing its id on by mistake is refused.
        EXPECT_FALSE(net_.SetDataSocket(failed.socket));
    }
    EXPECT_TRUE(events_.QuietFor(50ms));
}

// A thread of the test's own moves into a fresh network namespace, which has no route
// at all; the manager it makes there starts its threads in that namespace too.
TEST(ConnectorNoRouteTest, AnAddressWithoutARouteFailsWithANoRouteError) {
    // Unsharing the network namespace affects only the calling thread and the threads it starts
    // later, so the other tests keep their network. The flag is read after the join and needs no
    // lock.
    bool unshared = false;
    std::thread([&] {
        if (::unshare(CLONE_NEWNET) != 0) return;
        unshared = true;
        RecordingNetEvents events;
        ConnectionManager net(TestConfig());
        // Inside the lambda a failing ASSERT leaves only the lambda; the join and the skip check
        // below still run.
        ASSERT_TRUE(net.NetInit(events));
        // Both hosts are from the ranges reserved for documentation. One of each family is tried,
        // because the missing route must be recognised for both.
        for (const char* host : {"192.0.2.1", "2001:db8::1"}) {
            ASSERT_TRUE(net.StartConnect(host, 4500));
            auto n = events.Next();
            ASSERT_TRUE(n);
            EXPECT_EQ(n->event, NetEvent::NetConnectFailed);
            EXPECT_TRUE(IsNoRouteError(n->error)) << host << ": " << n->error;
        }
    }).join();
    if (!unshared) GTEST_SKIP() << "no network namespace can be made here (needs CAP_SYS_ADMIN)";
}

bool HasIPv6Loopback() {
    // Opens a listener on the address and drops it again at once; failing to open it is the sign
    // that the machine has no such address.
    return RawListener(5, "::1").Valid();
}

// Each round is a whole short call from a second manager, with the caller's own events so that the
// two sides do not mix. The third host is an IPv4 address written in IPv6 form, which must reach
// the same listener.
TEST_F(ConnectorTest, ReachesIPv6AndIPv4AddressesAndNames) {
    if (!HasIPv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback address";
    // The phone's own listener takes callers of both families on one port.
    ASSERT_TRUE(net_.StartListener(0));
    const std::uint16_t port = net_.ListeningPort();
    for (const char* host : {"::1", "127.0.0.1", "::ffff:127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        RecordingNetEvents callerEvents;
        ConnectionManager caller(TestConfig("caller"));
        ASSERT_TRUE(caller.NetInit(callerEvents));
        ASSERT_TRUE(caller.StartConnect(host, port));
        auto connected = callerEvents.Next();
        ASSERT_TRUE(connected && connected->event == NetEvent::NetConnected);
        ASSERT_TRUE(caller.SetDataSocket(connected->socket));
        ASSERT_TRUE(net_.SetDataSocket(Expect(NetEvent::NetAccepted).socket));
        ASSERT_TRUE(net_.StartReceiver());
        ASSERT_TRUE(caller.SendCallOffer());
        EXPECT_EQ(DecodeCallOfferName(ExpectMessage(MessageType::CallOffer)->Payload()), "caller");
        ASSERT_TRUE(caller.NetShutdown());
        // The caller's shutdown ends the connection, and this event has to be taken here or the
        // next round would find it instead of NetAccepted.
        Expect(NetEvent::NetLinkClosed);
        ASSERT_TRUE(net_.CloseDataSocket());
        // The listener ended with the call it accepted, so the next round needs a new one on the
        // same port.
        ASSERT_TRUE(net_.StartListener(port));
    }
}

TEST_F(ConnectorTest, ScriptedPeerCallsOverIPv6) {
    if (!HasIPv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback address";
    ASSERT_TRUE(net_.StartListener(0));
    ScriptedPeer peer = ScriptedPeer::Connect(net_.ListeningPort(), "::1");
    ASSERT_TRUE(peer.Connected()) << peer.Error();
    ASSERT_TRUE(net_.SetDataSocket(Expect(NetEvent::NetAccepted).socket));
    ASSERT_TRUE(net_.StartReceiver());
    ASSERT_TRUE(peer.SendMessage(MessageType::CallOffer, EncodeCallOfferName("v6 peer")));
    EXPECT_EQ(DecodeCallOfferName(ExpectMessage(MessageType::CallOffer)->Payload()), "v6 peer");
    ASSERT_TRUE(net_.SendCallAccept());
    const auto accept = peer.ReadMessage();
    ASSERT_TRUE(accept);
    EXPECT_EQ(accept->header.type, static_cast<std::uint8_t>(MessageType::CallAccept));
    // Garbage over IPv6 is dealt with as over IPv4: the stream is read on.
    ASSERT_TRUE(peer.SendHeader(7, 1, 1 << 30));
    ASSERT_TRUE(peer.SendMessage(MessageType::CallReject));
    ExpectMessage(MessageType::CallReject);
    peer.Reset();
    Expect(NetEvent::NetLinkClosed);
}

// Sockets of this process in SYN_SENT towards `port`, from the kernel's table.
std::size_t PendingConnectsTo(std::uint16_t port) {
    std::size_t count = 0;
    for (const char* table : {"/proc/net/tcp6", "/proc/net/tcp"}) {
        FILE* f = std::fopen(table, "r");
        if (f == nullptr) continue;
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            char local[64], remote[64];
            unsigned state = 0;
            // The column headings do not begin with a number and drop out here, as does any line
            // without the three fields. The skipped %*d does not add to the result, hence 3. The
            // width 63 leaves room for the terminator in 64 characters.
            if (std::sscanf(line, " %*d: %63s %63s %x", local, remote, &state) != 3) continue;
            const char* colon = std::strrchr(remote, ':');
            // The remote field is address and port in hexadecimal, divided by a colon: port 4500
            // appears as 1194. The state is hexadecimal as well, and 2 stands for SYN_SENT.
            if (colon && std::strtoul(colon + 1, nullptr, 16) == port && state == 2) ++count;
        }
        std::fclose(f);
    }
    return count;
}

// A name with the addresses ::1 and 127.0.0.2 (in this order or the other), and a
// listener on each of them on one port in the state that the case asks for.
class TwoAddressNameTest : public NetTest {
  protected:
    // Listening answers a connect, Refusing has no listener on the port, and Silent leaves the
    // connect pending. Arrange prepares Silent for the IPv6 side only.
    enum class Side { Listening, Refusing, Silent };

    static NetConfig WithResolver(bool v4First) {
        NetConfig config = TestConfig();
        // Replaces the system's look-up, so the test decides which addresses exist and in what
        // order. The flag is captured by value because the function object outlives this call. Any
        // other name gives an empty optional.
        config.resolve = [v4First](const std::string& name) {
            std::optional<std::vector<Endpoint>> found;
            if (name != "both.test") return found;
            std::vector<Endpoint> addresses = {*ParseNumericHost("::1", AF_INET6),
                                               *ParseNumericHost("127.0.0.2", AF_INET)};
            if (v4First) std::swap(addresses[0], addresses[1]);
            found = addresses;
            return found;
        };
        return config;
    }
    explicit TwoAddressNameTest(bool v4First = false) : NetTest(WithResolver(v4First)) {}

    // Sets up ::1 and 127.0.0.2 on one port; false when the machine cannot.
    bool Arrange(Side v6, Side v4) {
        // A port that is free on both addresses: taken on one, tried on the other.
        for (int tries = 0; tries < 20 && port_ == 0; ++tries) {
            // The system picks a port for the IPv6 listener, and the IPv4 one then asks for the
            // same number. If that is taken, both are dropped and the next round gets a new port.
            // Backlog 0 gives the silent listener its one-place queue.
            auto first = std::make_unique<RawListener>(v6 == Side::Silent ? 0 : 5, "::1");
            if (!first->Valid()) return false;
            auto second = std::make_unique<RawListener>(5, "127.0.0.2", first->Port());
            if (!second->Valid()) continue;
            port_ = first->Port();
            v6_ = std::move(first);
            v4_ = std::move(second);
        }
        if (port_ == 0) return false;
        // Both listeners are opened even when one is to refuse: that way the port is known to have
        // been free on both addresses, and closing the listener afterwards makes a connect to it
        // fail at once.
        if (v6 == Side::Refusing) v6_.reset();
        if (v4 == Side::Refusing) v4_.reset();
        if (v6 == Side::Silent) {
            // A listener that never accepts, with its one-place queue filled, leaves a further
            // connect waiting for an answer that does not come.
            filler_ = ScriptedPeer::Connect(port_, "::1");
            if (!filler_.Connected()) return false;
        }
        return true;
    }

    // The port stays 0 until both addresses hold it. The listener of a refusing side is null, so a
    // test must not call Accept on it. The filler has to live as long as the test, since it
    // occupies the silent listener's queue.
    std::uint16_t port_ = 0;
    std::unique_ptr<RawListener> v6_, v4_;
    ScriptedPeer filler_;
};

TEST_F(TwoAddressNameTest, TheIPv6AddressIsTriedFirstAndWinsWhenItAnswers) {
    if (!Arrange(Side::Listening, Side::Listening)) GTEST_SKIP() << "no ::1 on this machine";
    ASSERT_TRUE(net_.StartConnect("both.test", port_));
    ASSERT_TRUE(net_.SetDataSocket(Expect(NetEvent::NetConnected).socket));
    EXPECT_TRUE(v6_->Accept().Connected());
    // Waits a while, so that an IPv4 attempt started late would be noticed too.
    EXPECT_FALSE(v4_->Accept(300ms).Connected());
}

// The refusal of the first address is not reported as long as another is left: the first event is
// already NetConnected. The offer then proves that the reported socket is the one joined to the
// IPv4 listener.
TEST_F(TwoAddressNameTest, ARefusedAddressIsFollowedAtOnceByTheNext) {
    if (!Arrange(Side::Refusing, Side::Listening)) GTEST_SKIP() << "no ::1 on this machine";
    ASSERT_TRUE(net_.StartConnect("both.test", port_));
    ASSERT_TRUE(net_.SetDataSocket(Expect(NetEvent::NetConnected).socket));
    ASSERT_TRUE(net_.StartReceiver());
    ScriptedPeer callee = v4_->Accept();
    ASSERT_TRUE(callee.Connected());
    ASSERT_TRUE(net_.SendCallOffer());
    EXPECT_TRUE(callee.ReadMessage());
}

TEST_F(TwoAddressNameTest, ASilentAddressIsOvertakenAndItsAttemptClosed) {
    if (!Arrange(Side::Silent, Side::Listening)) GTEST_SKIP() << "no ::1 on this machine";
    ASSERT_TRUE(net_.StartConnect("both.test", port_));
    // The IPv6 attempt waits in SYN_SENT until the IPv4 one, started after the delay, wins.
    bool sawPending = false;
    std::optional<NetNotification> n;
    // Short waits of 5 ms alternate with looks at the kernel's table, so the pending attempt can
    // be caught before the winner ends it. The 2000 rounds bound the whole wait at about ten
    // seconds.
    for (int i = 0; i < 2000 && !n; ++i) {
        sawPending = sawPending || PendingConnectsTo(port_) > 0;
        n = events_.Next(5ms);
    }
    ASSERT_TRUE(n);
    EXPECT_EQ(n->event, NetEvent::NetConnected);
    if (!sawPending) GTEST_SKIP() << "the network stack answered the silent listener";
    // Checked directly after the event, so the losing attempt must already be closed when
    // NetConnected is seen.
    EXPECT_EQ(PendingConnectsTo(port_), 0u);
    EXPECT_TRUE(v4_->Accept().Connected());
    // With its queue free again, the silent listener sees no late connection.
    EXPECT_TRUE(v6_->Accept().Connected());  // the filler
    // A connect request without an answer is sent again after about a second. An attempt left open
    // would now get through to the freed queue, and 1500 ms leaves time for that.
    EXPECT_FALSE(v6_->Accept(1500ms).Connected());
}

TEST_F(TwoAddressNameTest, AllAddressesRefusingFailsWithTheRefusal) {
    if (!Arrange(Side::Refusing, Side::Refusing)) GTEST_SKIP() << "no ::1 on this machine";
    ASSERT_TRUE(net_.StartConnect("both.test", port_));
    EXPECT_EQ(Expect(NetEvent::NetConnectFailed).error, ECONNREFUSED);
}

// One address refuses and the other stays silent. The refusal alone must not produce a failure
// while the other attempt is undecided, hence the expected silence; StopConnect then has to close
// the pending one without an event.
TEST_F(TwoAddressNameTest, StopConnectEndsEveryAttempt) {
    if (!Arrange(Side::Silent, Side::Refusing)) GTEST_SKIP() << "no ::1 on this machine";
    ASSERT_TRUE(net_.StartConnect("both.test", port_));
    if (!events_.QuietFor(400ms)) GTEST_SKIP() << "the network stack answered the connect";
    EXPECT_TRUE(net_.StopConnect());
    EXPECT_EQ(PendingConnectsTo(port_), 0u);
    EXPECT_TRUE(events_.QuietFor());
}

class TwoAddressNameIPv4FirstTest : public TwoAddressNameTest {
  protected:
    TwoAddressNameIPv4FirstTest() : TwoAddressNameTest(true) {}
};

// The resolver names the IPv4 address first here, so IPv6 winning shows that the connector sorts
// the addresses itself and does not rely on the order of the answer.
TEST_F(TwoAddressNameIPv4FirstTest, IPv6IsStillTriedFirst) {
    if (!Arrange(Side::Listening, Side::Listening)) GTEST_SKIP() << "no ::1 on this machine";
    ASSERT_TRUE(net_.StartConnect("both.test", port_));
    Expect(NetEvent::NetConnected);
    EXPECT_TRUE(v6_->Accept().Connected());
    EXPECT_FALSE(v4_->Accept(300ms).Connected());
}

// StopConnect closes the socket that the connector made even after it has become the data socket;
// an accepted socket is left alone. The running receiver notices the close and posts NetLinkClosed
// with error 0. Later closes find nothing and still succeed.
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
    // The connector's thread must have ended when StopConnect returns. The baseline was taken with
    // the manager running and the filler connected, so only the connector makes a difference.
    EXPECT_EQ(ThreadCount(), before.threads);
    EXPECT_TRUE(events_.QuietFor());
}

TEST_F(ConnectorTest, CallsPlacedInARowLeakNothing) {
    // Opened before the baseline is taken, so that the listener itself does not count as a leak.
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
        // Hanging up alternates, 100 calls from each side, because the two ways close the socket
        // in a different order. Both give one NetLinkClosed, and the CloseDataSocket after it must
        // succeed even where the socket is already closed.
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
    // While the manager runs, a little may still be left over from the last call, so the strict
    // comparison has to wait until after NetShutdown.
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

// Error 0 marks a call to oneself, as opposed to an errno value or one of the connector's own
// codes. The listener is real and would accept, so its silence shows that the check comes before
// any socket is connected.
TEST_F(SelfConnectionTest, OwnFirstAddressFailsWithoutAnyConnectionAttempt) {
    RawListener listener;
    ASSERT_TRUE(net_.StartConnect("127.0.0.1", listener.Port()));
    EXPECT_EQ(Expect(NetEvent::NetConnectFailed).error, 0);
    EXPECT_FALSE(listener.Accept(300ms).Connected());
}

TEST_F(SelfConnectionTest, EveryAddressOfTheMachineIsTheOwnHost) {
    std::vector<std::string> own;
    for (const Endpoint& e : InterfaceAddresses()) {
        // A link-local address needs its scope, which the listener below does not give.
        if (e.HostText().find('%') == std::string::npos) own.push_back(e.HostText());
    }
    own.push_back("localhost");  // all addresses of the host name, IPv6 and IPv4
    for (const std::string& host : own) {
        SCOPED_TRACE(host);
        ASSERT_TRUE(net_.StartListener(0));
        // The manager's own listener is the target, so an address that slipped through the check
        // would connect and show up as NetAccepted and NetConnected.
        ASSERT_TRUE(net_.StartConnect(host, net_.ListeningPort()));
        EXPECT_EQ(Expect(NetEvent::NetConnectFailed).error, 0);
        EXPECT_TRUE(events_.QuietFor(100ms));
        // No caller came, so this listener still waits and would make the next round's
        // StartListener fail.
        ASSERT_TRUE(net_.StopListener());
    }
}

TEST_F(SelfConnectionTest, OtherAddressesOfTheHostAreNotCaught) {
    // 127.0.0.2 reaches the same machine but is not the first address of its name.
    ASSERT_TRUE(net_.StartListener(0));
    ASSERT_TRUE(net_.StartConnect("127.0.0.2", net_.ListeningPort()));
    // Listener and connector are separate threads: their notifications come in any order.
    auto first = events_.Next();
    auto second = events_.Next();
    ASSERT_TRUE(first && second);
    // Comparing the sums accepts the two events in either order.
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

    // Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. When
    // no event comes, an empty notification is returned, so the caller fails on its own checks and
    // does not read from an empty optional.
    const auto next = [](RecordingNetEvents& events, NetEvent expected) {
        auto n = events.Next();
        EXPECT_TRUE(n && n->event == expected) << NetEventName(expected);
        return n ? std::move(*n) : NetNotification{};
    };

    // Phone A gives up listening to place its call, while B answers through its own listener.
    // After accepting, B also calls StopConnect and StopListener, which must leave the accepted
    // connection open.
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
    // B counts as established once its accept is sent, A only when that accept has arrived. Media
    // sent earlier on either side would be refused.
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
    // B sent an accept of 8 bytes, media parameters of 8 + 20 = 28, and a sound block of 8 + 65 =
    // 73, 109 in all.
    EXPECT_EQ(b.Counters().sentTotal, 8u + 28u + 73u);

    // A hangs up: both receivers end.
    ASSERT_TRUE(a.CloseDataSocket());
    next(eventsA, NetEvent::NetLinkClosed);
    next(eventsB, NetEvent::NetLinkClosed);
    // A's hang-up ends B's receiver but does not release B's socket, which B has to close itself.
    ASSERT_TRUE(b.CloseDataSocket());
    EXPECT_TRUE(eventsA.QuietFor(50ms));
    EXPECT_TRUE(eventsB.QuietFor(50ms));
}

}  // namespace
}  // namespace vorma::test
