// Calls over TLS between two managers, with phones of the plain protocol on either end,
// and with partners that go wrong during or after the handshake.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "net/ConnectionManager.h"
#include "net/PhoneIdentity.h"
#include "tests/net/NetTestFixture.h"
#include "tests/net/RecordingNetEvents.h"
#include "tests/net/ScriptedPeer.h"

namespace vorma::test {
namespace {

using namespace std::chrono_literals;

// The same seed gives the same bytes on each run, so a failure can be repeated.
std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// One phone: its manager, its sink and its identity.
struct SecurePhone {
    // plainAllowed bears on outgoing calls, where it lets the phone dial again without TLS. An
    // incoming plain call is taken even when it is false, as the plain protocol test below checks.
    explicit SecurePhone(const std::string& name, bool plainAllowed = true)
        : identity(PhoneIdentity::Ephemeral()), net(TestConfig(name)) {
        EXPECT_TRUE(net.NetInit(events));
        EXPECT_TRUE(net.SetTransportSecurity({identity, plainAllowed}));
    }

    // Takes exactly one notification and does not skip others, so a test has to consume them in
    // the order they are posted; a stray one fails here. After a timeout the empty notification
    // lets the caller carry on to its own checks.
    NetNotification Expect(NetEvent event, std::chrono::milliseconds wait = 20s) {
        auto n = events.Next(wait);
        if (!n) {
            ADD_FAILURE() << "no notification, expected " << NetEventName(event);
            return {};
        }
        EXPECT_EQ(n->event, event) << NetEventName(n->event) << " instead of "
                                   << NetEventName(event) << " (error " << n->error << ")";
        return std::move(*n);
    }
    std::unique_ptr<ReceivedMessage> ExpectMessage(MessageType type) {
        NetNotification n = Expect(NetEvent::NetMessage);
        // Eight zero bytes, the size of a header, stand in for the missing message so that callers
        // can use the pointer unchecked; the failure itself shows in the type check or in Expect.
        if (!n.message) return std::make_unique<ReceivedMessage>(std::vector<std::uint8_t>(8));
        EXPECT_EQ(n.message->Type(), static_cast<std::uint8_t>(type));
        return std::move(n.message);
    }
    // Listens, takes the next caller as the data connection and reads from it.
    void AcceptNext() {
        // StartListener must have been called before. A failed ASSERT leaves only this helper, and
        // the test itself goes on.
        const NetNotification accepted = Expect(NetEvent::NetAccepted);
        ASSERT_TRUE(net.SetDataSocket(accepted.socket));
        ASSERT_TRUE(net.StartReceiver());
    }
    void Dial(std::uint16_t port) { ASSERT_TRUE(net.StartConnect("127.0.0.1", port)); }
    // The counterpart of AcceptNext for an outgoing call. With an encrypted partner the handshake
    // is over by the time NetConnected is posted.
    void TakeConnection() {
        const NetNotification connected = Expect(NetEvent::NetConnected);
        ASSERT_TRUE(net.SetDataSocket(connected.socket));
        ASSERT_TRUE(net.StartReceiver());
    }

