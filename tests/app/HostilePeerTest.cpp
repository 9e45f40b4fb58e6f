// A phone with its real media flow against scripted peers that break the protocol: out of
// order messages, lengths no sender produces, connections that stall or never read,
// garbage, floods of connections and pictures of sizes nobody announced. The phone must
// never crash, allocate what the peer dictates, let media in before the user accepts, or
// keep a call (or a thread or a socket) it should have ended.
// clang-format off
// First: it brings the codec's headers in before Qt's keywords.
#include "tests/app/LivePhone.h"
// clang-format on

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <climits>
#include <filesystem>
#include <random>

#include "video/PartnerView.h"

namespace vorma {
namespace {

using test::EncodedFrames;
using test::LivePhone;
using test::MediaOptions;
using test::ScriptedPeer;
using test::WaitFor;

constexpr MediaOptions kSmallVideo{160, 120, 10, true, false};
constexpr MediaOptions kNoMedia{160, 120, 10, false, false};

std::size_t EntriesIn(const char* folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

std::vector<std::uint8_t> Payload(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> Parameters(bool audio, bool video, std::int32_t w, std::int32_t h) {
    return Payload(EncodeMediaParameters(MediaParameters{audio, video, w, h, 24}));
}

bool SendHeader(int fd, std::uint8_t type, std::int32_t length) {
    MessageHeader h;
    h.type = type;
    h.length = length;
    std::uint8_t bytes[kMessageHeaderSize];
    EncodeHeader(h, bytes);
    return ::send(fd, bytes, sizeof bytes, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof bytes);
}

bool SendHeader(ScriptedPeer& peer, std::uint8_t type, std::int32_t length) {
    MessageHeader h;
    h.type = type;
    h.length = length;
    std::uint8_t bytes[kMessageHeaderSize];
    EncodeHeader(h, bytes);
    return peer.SendBytes(bytes);
}

// The hostile inputs come plain, and again after a TLS handshake that the peer completes.
struct Transport {
    const char* name;
    bool tls;
};
constexpr Transport kTransports[] = {{"plain", false}, {"after a TLS handshake", true}};

std::shared_ptr<const PhoneIdentity> KeyFor(const Transport& t) {
    return t.tls ? PhoneIdentity::Ephemeral() : nullptr;
}

// Connects to the phone, over TLS when `t` says so.
void Reach(ScriptedPeer& peer, const Transport& t) {
    ASSERT_GE(peer.fd, 0);
    if (t.tls) {
        ASSERT_TRUE(peer.StartTls(PhoneIdentity::Ephemeral()));
    }
}

// A peer that has called `callee` and been accepted; the callee's own messages are left
// unread in the peer's socket.
void AcceptedCall(LivePhone& callee, ScriptedPeer& peer) {
    ASSERT_GE(peer.fd, 0);
    peer.Offer("mallory");
    ASSERT_TRUE(WaitFor([&] { return callee.T().State() == CallState::Ringing; }));
    callee.T().C().OnAnswerYes();
    ASSERT_EQ(callee.T().State(), CallState::Established);
}

// The call ended as a lost connection, the phone listens again and no media remain.
void ExpectLost(LivePhone& phone) {
    ASSERT_TRUE(WaitFor([&] { return phone.T().State() == CallState::Idle; }));
    EXPECT_EQ(phone.T().Status(), "Connection lost");
    EXPECT_TRUE(WaitFor([&] { return phone.T().Listening(); }));
    EXPECT_FALSE(phone.M().VideoSending());
    EXPECT_EQ(phone.P().Partner(), nullptr);
}

TEST(HostilePeerTest, MediaBeforeAcceptanceReachesNeitherDecoderNorPlayer) {
    LivePhone b("bravo", MediaOptions{160, 120, 10, true, true});
    ScriptedPeer peer(b.T().port);
    peer.Offer("mallory");
    peer.Send(MessageType::MediaParameters, Parameters(true, true, 160, 120));
    for (const auto& frame : EncodedFrames(160, 120, 2)) peer.Send(MessageType::VideoFrame, frame);
    peer.Send(MessageType::AudioBlock, std::vector<std::uint8_t>(65, 0x55));
    ASSERT_TRUE(WaitFor([&] { return b.P().Net().Counters().receivedAudio.load() == 73u; }));
    EXPECT_EQ(b.T().State(), CallState::Ringing);
    EXPECT_EQ(b.P().Partner(), nullptr);
    EXPECT_EQ(b.M().Counts().shown, 0u);
    EXPECT_EQ(b.Sound().outputOpens, 0);
    EXPECT_EQ(b.P().Net().Counters().framesReceived.load(), 0u);
    EXPECT_FALSE(b.M().VideoSending());
}

TEST(HostilePeerTest, OfferToACallerIsIgnoredAndTheCallCanStillBeAccepted) {
    LivePhone a("alpha", kNoMedia);
    test::RawListener callee;
    a.T().Dial(QStringLiteral("127.0.0.1:%1").arg(callee.port));
    ScriptedPeer peer;
    peer.fd = callee.Accept();
    ASSERT_GE(peer.fd, 0);
    ASSERT_TRUE(WaitFor([&] { return a.T().State() == CallState::AwaitingAnswer; }));
    peer.Offer("mallory");
    peer.Send(MessageType::CallAccept);
    ASSERT_TRUE(WaitFor([&] { return a.T().State() == CallState::Established; }));
    EXPECT_EQ(a.T().ring.starts, 0);
    EXPECT_TRUE(a.T().incoming.name.isEmpty());
    EXPECT_EQ(a.T().Status(), "Connection established");
}

TEST(HostilePeerTest, LengthsNoSenderProducesEndTheCall) {
    for (const Transport& t : kTransports) {
        for (const std::int32_t length : {-1, -65536, INT_MIN, kMaxPayloadLength + 1, INT_MAX}) {
            SCOPED_TRACE(std::string(t.name) + ", length " + std::to_string(length));
            LivePhone b("bravo", kSmallVideo, KeyFor(t));
            ScriptedPeer peer(b.T().port);
            Reach(peer, t);
            AcceptedCall(b, peer);
            ASSERT_TRUE(SendHeader(peer, wire::kVideoFrame, length));
            ExpectLost(b);
        }
    }
}

TEST(HostilePeerTest, PeerStallingInsideAVideoFrameCanBeHungUpOnOrLost) {
    const auto frames = EncodedFrames(160, 120, 1);
    for (const bool peerCloses : {false, true}) {
        SCOPED_TRACE(peerCloses);
        LivePhone b("bravo", kSmallVideo);
        ScriptedPeer peer(b.T().port);
        AcceptedCall(b, peer);
        peer.Send(MessageType::MediaParameters, Parameters(false, true, 160, 120));
        ASSERT_TRUE(WaitFor([&] { return b.P().Partner() != nullptr; }));
        // Half a frame, then silence: the phone goes on sending and drawing.
        const std::vector<std::uint8_t>& frame = frames[0];
        ASSERT_TRUE(
            SendHeader(peer.fd, wire::kVideoFrame, static_cast<std::int32_t>(frame.size())));
        ::send(peer.fd, frame.data(), frame.size() / 2, MSG_NOSIGNAL);
        const std::uint32_t encoded = b.M().Counts().encoded;
        ASSERT_TRUE(WaitFor([&] { return b.M().Counts().encoded > encoded + 2; }));
        EXPECT_EQ(b.P().Net().Counters().framesReceived.load(), 0u);
        if (peerCloses) {
            ::shutdown(peer.fd, SHUT_RDWR);
            ExpectLost(b);
        } else {
            b.P().OnCommand(command::Disconnect);
            EXPECT_EQ(b.T().State(), CallState::Idle);
            EXPECT_FALSE(b.M().VideoSending());
            EXPECT_TRUE(peer.ReadToEnd());
        }
    }
}

// The peer reads nothing while 640 x 480 video goes out at a fixed quality: the socket
// buffers fill and the video sender blocks in its write. Hanging up must still end the
// call at once.
TEST(HostilePeerTest, HangUpEndsTheCallWhileAPeerThatNeverReadsStallsTheVideo) {
    MediaOptions fixedQuality{640, 480, 20, true, true};
    fixedQuality.adaptiveRate = false;
    LivePhone b("bravo", fixedQuality);
    ScriptedPeer peer;
    peer.fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(peer.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(b.T().port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(peer.fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    AcceptedCall(b, peer);
    // Wait until the sender sits in a write that cannot go on, as the connection reports
    // it. Sound blocks from the main thread keep the buffers full meanwhile, so that they
    // fill within seconds even where encoding is slow.
    ASSERT_TRUE(WaitFor([&] { return b.P().Net().Counters().framesSent.load() > 0; }, 60000));
    const std::vector<std::uint8_t> block(65, 0xAA);
    ASSERT_TRUE(WaitFor(
        [&] {
            for (int i = 0; i < 1000; ++i) b.P().Net().SendAudioBlock(block.data(), block.size());
            return b.P().Net().VideoStalled();
        },
        90000));
    // The camera's next pictures find the sender busy.
    EXPECT_TRUE(WaitFor([&] { return b.M().Counts().pulsesLost > 0; }));
    // The hang-up returns only once the sender has ended, so it is over when it returns.
    b.P().OnCommand(command::Disconnect);
    EXPECT_EQ(b.T().State(), CallState::Idle);
    EXPECT_FALSE(b.M().VideoSending());
    EXPECT_FALSE(b.M().RecordingActive());
    EXPECT_TRUE(WaitFor([&] { return b.T().Listening(); }));
    EXPECT_TRUE(peer.ReadToEnd(nullptr, 30000));
}

TEST(HostilePeerTest, RandomBytesAfterAValidOfferLeaveAWorkingPhone) {
    for (const Transport& t : kTransports) {
        for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
            SCOPED_TRACE(std::string(t.name) + ", seed " + std::to_string(seed));
            LivePhone b("bravo", kSmallVideo, KeyFor(t));
            {
                ScriptedPeer peer(b.T().port);
                Reach(peer, t);
                peer.Offer("mallory");
                ASSERT_TRUE(WaitFor([&] { return b.T().State() == CallState::Ringing; }));
                if (seed % 2 == 0) b.T().C().OnAnswerYes();
                std::mt19937 random(seed);
                std::vector<std::uint8_t> junk(256 * 1024);
                for (auto& byte : junk) byte = static_cast<std::uint8_t>(random());
                // Every header here gets marker 2, so that lengths and types are garbage too.
                for (std::size_t i = 0; i < junk.size(); i += 8 * (1 + random() % 16)) junk[i] = 2;
                peer.SendBytes(junk);
                QCoreApplication::processEvents();
            }
            ASSERT_TRUE(
                WaitFor([&] { return b.T().State() == CallState::Idle && b.T().Listening(); }));
            // And the next caller gets through as usual.
            ScriptedPeer next(b.T().port);
            Reach(next, t);
            next.Offer("trent");
            ASSERT_TRUE(WaitFor([&] { return b.T().State() == CallState::Ringing; }));
            EXPECT_EQ(b.T().Status(), "Connection from trent");
        }
    }
}

TEST(HostilePeerTest, ThousandConnectionsOpenedAndDroppedLeaveNothingBehind) {
    LivePhone b("bravo", kNoMedia);
    const auto openAndDrop = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = test::ConnectLoopback(b.T().port);
            ASSERT_GE(fd, 0) << i;
            // The listener took it: the phone has stopped listening until the link ends.
            ASSERT_TRUE(WaitFor([&] { return !b.T().Listening(); })) << i;
            if (i % 2) {
                // Half of them dropped with a reset instead of a FIN.
                const linger hard{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            }
            ::close(fd);
            ASSERT_TRUE(WaitFor([&] {
                return b.T().State() == CallState::Idle && b.T().Listening();
            })) << i;
        }
    };
    // A few first, so that what Qt and the platform create once already exists.
    openAndDrop(5);
    const std::size_t descriptors = EntriesIn("/proc/self/fd");
    const std::size_t threads = EntriesIn("/proc/self/task");
    openAndDrop(1000);
    // The writers of the last connection or two may still be finishing (each holds its
    // socket, a wake pipe and its thread until the next call reaps it); a leak of one per
    // connection would leave a thousand.
    EXPECT_TRUE(WaitFor([&] {
        return EntriesIn("/proc/self/fd") <= descriptors + 6 &&
               EntriesIn("/proc/self/task") <= threads + 2;
    })) << EntriesIn("/proc/self/fd")
        << " descriptors (" << descriptors << " before), " << EntriesIn("/proc/self/task")
        << " threads (" << threads << " before)";
    EXPECT_EQ(b.T().Status(), "Accepted connection..");
}

TEST(HostilePeerTest, PartnerSizesNoViewCanTakeOpenNoView) {
    struct Size {
        std::int32_t w, h;
    };
    LivePhone b("bravo", kSmallVideo);
    ScriptedPeer peer(b.T().port);
    AcceptedCall(b, peer);
    const auto frames = EncodedFrames(160, 120, 1);
    for (const Size s : {Size{65535, 65535}, Size{-640, 480}, Size{0, 0}, Size{4100, 4},
                         Size{642, 480}, Size{INT_MAX, INT_MAX}}) {
        SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
        const std::uint32_t received = b.P().Net().Counters().framesReceived.load();
        peer.Send(MessageType::MediaParameters, Parameters(false, true, s.w, s.h));
        peer.Send(MessageType::VideoFrame, frames[0]);
        ASSERT_TRUE(
            WaitFor([&] { return b.P().Net().Counters().framesReceived.load() == received + 1; }));
        EXPECT_EQ(b.P().Partner(), nullptr);
    }
    // A valid announcement later in the call opens the view as usual.
    peer.Send(MessageType::MediaParameters, Parameters(false, true, 160, 120));
    ASSERT_TRUE(WaitFor([&] { return b.P().Partner() != nullptr; }));
    EXPECT_EQ(b.P().Partner()->PictureWidth(), 160);
    EXPECT_EQ(b.T().State(), CallState::Established);
}

TEST(HostilePeerTest, PicturesOfAnotherSizeThanAnnouncedStayInsideThePartnerBuffer) {
    LivePhone b("bravo", kSmallVideo);
    ScriptedPeer peer(b.T().port);
    AcceptedCall(b, peer);
    peer.Send(MessageType::MediaParameters, Parameters(false, true, 176, 144));
    ASSERT_TRUE(WaitFor([&] { return b.P().Partner() != nullptr; }));
    struct Case {
        int w, h;
        bool fits;
    };
    for (const Case c : {Case{320, 240, false}, Case{640, 480, false}, Case{160, 120, true},
                         Case{176, 144, true}, Case{1280, 720, false}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const std::uint32_t received = b.P().Net().Counters().framesReceived.load();
        const std::uint32_t shown = b.M().Counts().shown;
        for (const auto& frame : EncodedFrames(c.w, c.h, 3))
            peer.Send(MessageType::VideoFrame, frame);
        ASSERT_TRUE(
            WaitFor([&] { return b.P().Net().Counters().framesReceived.load() == received + 3; }));
        // A picture larger than the buffer is dropped, a smaller one is copied in.
        EXPECT_EQ(b.M().Counts().shown, shown + (c.fits ? 3u : 0u));
        EXPECT_EQ(b.P().Partner()->BufferSize(), 176u * 144u * 3u);
    }
    EXPECT_EQ(b.T().State(), CallState::Established);
}

}  // namespace
}  // namespace vorma
