/*
 * Exercises ConnectionManager over real loopback sockets: start and shutdown, the listener, the
 * receiver, and the senders with their byte counters. A ScriptedPeer plays the remote side with
 * raw messages, while the manager's threads report through recorded events that a test takes one
 * at a time. The usual path is StartListener, a peer connecting, NetAccepted with a socket id,
 * SetDataSocket with that id, then StartReceiver; the tests repeat these steps, reorder them or
 * break them off. Since events arrive asynchronously, a test waits for the one it expects and
 * proves silence by watching for a while.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/ConnectionManager.h"
#include "tests/net/NetTestFixture.h"

namespace vorma::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// ---- Start and stop ------------------------------------------------------------------

void ExpectEveryOperationFails(ConnectionManager& net) {
    // A valid address, so that the media sends below cannot fail merely for want of data.
    const std::uint8_t byte = 0;
    EXPECT_FALSE(net.IsReady());
    EXPECT_FALSE(net.StartListener(0));
    EXPECT_FALSE(net.StopListener());
    EXPECT_FALSE(net.StartConnect("127.0.0.1", 1));
    EXPECT_FALSE(net.StopConnect());
    EXPECT_FALSE(net.SetDataSocket(1));
    EXPECT_FALSE(net.StartReceiver());
    EXPECT_FALSE(net.StopReceiver());
    EXPECT_FALSE(net.CloseDataSocket());
    EXPECT_FALSE(net.NetShutdown());
    // Media are refused until the call is established, so the flag is set to rule that reason out.
    // The zero total shows that a manager that is not ready counts nothing, whereas a ready one
    // without a connection still counts its call messages.
    net.SetEstablished(true);
    EXPECT_FALSE(net.SendCallOffer());
    EXPECT_FALSE(net.SendCallReject());
    EXPECT_FALSE(net.SendCallAccept());
    EXPECT_FALSE(net.SendMediaParameters({}));
    EXPECT_FALSE(net.SendVideoFrame(&byte, 1));
    EXPECT_FALSE(net.SendAudioBlock(&byte, 1));
    EXPECT_EQ(net.Counters().sentTotal, 0u);
}

TEST(ConnectionManagerReady, EveryOperationFailsBeforeNetInit) {
    ConnectionManager net(TestConfig());
    ExpectEveryOperationFails(net);
}

// A failed NetInit must leave the manager as if it had never been called, so the check for an
// untouched manager is simply run again after it.
TEST(ConnectionManagerReady, FailedSocketLayerLeavesEverythingOff) {
    NetConfig config = TestConfig();
    config.socketLayerAvailable = false;
    ConnectionManager net(config);
    RecordingNetEvents events;
    EXPECT_FALSE(net.NetInit(events));
    ExpectEveryOperationFails(net);
}

// Shutdown is tried with all three kinds of work started: a receiver on an accepted connection, a
// second listener that waits, and a connector. The thread count is taken before NetInit, so
// equality at the end means that no thread of the manager is left.
TEST(ConnectionManagerReady, NetShutdownEndsEverythingAndClearsReady) {
    // Declared before the manager and so destroyed after it: the manager's threads post to this
    // object.
    RecordingNetEvents events;
    ConnectionManager net(TestConfig());
    const ResourceCount before = ResourceCount::Now();
    ASSERT_TRUE(net.NetInit(events));
    ASSERT_TRUE(net.StartListener(0));
    ScriptedPeer peer = ScriptedPeer::Connect(net.ListeningPort());
    auto accepted = events.Next();
    ASSERT_TRUE(accepted && accepted->event == NetEvent::NetAccepted);
    ASSERT_TRUE(net.SetDataSocket(accepted->socket));
    ASSERT_TRUE(net.StartReceiver());
    ASSERT_TRUE(net.StartListener(0));
    RawListener silent;
    // Nobody accepts here, but the kernel can complete a connection from the listen queue alone,
    // so the connector may be waiting or already finished when the shutdown comes.
    ASSERT_TRUE(net.StartConnect("127.0.0.1", silent.Port()));

    EXPECT_TRUE(net.NetShutdown());
    EXPECT_TRUE(peer.WaitForEnd());
    // The connector may have posted before it was stopped; nothing comes after.
    while (auto n = events.Next(0ms)) EXPECT_EQ(n->event, NetEvent::NetConnected);
    EXPECT_TRUE(events.QuietFor());
    ExpectEveryOperationFails(net);
    EXPECT_EQ(ThreadCount(), before.threads);
}

// The two names are set separately. Without a setting both are the host name; giving only
// selfCheckName leaves ComputerName at the host name, as the last case shows.
TEST(ConnectionManagerReady, NamesAreInjectableAndDefaultToTheHostName) {
    const ConnectionManager real;
    EXPECT_FALSE(real.ComputerName().empty());
    EXPECT_EQ(real.SelfCheckName(), real.ComputerName());

    const ConnectionManager test(TestConfig("box-7"));
    EXPECT_EQ(test.ComputerName(), "box-7");
    EXPECT_EQ(test.SelfCheckName(), "");

    NetConfig config;
    config.selfCheckName = "localhost";
    const ConnectionManager checked(config);
    EXPECT_EQ(checked.ComputerName(), real.ComputerName());
    EXPECT_EQ(checked.SelfCheckName(), "localhost");
}

// ---- Listener --------------------------------------------------------------------------

using ListenerTest = NetTest;

// Port 0 lets the system choose, and ListeningPort tells the choice. While a listener waits, a
// further start is refused whether it names the same port or asks for another, and the refusal
// leaves the first listener working on its port.
TEST_F(ListenerTest, StartListenerTwiceGivesOneListeningSocket) {
    ASSERT_TRUE(net_.StartListener(0));
    const std::uint16_t port = net_.ListeningPort();
    ASSERT_NE(port, 0);
    EXPECT_FALSE(net_.StartListener(port));
    EXPECT_FALSE(net_.StartListener(0));
    EXPECT_EQ(net_.ListeningPort(), port);

    ScriptedPeer first = ScriptedPeer::Connect(port);
    ASSERT_TRUE(first.Connected());
    EXPECT_NE(Expect(NetEvent::NetAccepted).socket, kNoSocket);
}

// A listener serves one caller only. Its listening socket is closed once it has accepted, so
// ListeningPort falls back to 0 and a second caller gets a refusal at once instead of waiting in a
// queue.
TEST_F(ListenerTest, AfterNetAcceptedTheNextCallerIsRefusedUntilListeningAgain) {
    ASSERT_TRUE(net_.StartListener(0));
    const std::uint16_t port = net_.ListeningPort();
    ScriptedPeer first = ScriptedPeer::Connect(port);
    ASSERT_TRUE(first.Connected());
    ASSERT_TRUE(net_.SetDataSocket(Expect(NetEvent::NetAccepted).socket));
    EXPECT_EQ(net_.ListeningPort(), 0);

    ScriptedPeer second = ScriptedPeer::Connect(port);
    EXPECT_FALSE(second.Connected());
    EXPECT_EQ(second.Error(), ECONNREFUSED);

    // Address reuse lets the port be listened on again while the call's connection on
    // it is still open.
    ASSERT_TRUE(net_.StartListener(port));
    ScriptedPeer third = ScriptedPeer::Connect(port);
    ASSERT_TRUE(third.Connected());
    Expect(NetEvent::NetAccepted);
}

// Stopping is idempotent: the second StopListener has nothing to stop and still reports success.
// The port is free again straight away, and since the test ended the listener itself, no event
// tells of it.
TEST_F(ListenerTest, StopListenerEndsAWaitingListenerSilently) {
    ASSERT_TRUE(net_.StartListener(0));
    const std::uint16_t port = net_.ListeningPort();
    EXPECT_TRUE(net_.StopListener());
    EXPECT_TRUE(net_.StopListener());
    EXPECT_EQ(net_.ListeningPort(), 0);
    EXPECT_EQ(ScriptedPeer::Connect(port).Error(), ECONNREFUSED);
    EXPECT_TRUE(events_.QuietFor());
    EXPECT_TRUE(net_.StartListener(port));
}

// An accepted socket belongs to neither the listener nor a connector any more, so stopping both
// before SetDataSocket must not close it. The message received at the end proves that the
// connection still works.
TEST_F(ListenerTest, StopListenerAfterAcceptKeepsTheAcceptedSocket) {
    ASSERT_TRUE(net_.StartListener(0));
    ScriptedPeer peer = ScriptedPeer::Connect(net_.ListeningPort());
    const NetNotification accepted = Expect(NetEvent::NetAccepted);
    EXPECT_TRUE(net_.StopListener());
    EXPECT_TRUE(net_.StopConnect());
    ASSERT_TRUE(net_.SetDataSocket(accepted.socket));
    ASSERT_TRUE(net_.StartReceiver());
    ASSERT_TRUE(peer.SendMessage(MessageType::CallAccept));
    ExpectMessage(MessageType::CallAccept);
}

// The main thread may listen again before it has heard of the last listener's connection,
// which then can still be taken; one accepted before that belongs to no call any more.
TEST_F(ListenerTest, AcceptedSocketNotTakenIsClosedWhenListeningTheSecondTimeAfter) {
    // Traced through the three starts: the second keeps the stale socket, which is why the peer
    // sees no end within 100 ms; the third closes it but keeps the latest. An untaken socket
    // therefore survives one further StartListener and is gone after two.
    ASSERT_TRUE(net_.StartListener(0));
    ScriptedPeer ignored = ScriptedPeer::Connect(net_.ListeningPort());
    const SocketId stale = Expect(NetEvent::NetAccepted).socket;
    ASSERT_TRUE(net_.StartListener(0));
    ScriptedPeer waiting = ScriptedPeer::Connect(net_.ListeningPort());
    const SocketId latest = Expect(NetEvent::NetAccepted).socket;
    EXPECT_FALSE(ignored.WaitForEnd(100ms));
    ASSERT_TRUE(net_.StartListener(0));
    EXPECT_TRUE(ignored.WaitForEnd());
    EXPECT_FALSE(net_.SetDataSocket(stale));
    ASSERT_TRUE(net_.SetDataSocket(latest));
    ASSERT_TRUE(net_.StartReceiver());
    ASSERT_TRUE(waiting.SendMessage(MessageType::CallAccept));
    ExpectMessage(MessageType::CallAccept);
}

// The failure is known when StartListener returns, so it is given as the return value and not as
// an event. The manager stays usable, and listening on another port works directly afterwards.
TEST_F(ListenerTest, PortInUseFailsWithoutNotification) {
    RawListener other;
    EXPECT_FALSE(net_.StartListener(other.Port()));
    EXPECT_EQ(net_.ListeningPort(), 0);
    EXPECT_TRUE(net_.StartListener(0));
    EXPECT_TRUE(events_.QuietFor(100ms));
}

// SetDataSocket takes only ids the manager currently holds. Setting the current data socket again
// is harmless and succeeds; once CloseDataSocket has dropped it, the same number is refused.
TEST_F(ListenerTest, DataSocketMustBeOneThisManagerHolds) {
    EXPECT_FALSE(net_.SetDataSocket(kNoSocket));
    EXPECT_FALSE(net_.SetDataSocket(12345));
    ScriptedPeer peer = AcceptPeer();
    const SocketId id = net_.DataSocket();
    EXPECT_TRUE(net_.SetDataSocket(id));
    EXPECT_TRUE(net_.CloseDataSocket());
    EXPECT_EQ(net_.DataSocket(), kNoSocket);
    // A stale notification cannot bring a closed socket back.
    EXPECT_FALSE(net_.SetDataSocket(id));
    EXPECT_FALSE(net_.StartReceiver());
}

// ---- Receiver --------------------------------------------------------------------------

using ReceiverTest = NetTest;

// All six messages are written before the first is awaited, so the receiver has to cut one
// continuous byte stream by the lengths in the headers. One wrong length would shift each message
// after it.
TEST_F(ReceiverTest, DeliversEachMessageWholeAndInOrder) {
    ScriptedPeer peer = AcceptAndReceive();
    MediaParameters media;
    media.sendsVideo = true;
    media.width = 176;
    media.height = 144;
    ASSERT_TRUE(peer.SendMessage(MessageType::CallOffer, EncodeCallOfferName("caller")));
    ASSERT_TRUE(peer.SendMessage(MessageType::CallReject));
    ASSERT_TRUE(peer.SendMessage(MessageType::CallAccept));
    ASSERT_TRUE(peer.SendMessage(MessageType::MediaParameters, EncodeMediaParameters(media)));
    const Bytes frame(100000, 0x33);
    ASSERT_TRUE(peer.SendMessage(MessageType::VideoFrame, frame));
    ASSERT_TRUE(peer.SendMessage(MessageType::AudioBlock, Bytes(65, 0x44)));

    EXPECT_EQ(DecodeCallOfferName(ExpectMessage(MessageType::CallOffer)->Payload()), "caller");
    EXPECT_EQ(ExpectMessage(MessageType::CallReject)->Length(), 0u);
    EXPECT_EQ(ExpectMessage(MessageType::CallAccept)->Length(), 0u);
    MediaParameters got;
    ASSERT_TRUE(DecodeMediaParameters(ExpectMessage(MessageType::MediaParameters)->Payload(), got));
    EXPECT_TRUE(got.sendsVideo);
    EXPECT_EQ(got.width, 176);
    const auto video = ExpectMessage(MessageType::VideoFrame);
    EXPECT_EQ(Bytes(video->Payload().begin(), video->Payload().end()), frame);
    EXPECT_EQ(video->Header().length, 100000);
    EXPECT_EQ(ExpectMessage(MessageType::AudioBlock)->Length(), 65u);
}

// The message is 73 bytes, an 8-byte header and 65 of payload. Three bytes go first and 70 later,
// so the receiver must keep the partial header until the other five header bytes arrive, and post
// nothing in between.
TEST_F(ReceiverTest, HeaderSplitAcrossTwoReadsIsAssembled) {
    ScriptedPeer peer = AcceptAndReceive();
    const Bytes message = BuildMessage(MessageType::AudioBlock, Bytes(65, 1));
    ASSERT_TRUE(peer.Send(std::span(message).first(3)));
    // Give the receiver a chance to read the first part on its own.
    EXPECT_TRUE(events_.QuietFor(100ms));
    ASSERT_TRUE(peer.Send(std::span(message).subspan(3)));
    EXPECT_EQ(ExpectMessage(MessageType::AudioBlock)->Length(), 65u);
}

// A valid header has marker 2. The length 65 in the bad one must not be believed: a receiver that
// skipped 65 payload bytes would swallow the CallAccept header that follows directly.
TEST_F(ReceiverTest, WrongMarkerDropsEightBytesAndReadsTheNextAsHeader) {
    ScriptedPeer peer = AcceptAndReceive();
    ASSERT_TRUE(peer.SendHeader(3, 0x25, 65));
    ASSERT_TRUE(peer.SendMessage(MessageType::CallAccept));
    ExpectMessage(MessageType::CallAccept);
}

// The five payload bytes must be consumed even though nobody knows the type, or the receiver would
// take them for the start of the next header. The decision to ignore such a message is left to
// whoever gets the event.
TEST_F(ReceiverTest, UnknownTypeIsReadWholeAndHandedOn) {
    ScriptedPeer peer = AcceptAndReceive();
    ASSERT_TRUE(peer.SendHeader(2, 0x26, 5));
    ASSERT_TRUE(peer.Send(Bytes{1, 2, 3, 4, 5}));
    ASSERT_TRUE(peer.SendMessage(MessageType::CallAccept));
    NetNotification unknown = Expect(NetEvent::NetMessage);
    ASSERT_TRUE(unknown.message);
    EXPECT_EQ(unknown.message->Type(), 0x26);
    EXPECT_EQ(unknown.message->Length(), 5u);
    ExpectMessage(MessageType::CallAccept);
}

// The name field is 256 bytes long and may be completely full. Decoding has to stop at the end of
// the payload when no terminator is found.
TEST_F(ReceiverTest, OfferNameWithoutTerminatorGivesAll256Characters) {
    ScriptedPeer peer = AcceptAndReceive();
    ASSERT_TRUE(peer.SendMessage(MessageType::CallOffer, Bytes(256, 'Q')));
    EXPECT_EQ(DecodeCallOfferName(ExpectMessage(MessageType::CallOffer)->Payload()),
              std::string(256, 'Q'));
}

// The length is judged from the header alone, before any payload arrives. Video frames may go up
// to kMaxPayloadLength; the other types tried here, an unknown one included, have a lower limit.
// Each bad header stands between two valid messages: the first must still be delivered, the second
// must not.
TEST_F(ReceiverTest, NegativeOrOversizedLengthEndsTheConnectionAsReceiveError) {
    struct Announced {
        std::uint8_t type;
        std::int32_t length;
    };
    for (const Announced a : std::initializer_list<Announced>{
             {0x24, -1},
             {0x24, -65536},
             {0x24, INT32_MIN},
             {0x24, kMaxPayloadLength + 1},
             {0x24, INT32_MAX},
             // The call messages and sound blocks are small: a huge one is not buffered.
             {0x20, 60 * 1000 * 1000},
             {0x25, kMaxSmallPayloadLength + 1},
             {0x99, 1 << 20},
         }) {
        // The cast to int prints the type as a number; a std::uint8_t would be printed as a
        // character.
        SCOPED_TRACE(testing::Message() << int{a.type} << " " << a.length);
        ScriptedPeer peer = AcceptAndReceive();
        ASSERT_TRUE(peer.SendMessage(MessageType::CallAccept));
        ASSERT_TRUE(peer.SendHeader(2, a.type, a.length));
        ASSERT_TRUE(peer.SendMessage(MessageType::CallAccept));
        ExpectMessage(MessageType::CallAccept);
        EXPECT_EQ(Expect(NetEvent::NetLinkClosed).error, EBADMSG);
        // The receiver has only reported the error. Closing the data socket is still the owner's
        // part, and the next round needs a fresh connection.
        EXPECT_TRUE(net_.CloseDataSocket());
        EXPECT_TRUE(peer.WaitForEnd());
        EXPECT_TRUE(events_.QuietFor(50ms));
    }
}

// A partly received message is never posted. An orderly close gives error 0 even when it falls
// inside a payload, here after 5000 bytes; a reset gives ECONNRESET.
TEST_F(ReceiverTest, StreamEndingInsideAMessageGivesLinkClosedOnly) {
    {
        ScriptedPeer peer = AcceptAndReceive();
        ASSERT_TRUE(peer.SendHeader(2, 0x24, kMaxPayloadLength));
        ASSERT_TRUE(peer.Send(Bytes(5000, 9)));
        peer.Close();
        EXPECT_EQ(Expect(NetEvent::NetLinkClosed).error, 0);
        EXPECT_TRUE(net_.CloseDataSocket());
    }
    {
        ScriptedPeer peer = AcceptAndReceive();
        ASSERT_TRUE(peer.SendHeader(2, 0x25, 65));
        ASSERT_TRUE(peer.Send(Bytes(3, 9)));
        peer.Reset();
        EXPECT_EQ(Expect(NetEvent::NetLinkClosed).error, ECONNRESET);
        EXPECT_TRUE(net_.CloseDataSocket());
    }
    EXPECT_TRUE(events_.QuietFor(50ms));
}

// The order decides whether an event comes: a receiver stopped first ends silently, while closing
// the socket under a running one makes it post NetLinkClosed. Stopping must also work while the
// receiver is blocked, here waiting for 1000 payload bytes.
TEST_F(ReceiverTest, StopReceiverThenCloseDataSocketPostsNothing) {
    ScriptedPeer peer = AcceptAndReceive();
    ASSERT_TRUE(peer.SendHeader(2, 0x24, 1000));  // the receiver waits inside a message
    EXPECT_TRUE(net_.StopReceiver());
    EXPECT_TRUE(net_.StopReceiver());
    ASSERT_TRUE(peer.SendMessage(MessageType::CallAccept));
    EXPECT_TRUE(net_.CloseDataSocket());
    EXPECT_TRUE(peer.WaitForEnd());
    EXPECT_TRUE(events_.QuietFor());
}

// Stopping the receiver must not shut the socket down in either direction: the reject still goes
// out, and bytes that arrive while no receiver runs wait in the socket for the next one.
TEST_F(ReceiverTest, StopReceiverKeepsTheDataSocketOpen) {
    ScriptedPeer peer = AcceptAndReceive();
    EXPECT_TRUE(net_.StopReceiver());
    EXPECT_TRUE(net_.SendCallReject());
    const auto reject = peer.ReadMessage();
    ASSERT_TRUE(reject);
    EXPECT_EQ(reject->header.type, 0x21);
    // A new receiver picks up the stream where the old one stopped.
    ASSERT_TRUE(peer.SendMessage(MessageType::CallAccept));
    EXPECT_TRUE(net_.StartReceiver());
    ExpectMessage(MessageType::CallAccept);
}

// A close from our own side is reported like an orderly close by the peer, with error 0 and
// exactly one event. Code that handles NetLinkClosed must therefore expect it after its own
// CloseDataSocket too, and the second close it then makes must succeed.
TEST_F(ReceiverTest, CloseDataSocketAloneMakesTheReceiverPostLinkClosed) {
    ScriptedPeer peer = AcceptAndReceive();
    EXPECT_TRUE(net_.CloseDataSocket());
    EXPECT_EQ(Expect(NetEvent::NetLinkClosed).error, 0);
    EXPECT_TRUE(peer.WaitForEnd());
    EXPECT_TRUE(net_.CloseDataSocket());
    EXPECT_TRUE(events_.QuietFor());
    // The ended receiver does not block the next one.
    ScriptedPeer next = AcceptAndReceive();
    ASSERT_TRUE(next.SendMessage(MessageType::CallReject));
    ExpectMessage(MessageType::CallReject);
}

// Two readers on one stream would each take parts of the other's messages, so the second start is
// refused and the first receiver goes on undisturbed.
TEST_F(ReceiverTest, OnlyOneReceiverAtATime) {
    ScriptedPeer peer = AcceptAndReceive();
    EXPECT_FALSE(net_.StartReceiver());
    ASSERT_TRUE(peer.SendMessage(MessageType::CallAccept));
    ExpectMessage(MessageType::CallAccept);
    EXPECT_TRUE(events_.QuietFor(50ms));
}

// ---- Senders ---------------------------------------------------------------------------

using SenderTest = NetTest;

// Each total grows by the 8-byte header plus the payload: 8 + 256 = 264 for the offer, 8 each for
// reject and accept (272, 280), and 8 + 20 = 28 for the media parameters (308). The totals are
// checked before the peer has read anything, so counting does not depend on delivery.
TEST_F(SenderTest, CallMessagesGoOutWholeAndAreCounted) {
    ScriptedPeer peer = AcceptPeer();
    MediaParameters media;
    media.sendsAudio = true;
    media.sendsVideo = true;
    media.width = 320;
    media.height = 240;
    // A reference, so that later reads see the live counters.
    TrafficCounters& c = net_.Counters();

    EXPECT_TRUE(net_.SendCallOffer());
    EXPECT_EQ(c.sentTotal, 264u);
    EXPECT_TRUE(net_.SendCallReject());
    EXPECT_EQ(c.sentTotal, 272u);
    EXPECT_TRUE(net_.SendCallAccept());
    EXPECT_EQ(c.sentTotal, 280u);
    EXPECT_TRUE(net_.SendMediaParameters(media));
    EXPECT_EQ(c.sentTotal, 308u);
    EXPECT_EQ(c.sentAudio + c.sentVideo + c.framesSent, 0u);

    const auto offer = peer.ReadMessage();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->header.marker, 2);
    EXPECT_EQ(offer->header.type, 0x20);
    EXPECT_EQ(offer->header.reserved, 0);
    EXPECT_EQ(offer->payload.size(), 256u);
    EXPECT_EQ(DecodeCallOfferName(offer->payload), "phone-a");
    EXPECT_EQ(peer.ReadMessage()->header.type, 0x21);
    EXPECT_EQ(peer.ReadMessage()->header.type, 0x22);
    const auto params = peer.ReadMessage();
    ASSERT_TRUE(params);
    EXPECT_EQ(params->header.type, 0x23);
    const auto expected = EncodeMediaParameters(media);
    EXPECT_EQ(params->payload, Bytes(expected.begin(), expected.end()));
}

// With their headers the frame counts 1000 + 8 = 1008 bytes and the sound block 65 + 8 = 73. A
// frame of length 0 is valid: it goes out as a bare header, adds 8 bytes and counts as a frame.
// Sends refused before and after the established phase count nothing.
TEST_F(SenderTest, MediaGoOutOnlyWhileEstablished) {
    ScriptedPeer peer = AcceptPeer();
    TrafficCounters& c = net_.Counters();
    const Bytes frame(1000, 0xF0);
    const Bytes block(65, 0x0F);

    EXPECT_FALSE(net_.SendVideoFrame(frame.data(), frame.size()));
    EXPECT_FALSE(net_.SendAudioBlock(block.data(), block.size()));
    EXPECT_EQ(c.sentTotal, 0u);

    net_.SetEstablished(true);
    EXPECT_TRUE(net_.SendVideoFrame(frame.data(), frame.size()));
    EXPECT_TRUE(net_.SendAudioBlock(block.data(), block.size()));
    EXPECT_TRUE(net_.SendVideoFrame(frame.data(), 0));
    EXPECT_EQ(c.sentVideo, 1008u + 8u);
    EXPECT_EQ(c.framesSent, 2u);
    EXPECT_EQ(c.sentAudio, 73u);
    EXPECT_EQ(c.sentTotal, 1016u + 73u);

    // Sound may pass a picture that has not started on the wire; pictures keep their order.
    auto first = peer.ReadMessage();
    auto second = peer.ReadMessage();
    ASSERT_TRUE(first && second);
    // Puts the picture first whichever of the two came first, so that one set of checks serves
    // both orders. The empty frame must still be last.
    if (first->header.type == 0x25) std::swap(first, second);
    const auto& video = first;
    const auto& audio = second;
    EXPECT_EQ(video->header.type, 0x24);
    EXPECT_EQ(video->payload, frame);
    EXPECT_EQ(audio->header.type, 0x25);
    EXPECT_EQ(audio->payload, block);
    const auto last = peer.ReadMessage();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->header.type, 0x24);
    EXPECT_EQ(last->payload.size(), 0u);

    net_.SetEstablished(false);
    EXPECT_FALSE(net_.SendAudioBlock(block.data(), block.size()));
    EXPECT_EQ(c.sentAudio, 73u);
}

// While a picture is on its way to a peer that reads slowly, sound goes out before the
// pictures that wait behind it; the pictures keep their order.
TEST_F(SenderTest, SoundPassesPicturesThatWaitInTheQueue) {
    ScriptedPeer peer = AcceptPeer({4096});
    net_.SetEstablished(true);
    const Bytes first(300 * 1024, 0x01), second(300 * 1024, 0x02), block(65, 0x0F);
    ASSERT_TRUE(net_.SendVideoFrame(first.data(), first.size()));
    ASSERT_TRUE(net_.SendVideoFrame(second.data(), second.size()));
    ASSERT_TRUE(net_.SendAudioBlock(block.data(), block.size()));
    std::vector<std::uint8_t> order;
    for (int i = 0; i < 3; ++i) {
        const auto m = peer.ReadMessage();
        ASSERT_TRUE(m);
        // The first payload byte tells the messages apart: 1 and 2 for the pictures, 0x0F for the
        // sound.
        order.push_back(m->payload.empty() ? 0 : m->payload[0]);
    }
    // The first picture may have started before the sound came; the second cannot have.
    EXPECT_EQ(order.back(), 0x02);
    EXPECT_NE(std::find(order.begin(), order.end(), 0x0F), order.end());
}

// What the connection carries, as the video sender reads it: nothing without a connection;
// with one, TCP's figures, and the bytes the peer acknowledged once it has read them.
TEST_F(SenderTest, TheLinkReportFollowsWhatThePeerAcknowledged) {
    EXPECT_FALSE(net_.ReportLink());
    ScriptedPeer peer = AcceptPeer();
    net_.SetEstablished(true);
    // The later figures are compared with this reading, so the check does not depend on the
    // acknowledged count starting at zero.
    const std::optional<LinkReport> start = net_.ReportLink();
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->tcpKnown);
    const Bytes frame(200 * 1024, 0x33);
    ASSERT_TRUE(net_.SendVideoFrame(frame.data(), frame.size()));
    ASSERT_TRUE(peer.ReadMessage());
    // The acknowledgements come on the kernel's time: polled, with a generous bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::optional<LinkReport> r;
    for (;;) {
        r = net_.ReportLink();
        ASSERT_TRUE(r);
        // The frame is 204800 bytes, but its 8-byte header is acknowledged too, so the count may
        // exceed the frame size and is compared with >=. The three zeros show that nothing remains
        // in the manager's queue or in the kernel.
        if (r->ackedBytes >= start->ackedBytes + frame.size() && r->queuedBytes == 0 &&
            r->unsentBytes == 0 && r->unackedBytes == 0)
            break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "acknowledged " << r->ackedBytes;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(r->rttUs, 0u);
}

// A call message is counted although the send returns false: 264 for the offer and 8 for the
// accept make 272. Media without a connection leave the counters alone, even when the call is
// marked established.
TEST_F(SenderTest, CallMessagesAreCountedWithoutAConnectionMediaAreNot) {
    TrafficCounters& c = net_.Counters();
    EXPECT_FALSE(net_.SendCallOffer());
    EXPECT_FALSE(net_.SendCallAccept());
    EXPECT_EQ(c.sentTotal, 272u);
    net_.SetEstablished(true);
    const Bytes block(65);
    EXPECT_FALSE(net_.SendAudioBlock(block.data(), block.size()));
    EXPECT_FALSE(net_.SendVideoFrame(block.data(), block.size()));
    EXPECT_EQ(c.sentTotal, 272u);
    EXPECT_EQ(c.framesSent, 0u);
}

// CloseDataSocket must not discard what a send has already accepted: the peer reads the reject
// first and only then sees the end. After the close, a further send is refused.
TEST_F(SenderTest, RejectIsDeliveredBeforeTheConnectionCloses) {
    ScriptedPeer peer = AcceptAndReceive();
    EXPECT_TRUE(net_.StopReceiver());
    EXPECT_TRUE(net_.SendCallReject());
    EXPECT_TRUE(net_.CloseDataSocket());
    EXPECT_FALSE(net_.SendCallAccept());
    const auto reject = peer.ReadMessage();
    ASSERT_TRUE(reject);
    EXPECT_EQ(reject->header.type, 0x21);
    EXPECT_TRUE(peer.WaitForEnd());
}

TEST_F(SenderTest, OversizedOrMissingMediaAreRefused) {
    ScriptedPeer peer = AcceptPeer();
    net_.SetEstablished(true);
    EXPECT_FALSE(net_.SendVideoFrame(nullptr, 10));
    EXPECT_FALSE(net_.SendAudioBlock(nullptr, 10));
    const std::uint8_t byte = 0;
    // Only one byte lies behind this pointer, so the refusal has to come from the size, before any
    // data is copied.
    EXPECT_FALSE(net_.SendVideoFrame(&byte, static_cast<std::size_t>(kMaxPayloadLength) + 1));
    EXPECT_EQ(net_.Counters().sentTotal, 0u);
}

// TakeByteCounts hands out the byte counters and sets them to zero in one step, so successive
// calls give the traffic of each interval. The frame count runs on until ResetForCallStart, which
// clears both kinds and stores the tick.
TEST(TrafficCounters, TakeByteCountsResetsOnlyTheByteCounters) {
    TrafficCounters c;
    c.sentTotal = 5;
    c.receivedVideo = 7;
    c.framesSent = 3;
    const TrafficByteCounts counts = c.TakeByteCounts();
    EXPECT_EQ(counts.sentTotal, 5u);
    EXPECT_EQ(counts.receivedVideo, 7u);
    EXPECT_EQ(c.sentTotal, 0u);
    EXPECT_EQ(c.receivedVideo, 0u);
    EXPECT_EQ(c.framesSent, 3u);
    c.sentAudio = 9;
    c.ResetForCallStart(1234);
    EXPECT_EQ(c.sentAudio, 0u);
    EXPECT_EQ(c.framesSent, 0u);
    EXPECT_EQ(c.callBeginTick, 1234u);
}

// Taking the next call's connection closes the last one, whose receiver may not have seen
// that yet when the next receiver starts: it is ended then, and whatever it still posted
// names its own socket, so that the next call can tell it is not its own.
TEST_F(NetTest, NextReceiverStartsWhileTheClosedConnectionsReceiverIsEnding) {
    // Whether the old receiver notices the close in time depends on scheduling, so the sequence is
    // repeated to meet both cases.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(net_.StartListener(0));
        ScriptedPeer first = ScriptedPeer::Connect(net_.ListeningPort());
        const SocketId firstId = Expect(NetEvent::NetAccepted).socket;
        ASSERT_TRUE(net_.SetDataSocket(firstId));
        ASSERT_TRUE(net_.StartReceiver());
        ASSERT_TRUE(net_.StartListener(0));
        ScriptedPeer second = ScriptedPeer::Connect(net_.ListeningPort());
        const SocketId secondId = Expect(NetEvent::NetAccepted).socket;
        // This closes the first connection while its receiver is still running.
        ASSERT_TRUE(net_.SetDataSocket(secondId));
        ASSERT_TRUE(net_.StartReceiver());
        ASSERT_TRUE(second.SendMessage(MessageType::CallAccept));
        // Link-closed events of the first socket may or may not come before the message, so they
        // are checked for their id and passed over. One naming the second socket would be a
        // failure.
        for (;;) {
            std::optional<NetNotification> n = events_.Next();
            ASSERT_TRUE(n);
            if (n->event == NetEvent::NetLinkClosed) {
                EXPECT_EQ(n->socket, firstId);
                continue;
            }
            EXPECT_EQ(n->event, NetEvent::NetMessage);
            break;
        }
        // Stopped before the close, so that this round leaves no NetLinkClosed for the next one to
        // trip over.
        ASSERT_TRUE(net_.StopReceiver());
        ASSERT_TRUE(net_.CloseDataSocket());
    }
}

}  // namespace
}  // namespace vorma::test