    // Members are destroyed in reverse order, so the manager goes first, while the sink it posts
    // to and its identity still exist.
    std::shared_ptr<const PhoneIdentity> identity;
    RecordingNetEvents events;
    ConnectionManager net;
};

// A call from `caller` to `callee` up to the accepted offer, both sides encrypted.
void EncryptedCall(SecurePhone& caller, SecurePhone& callee) {
    // Port 0 lets the system choose, and ListeningPort then tells the caller where to dial.
    ASSERT_TRUE(callee.net.StartListener(0));
    caller.Dial(callee.net.ListeningPort());
    // The callee's receiver answers the handshake.
    callee.AcceptNext();
    // Cannot come before AcceptNext: the caller has no connection to report until its handshake
    // has been answered.
    caller.TakeConnection();
    const PeerSecurity seen = caller.net.DataSecurity();
    EXPECT_TRUE(seen.encrypted);
    EXPECT_EQ(seen.fingerprint, callee.identity->GetFingerprint());
    ASSERT_TRUE(caller.net.SendCallOffer());
    callee.ExpectMessage(MessageType::CallOffer);
    // Asked only now because the callee's handshake runs in its receiver, which may still be busy
    // when StartReceiver returns. An offer that has arrived proves that it finished.
    const PeerSecurity heard = callee.net.DataSecurity();
    EXPECT_TRUE(heard.encrypted);
    EXPECT_EQ(heard.fingerprint, caller.identity->GetFingerprint());
    ASSERT_TRUE(callee.net.SendCallAccept());
    caller.ExpectMessage(MessageType::CallAccept);
}

void ExpectMediaBothWays(SecurePhone& a, SecurePhone& b) {
    a.net.SetEstablished(true);
    b.net.SetEstablished(true);
    // Frames larger than a TLS record and than the socket buffers, so that records are
    // split across reads and writes wait for room.
    for (unsigned i = 0; i < 4; ++i) {
        // The sizes are 307200, 311297, 315394 and 319491 bytes. A TLS record carries at most
        // 16384, so each frame takes 19 or 20 records, and the last one is partly filled to a
        // different point each time.
        const auto frame = RandomBytes(300 * 1024 + i * 4097, i);
        ASSERT_TRUE(a.net.SendVideoFrame(frame.data(), frame.size()));
        ASSERT_TRUE(b.net.SendVideoFrame(frame.data(), frame.size()));
        // Both frames were handed over before either is awaited, so the two directions are busy at
        // the same time.
        const auto atB = b.ExpectMessage(MessageType::VideoFrame);
        const auto atA = a.ExpectMessage(MessageType::VideoFrame);
        EXPECT_TRUE(
            std::equal(frame.begin(), frame.end(), atB->Payload().begin(), atB->Payload().end()));
        EXPECT_TRUE(
            std::equal(frame.begin(), frame.end(), atA->Payload().begin(), atA->Payload().end()));
    }
    const std::vector<std::uint8_t> block(65, 0x5a);
    ASSERT_TRUE(a.net.SendAudioBlock(block.data(), block.size()));
    EXPECT_EQ(b.ExpectMessage(MessageType::AudioBlock)->Length(), block.size());
}

TEST(SecureCallTest, TwoPhonesCallEachOtherEncryptedAndKnowEachOthersKey) {
    SecurePhone a("phone-a");
    SecurePhone b("phone-b");
    // The second round uses the same two managers with the roles swapped, so it also shows that a
    // finished call leaves nothing behind that hinders the next.
    for (const bool aCalls : {true, false}) {
        SCOPED_TRACE(aCalls ? "a calls b" : "b calls a");
        SecurePhone& caller = aCalls ? a : b;
        SecurePhone& callee = aCalls ? b : a;
        EncryptedCall(caller, callee);
        ExpectMediaBothWays(caller, callee);
        ASSERT_TRUE(caller.net.CloseDataSocket());
        // Error 0 marks an orderly end, as opposed to a broken connection.
        EXPECT_EQ(callee.Expect(NetEvent::NetLinkClosed).error, 0);
        callee.net.CloseDataSocket();
        caller.net.StopConnect();
        // The caller's own receiver reports the end too. Left in the queue, this notification
        // would be the first one Expect finds in the next round.
        caller.Expect(NetEvent::NetLinkClosed);
        a.net.SetEstablished(false);
        b.net.SetEstablished(false);
    }
}

TEST(SecureCallTest, APhoneOfThePlainProtocolCallsAndIsCalledWhenPlainCallsAreAllowed) {
    // The plain caller: nothing is decided by the network layer, the partner is only
    // reported as not encrypted.
    {
        SecurePhone phone("phone", /*plainAllowed=*/false);
        ASSERT_TRUE(phone.net.StartListener(0));
        ScriptedPeer peer = ScriptedPeer::Connect(phone.net.ListeningPort());
        ASSERT_TRUE(peer.Connected());
        // Sent before the phone has taken the connection; the bytes wait in the socket until its
        // receiver starts.
        ASSERT_TRUE(peer.SendMessage(MessageType::CallOffer, EncodeCallOfferName("old")));
        phone.AcceptNext();
        const auto offer = phone.ExpectMessage(MessageType::CallOffer);
        EXPECT_EQ(DecodeCallOfferName(offer->Payload()), "old");
        EXPECT_FALSE(phone.net.DataSecurity().encrypted);
        ASSERT_TRUE(phone.net.SendCallReject());
        const auto reply = peer.ReadMessage();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->header.type, static_cast<std::uint8_t>(MessageType::CallReject));
    }
    // The plain callee ends a connection that starts with anything but its marker.
    struct Case {
        const char* name;
        bool plainAllowed;
        bool reset;
    };
    // Both ways of hanging up are tried with each setting. They must lead to the same result, as a
    // plain phone may end the connection either way.
    for (const Case& c :
         {Case{"closes, allowed", true, false}, Case{"resets, allowed", true, true},
          Case{"closes, not allowed", false, false}, Case{"resets, not allowed", false, true}}) {
        SCOPED_TRACE(c.name);
        SecurePhone phone("phone", c.plainAllowed);
        RawListener old;
        phone.Dial(old.Port());
        ScriptedPeer first = old.Accept();
        ASSERT_TRUE(first.Connected());
        // Five bytes are a whole TLS record header. Having read them, the test knows that the
        // phone did try TLS before the connection ends.
        const auto hello = first.Read(5, 5s);
        ASSERT_TRUE(hello);
        EXPECT_EQ((*hello)[0], kTlsHandshakeRecord);
        c.reset ? first.Reset() : first.Close();
        // Without permission the call fails with its own error code, and the listener must see no
        // second connection, which would be the plain retry.
        if (!c.plainAllowed) {
            EXPECT_EQ(phone.Expect(NetEvent::NetConnectFailed).error, kErrorPartnerNotEncrypted);
            EXPECT_FALSE(old.Accept(300ms).Connected());
            continue;
        }
        // The retry reaches the same listener as a new connection. NetConnected is posted for this
        // one alone, so the failed first try stays invisible to the phone's user.
        ScriptedPeer second = old.Accept();
        ASSERT_TRUE(second.Connected());
        phone.TakeConnection();
        EXPECT_FALSE(phone.net.DataSecurity().encrypted);
        ASSERT_TRUE(phone.net.SendCallOffer());
        // The peer has no TLS channel, so an offer it can decode was sent in the clear.
        const auto offer = second.ReadMessage();
        ASSERT_TRUE(offer);
        EXPECT_EQ(offer->header.type, static_cast<std::uint8_t>(MessageType::CallOffer));
        ASSERT_TRUE(second.SendMessage(MessageType::CallAccept));
        phone.ExpectMessage(MessageType::CallAccept);
    }
}

// One opening that the partner sends in place of a proper handshake. Unless thenSilence is set,
// the test ends its sending side after the bytes.
struct HostileStart {
    std::string name;
    std::vector<std::uint8_t> bytes;
    bool thenSilence = false;  // the partner keeps the connection open and says no more
};

// The ClientHello of a real phone cut at its middle, and other starts that only look
// like TLS.
std::vector<HostileStart> HostileHandshakes() {
    std::vector<HostileStart> cases;
    auto garbage = RandomBytes(300, 7);
    // The first byte of a TLS handshake record, so that the phone takes the rest for TLS and not
    // for the plain protocol.
    garbage[0] = kTlsHandshakeRecord;
    cases.push_back({"garbage after 0x16", garbage});
    auto hello = CaptureClientHello();
    // Makes sure that the half kept below is still longer than the five-byte record header. That
    // header goes on announcing the full length, so the phone is left expecting the rest.
    EXPECT_GT(hello.size(), 100u);
    hello.resize(hello.size() / 2);
    cases.push_back({"ClientHello cut short", hello});
    cases.push_back({"ClientHello cut short, then silence", hello, true});
    // Handshake records that announce a 16 MiB ClientHello and keep coming.
    std::vector<std::uint8_t> huge;
    for (int record = 0; record < 40; ++record) {
        // A handshake record of 0x4000 = 16384 bytes, the most that one may carry. Forty of them
        // come to 655360 bytes of body, far short of what the message announces.
        const std::uint8_t header[] = {0x16, 0x03, 0x01, 0x40, 0x00};
        huge.insert(huge.end(), std::begin(header), std::end(header));
        std::vector<std::uint8_t> body(0x4000, 0x41);
        // Only the first record holds the message header: type 1 for ClientHello, then a
        // three-byte length, here 0xffffff = 16777215. The later records merely continue the
        // message.
        if (record == 0) {
            body[0] = 0x01;
            body[1] = body[2] = body[3] = 0xff;
        }
        huge.insert(huge.end(), body.begin(), body.end());
    }
    cases.push_back({"huge handshake", huge});
    // Valid records, each a ClientHello fragment of a message larger than the bound.
    std::vector<std::uint8_t> long_hello;
    for (int record = 0; record < 8; ++record) {
        const std::uint8_t header[] = {0x16, 0x03, 0x01, 0x40, 0x00};
        long_hello.insert(long_hello.end(), std::begin(header), std::end(header));
        std::vector<std::uint8_t> body(0x4000, 0);
        // The length bytes 01 00 00 announce 65536 bytes, so with its four-byte header the message
        // spills into a fifth record and the eight sent are more than enough. Bytes 4 and 5 are
        // the version field, 0x0303.
        if (record == 0) {
            body[0] = 0x01;
            body[1] = 0x01;  // 65 KiB, within what OpenSSL itself would buffer
            body[4] = 0x03;
            body[5] = 0x03;
        }
        long_hello.insert(long_hello.end(), body.begin(), body.end());
    }
    cases.push_back({"ClientHello above the size bound", long_hello});
    return cases;
}

TEST(SecureCallTest, MalformedHandshakesEndThatConnectionOnlyAndThePhoneListensAgain) {
    SecurePhone phone("phone");
    SecurePhone friendly("friend");
    for (const HostileStart& c : HostileHandshakes()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(phone.net.StartListener(0));
        ScriptedPeer peer = ScriptedPeer::Connect(phone.net.ListeningPort());
        ASSERT_TRUE(peer.Connected());
        phone.AcceptNext();
        // The result is ignored because the phone may hang up while the larger cases are still
        // being sent.
        peer.Send(c.bytes);
        // The handshake time bounds a partner that stops halfway.
        if (!c.thenSilence) ::shutdown(peer.Fd(), SHUT_WR);
        // In the silent case nothing but the phone's own time limit ends the handshake, and that
        // has to happen within the 20 seconds Expect waits.
        const NetNotification closed = phone.Expect(NetEvent::NetLinkClosed);
        EXPECT_NE(closed.error, 0);
        EXPECT_FALSE(phone.net.DataSecurity().encrypted);
        phone.net.CloseDataSocket();
        EXPECT_TRUE(peer.WaitForEnd(5s));
    }
    // The same phone then takes an ordinary call, so none of the failed handshakes has disabled
    // it.
    EncryptedCall(friendly, phone);
}

TEST(SecureCallTest, AfterTheHandshakeHostileMessagesEndTheCallAndNothingElse) {
    SecurePhone phone("phone");
    const auto caller = PhoneIdentity::Ephemeral();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> negative(8), huge(8);
    // One length just below the valid range and one just above it, 0 and kMaxPayloadLength being
    // the ends.
    EncodeHeader(MessageHeader{2, 0x24, 0, -1}, negative.data());
    EncodeHeader(MessageHeader{2, 0x24, 0, kMaxPayloadLength + 1}, huge.data());
    // The seed is fixed, so the phone meets the same sequence of headers on each run. The
    // oversized header at the end follows whatever the random part was taken for.
    auto random = RandomBytes(64 * 1024, 3);
    random.insert(random.end(), huge.begin(), huge.end());
    const Case cases[] = {{"negative length", negative},
                          {"length above the bound", huge},
                          {"random bytes, then a length above the bound", random}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(phone.net.StartListener(0));
        ScriptedPeer peer = ScriptedPeer::Connect(phone.net.ListeningPort());
        ASSERT_TRUE(peer.Connected());
        phone.AcceptNext();
        // Has to follow AcceptNext: StartTls blocks until the handshake is done, and the phone's
        // receiver is what answers it.
        ASSERT_TRUE(peer.StartTls(caller));
        EXPECT_EQ(peer.Tls()->PeerFingerprint(), phone.identity->GetFingerprint());
        ASSERT_TRUE(peer.SendMessage(MessageType::CallOffer, EncodeCallOfferName("x")));
        phone.ExpectMessage(MessageType::CallOffer);
        EXPECT_EQ(phone.net.DataSecurity().fingerprint, caller->GetFingerprint());
        peer.Send(c.bytes);
        // EBADMSG tells a refused message from an orderly end, which reports 0. The offer before
        // it got through, so the handshake is not what failed.
        EXPECT_EQ(phone.Expect(NetEvent::NetLinkClosed).error, EBADMSG);
        phone.net.CloseDataSocket();
    }
    SecurePhone friendly("friend");
    EncryptedCall(friendly, phone);
}

TEST(SecureCallTest, ACalleeThatAnswersWithGarbageFailsTheCallWithoutAPlainRetry) {
    SecurePhone phone("phone");
    RawListener hostile;
    phone.Dial(hostile.Port());
    ScriptedPeer peer = hostile.Accept();
    ASSERT_TRUE(peer.Read(5, 5s));
    auto garbage = RandomBytes(200, 11);
    garbage[0] = kTlsHandshakeRecord;
    peer.Send(garbage);
    // This phone does allow plain calls. An answer, even a senseless one, is not how a plain phone
    // behaves, so it must not lead to a retry as a hang-up would.
    EXPECT_EQ(phone.Expect(NetEvent::NetConnectFailed).error, kErrorHandshakeFailed);
    EXPECT_FALSE(hostile.Accept(300ms).Connected());
}

TEST(SecureCallTest, StoppingDuringAHandshakeTakesEffectAtOnceAndPostsNothing) {
    SecurePhone phone("phone");
    RawListener silent;
    phone.Dial(silent.Port());
    ScriptedPeer callee = silent.Accept();
    // Once the start of the hello is here, the phone is inside the handshake and waiting for an
    // answer that does not come.
    ASSERT_TRUE(callee.Read(5, 5s));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(phone.net.StopConnect());
    // A caller whose first bytes stop halfway through its hello.
    ASSERT_TRUE(phone.net.StartListener(0));
    ScriptedPeer caller = ScriptedPeer::Connect(phone.net.ListeningPort());
    phone.AcceptNext();
    auto hello = CaptureClientHello();
    // The five-byte record header and 15 bytes of the body it announces.
    hello.resize(20);
    caller.Send(hello);
    // Gives the receiver time to read those bytes and settle into waiting for more, so that
    // StopReceiver interrupts a handshake under way.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(phone.net.StopReceiver());
    // Covers both stops together, along with the capture and the pause between them. A stop that
    // sat out a long handshake limit would exceed it.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    // AcceptNext took the only notification due, so one posted by either stop would still be
    // queued and be noticed here.
    EXPECT_TRUE(phone.events.QuietFor());
}

// Reads a file written by a child process; empty when there is none.
std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int Shell(const std::string& command) {
    return std::system(command.c_str());
}

TEST(SecureCallTest, AnIndependentTlsClientCompletesTheHandshakeAndSeesThePhonesKey) {
    if (Shell("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl tool";
    const auto folder =
        std::filesystem::temp_directory_path() / ("vorma-sclient-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string dir = folder.string();
    auto identity = PhoneIdentity::LoadOrCreate(folder / "data");
    ASSERT_TRUE(identity);
    RecordingNetEvents events;
    ConnectionManager net(TestConfig("phone"));
    ASSERT_TRUE(net.NetInit(events));
    ASSERT_TRUE(net.SetTransportSecurity({identity, false}));
    ASSERT_TRUE(net.StartListener(0));
    // A throwaway self-signed certificate, so that the client too has a key for the phone to
    // report.
    ASSERT_EQ(Shell("openssl req -x509 -newkey ed25519 -nodes -days 1 -subj /CN=client -keyout " +
                    dir + "/client.key -out " + dir + "/client.pem 2>/dev/null"),
              0);
    // Runs on its own thread because s_client blocks until the phone answers, which takes the
    // steps below. With its input at /dev/null it hangs up after the handshake, and that gives the
    // orderly end expected further down.
    std::thread client([&] {
        Shell("openssl s_client -connect 127.0.0.1:" + std::to_string(net.ListeningPort()) +
              " -tls1_3 -alpn vormaphone -cert " + dir + "/client.pem -key " + dir +
              "/client.key -showcerts </dev/null >" + dir + "/out.txt 2>&1");
    });
    auto accepted = events.Next();
    ASSERT_TRUE(accepted);
    ASSERT_TRUE(net.SetDataSocket(accepted->socket));
    ASSERT_TRUE(net.StartReceiver());
    // The output file is complete only when the tool has exited.
    client.join();
    const auto closed = events.Next();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->event, NetEvent::NetLinkClosed);
    EXPECT_EQ(closed->error, 0) << "the handshake failed";
    const std::string out = ReadText(folder / "out.txt");
    EXPECT_NE(out.find("ALPN protocol: vormaphone"), std::string::npos) << out;
    EXPECT_NE(out.find("TLSv1.3"), std::string::npos) << out;
    // The server's certificate as the client saw it, reduced to its key's fingerprint.
    const std::string fingerprintOf =
        " | openssl x509 -pubkey -noout | openssl pkey -pubin "
        "-outform DER | openssl dgst -sha256 -r | cut -c1-64 > ";
    // Cuts the certificate out of the output, extracts its public key as DER and hashes that with
    // SHA-256. The first 64 characters are the 32 bytes in hex, and cut ends them with the line
    // break added in the comparison.
    Shell("sed -n '/BEGIN CERT/,/END CERT/p' " + dir + "/out.txt" + fingerprintOf + dir +
          "/server.txt");
    EXPECT_EQ(ReadText(folder / "server.txt"), FingerprintHex(identity->GetFingerprint()) + "\n");
    // The same steps on the client's own certificate, compared with the fingerprint the phone
    // noted for its partner. It is read before NetShutdown, though the link has already ended.
    Shell("cat " + dir + "/client.pem" + fingerprintOf + dir + "/client.txt");
    EXPECT_EQ(ReadText(folder / "client.txt"),
              FingerprintHex(net.DataSecurity().fingerprint) + "\n");
    net.NetShutdown();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vorma::test
