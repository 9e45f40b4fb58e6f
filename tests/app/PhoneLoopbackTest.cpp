// Two phones in one process calling each other over real loopback sockets, and phones
// facing scripted peers: every way a call starts and ends, as both users see it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <thread>

#include "app/IncomingCallDialog.h"
#include "tests/app/PhoneRig.h"

namespace vorma {
namespace {

using test::RawListener;
using test::ScriptedPeer;
using test::TestPhone;
using test::WaitFor;

// Brings `caller` and `callee` to a ringing callee.
void Ring(TestPhone& caller, TestPhone& callee) {
    // The fake chooser hands the phone the callee's loopback address, so this runs the same
    // Connect command a user's click would, without a dialog.
    caller.Call(callee);
    // Both phones live in this thread, so WaitFor must run the event loop for either to move. A
    // failed ASSERT leaves just this helper, and the calling test runs on.
    ASSERT_TRUE(WaitFor([&] { return callee.State() == CallState::Ringing; }));
    ASSERT_TRUE(WaitFor([&] { return caller.State() == CallState::AwaitingAnswer; }));
    EXPECT_EQ(caller.Status(), "Wait for response..");
}

// Extends Ring with the callee's yes. The wait is for the caller, which learns of the answer over
// the socket; the callee has changed state by then and is checked without a wait of its own.
void Establish(TestPhone& caller, TestPhone& callee) {
    Ring(caller, callee);
    callee.C().OnAnswerYes();
    ASSERT_TRUE(WaitFor([&] { return caller.State() == CallState::Established; }));
    ASSERT_EQ(callee.State(), CallState::Established);
}

TEST(TwoPhonesTest, CallIsOfferedRungAndAccepted) {
    TestPhone a("alpha"), b("bravo");
    ASSERT_TRUE(a.Listening());
    ASSERT_TRUE(b.Listening());
    Ring(a, b);
    EXPECT_EQ(b.Status(), "Connection from alpha");
    EXPECT_TRUE(b.ring.ringing);
    EXPECT_EQ(b.incoming.name, "alpha");
    // Listening() compares the listening port with the phone's own, so these two lines show that
    // both ends give up their listener for the length of a call, caller included.
    EXPECT_FALSE(a.Listening());
    EXPECT_FALSE(b.Listening());
    EXPECT_EQ(a.phone->Window().ConnectButtonMode(), ConnectMode::Stop);

    b.C().OnAnswerYes();
    ASSERT_TRUE(WaitFor([&] { return a.State() == CallState::Established; }));
    EXPECT_EQ(a.Status(), "Connection established");
    EXPECT_FALSE(b.ring.ringing);
    for (TestPhone* p : {&a, &b}) {
        EXPECT_EQ(p->phone->Window().ConnectButtonMode(), ConnectMode::Disconnect);
        EXPECT_EQ(p->phone->Status().Icon(), TrayIcon::Connected);
        // The whole log is compared, so a second start of the media would fail here as surely as a
        // missing one.
        EXPECT_EQ(p->media.log, (std::vector<std::string>{"StartMedia"}));
        EXPECT_TRUE(p->phone->Net().IsEstablished());
    }
    // Each side's MediaParameters reached the other's media.
    ASSERT_TRUE(
        WaitFor([&] { return a.media.messages.size() == 1 && b.media.messages.size() == 1; }));
    EXPECT_EQ(a.media.messages[0], wire::kMediaParameters);
}

// A caller reaches the port the moment a hung-up phone listens again, before the phone has
// heard the end of its own receiver: that end listens once more, and the waiting caller
// must still get through (or at worst be turned away) with the phone listening after.
TEST(TwoPhonesTest, CallerArrivingBeforeTheOldReceiversEndStillGetsThrough) {
    TestPhone a("alpha"), b("bravo");
    Establish(a, b);
    // From here until the offer is sent nothing may run the event loop, or the old receiver's end
    // would be handled early and the order under test would be lost.
    a.phone->OnCommand(command::Disconnect);
    ASSERT_TRUE(a.Listening());
    // The old receiver sees its connection shut at once and queues its end; nothing is
    // handled while this thread does not run the event loop.
    const QDeadlineTimer queued(10000);
    // Sleeping instead of WaitFor is deliberate: WaitFor processes events and would consume the
    // very NetLinkClosed this loop wants to see waiting in the queue.
    while (a.phone->Events().Waiting(NetEvent::NetLinkClosed) == 0 && !queued.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(a.phone->Events().Waiting(NetEvent::NetLinkClosed), 0u)
        << "the old receiver never posted its end";
    // The port is already open again, so this connection goes in while the old receiver's end
    // still waits in the queue.
    ScriptedPeer caller(a.port);
    ASSERT_GE(caller.fd, 0);
    const QDeadlineTimer deadline(10000);
    // The listening port drops to 0 once the caller has been taken. That happens while this thread
    // sleeps, so again no event is handled.
    while (a.phone->Net().ListeningPort() != 0 && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(a.phone->Net().ListeningPort(), 0) << "the listener never took the caller";

    caller.Offer("charlie");
    // The first run of the event loop since the hang-up: the stale end and the new caller's
    // arrival are both dealt with here, and the stale end must not drop the new call.
    ASSERT_TRUE(WaitFor([&] { return a.State() == CallState::Ringing; }))
        << "state " << static_cast<int>(a.State()) << ", listening " << a.Listening() << ", "
        << a.Status().toStdString();
    EXPECT_EQ(a.Status(), "Connection from charlie");
    a.C().OnAnswerNo();
    // ReadToEnd processes events between polls, so the phone can finish sending its rejection and
    // close while this thread reads.
    EXPECT_TRUE(caller.ReadToEnd());
    EXPECT_TRUE(WaitFor([&] { return a.State() == CallState::Idle && a.Listening(); }));
}

TEST(TwoPhonesTest, HangingUpShowsConnectionLostOnTheOtherSideOnly) {
    // The call has two kinds of end, the one that dialled and the one that answered; each takes a
    // turn at hanging up, with fresh phones.
    for (bool callerHangsUp : {true, false}) {
        TestPhone a("alpha"), b("bravo");
        Establish(a, b);
        TestPhone& leaving = callerHangsUp ? a : b;
        TestPhone& staying = callerHangsUp ? b : a;
        // A marker text that the phone itself would not write: any later status message on the
        // leaving side replaces it and is caught by the check further down.
        leaving.phone->Status().SetStatus("before");
        leaving.phone->OnCommand(command::Disconnect);
        // Checked without a wait: the side that hangs up is idle as soon as the command returns,
        // before it hears from its receiver.
        EXPECT_EQ(leaving.State(), CallState::Idle);
        ASSERT_TRUE(WaitFor([&] { return staying.State() == CallState::Idle; })) << callerHangsUp;
        EXPECT_EQ(staying.Status(), "Connection lost");
        EXPECT_TRUE(WaitFor([&] { return a.Listening() && b.Listening(); }));
        // The leaving side's own receiver end comes and goes without a word.
        EXPECT_FALSE(WaitFor([&] { return leaving.Status() != "before"; }, 300));
        for (TestPhone* p : {&a, &b}) {
            EXPECT_EQ(p->phone->Window().ConnectButtonMode(), ConnectMode::Connect);
            EXPECT_EQ(p->phone->Status().Icon(), TrayIcon::Idle);
            EXPECT_FALSE(p->phone->Net().IsEstablished());
        }
    }
}

TEST(TwoPhonesTest, AnswerNoRejectsAndBothListenAgain) {
    TestPhone a("alpha"), b("bravo");
    Ring(a, b);
    b.C().OnAnswerNo();
    ASSERT_TRUE(WaitFor([&] { return a.State() == CallState::Idle; }));
    EXPECT_EQ(a.Status(), "Connection rejected");
    EXPECT_EQ(b.Status(), "Connection rejected");
    // Waiting for both listeners first means the quiet period that follows starts after the call
    // has been fully cleared away.
    ASSERT_TRUE(WaitFor([&] { return a.Listening() && b.Listening(); }));
    // Nothing more arrives later: no "No response", no missed call.
    EXPECT_FALSE(WaitFor([&] { return a.Status() != "Connection rejected"; }, 300));
    // A call the user turned down was seen, so it must not count as missed; compare the stopped
    // call in the next test.
    EXPECT_EQ(b.C().MissedCalls(), 0u);
    // And they can call again, the other way round.
    Establish(b, a);
}

TEST(TwoPhonesTest, StopWhileTheCalleeRingsCountsMissedCalls) {
    TestPhone a("alpha"), b("bravo");
    // The same pair is used twice because the count must build up: the first round shows "Missing
    // calls: 1", the second "Missing calls: 2".
    for (unsigned n = 1; n <= 2; ++n) {
        Ring(a, b);
        a.phone->OnCommand(command::StopConnection);
        EXPECT_EQ(a.Status(), "Connection stopped");
        ASSERT_TRUE(WaitFor([&] { return b.State() == CallState::Idle; }));
        EXPECT_EQ(b.Status(), QStringLiteral("Missing calls: %1").arg(n));
        // The caller giving up must silence the ring and take down the question on the callee's
        // side, with no answer from its user.
        EXPECT_FALSE(b.ring.ringing);
        EXPECT_FALSE(b.incoming.open);
        ASSERT_TRUE(WaitFor([&] { return a.Listening() && b.Listening(); }));
        // The caller's own receiver end says nothing more.
        EXPECT_FALSE(WaitFor([&] { return a.Status() != "Connection stopped"; }, 200));
    }
}

TEST(TwoPhonesTest, AThirdProgramIsRefusedDuringACall) {
    TestPhone a("alpha"), b("bravo");
    Establish(a, b);
    // A phone in a call has closed its listener, so the system itself refuses the connection and
    // the phone has nothing to handle.
    EXPECT_EQ(test::ConnectLoopback(b.port), -1);
    EXPECT_EQ(test::ConnectLoopback(a.port), -1);
    TestPhone c("charlie");
    // The same refusal seen from a real phone: charlie gets a warning box, and bravo's call goes
    // on undisturbed.
    c.Call(b);
    ASSERT_TRUE(WaitFor([&] { return c.State() == CallState::Idle; }));
    ASSERT_EQ(c.boxes.shown.size(), 1u);
    EXPECT_EQ(c.boxes.shown[0].second,
              "Connect to remote client failed,\npossible address is incorrect");
    EXPECT_EQ(b.State(), CallState::Established);
}

TEST(TwoPhonesTest, RefusedConnectionWarnsAndListensAgain) {
    TestPhone a("alpha");
    // FreePort binds a port and releases it again, so nobody listens there and the connection is
    // refused.
    a.Dial(QStringLiteral("127.0.0.1:%1").arg(test::FreePort()));
    // Dialling is visible right after the command because the outcome is handled later, when
    // WaitFor runs the event loop.
    EXPECT_EQ(a.State(), CallState::Dialling);
    ASSERT_TRUE(WaitFor([&] { return a.State() == CallState::Idle; }));
    ASSERT_EQ(a.boxes.shown.size(), 1u);
    EXPECT_EQ(a.boxes.shown[0].first, BoxIcon::Warning);
    // The failure is told in the warning box, so no status text may stay behind from the attempt.
    EXPECT_FALSE(a.phone->Status().StatusShown());
    EXPECT_TRUE(a.Listening());
    EXPECT_TRUE(a.phone->Window().OptionsButtonEnabled());
}

TEST(TwoPhonesTest, CallsOverIPv6BothWays) {
    if (!test::HasIPv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback address";
    TestPhone a("alpha"), b("bravo");
    // Both directions use the same two phones, so each round must leave them idle, listening and
    // with empty media records.
    for (bool aCalls : {true, false}) {
        TestPhone& caller = aCalls ? a : b;
        TestPhone& callee = aCalls ? b : a;
        // The brackets keep the colons of the IPv6 address apart from the one before the port.
        caller.Dial(QStringLiteral("[::1]:%1").arg(callee.port));
        ASSERT_TRUE(WaitFor([&] { return callee.State() == CallState::Ringing; })) << aCalls;
        EXPECT_EQ(callee.incoming.name, QString::fromStdString(aCalls ? "alpha" : "bravo"));
        callee.C().OnAnswerYes();
        ASSERT_TRUE(WaitFor([&] { return caller.State() == CallState::Established; }));
        ASSERT_TRUE(WaitFor([&] { return caller.media.messages.size() == 1; }));
        EXPECT_EQ(caller.media.messages[0], wire::kMediaParameters);
        caller.phone->OnCommand(command::Disconnect);
        ASSERT_TRUE(WaitFor([&] { return callee.State() == CallState::Idle; }));
        EXPECT_EQ(callee.Status(), "Connection lost");
        ASSERT_TRUE(WaitFor([&] { return a.Listening() && b.Listening(); }));
        // Without this the second round would start with messages from the first, and its wait for
        // exactly one message could not be met.
        a.media.messages.clear();
        b.media.messages.clear();
    }
}

TEST(TwoPhonesTest, AnUnknownNameIsNamedInTheWarning) {
    TestPhone a("alpha");
    // The .invalid top-level domain is reserved and never resolves, so the lookup fails on any
    // properly set up resolver.
    a.Dial(QStringLiteral("no-such-host.invalid:5000"));
    // A resolver may try several servers before it gives up, hence two minutes instead of the
    // usual ten seconds.
    ASSERT_TRUE(WaitFor([&] { return a.State() == CallState::Idle; }, 120000));
    ASSERT_EQ(a.boxes.shown.size(), 1u);
    EXPECT_EQ(a.boxes.shown[0].second,
              "Connect to remote client failed,\nno computer is known by the name "
              "\"no-such-host.invalid\"");
    EXPECT_TRUE(a.Listening());
}

TEST(TwoPhonesTest, LongCallerNameCutsTheToolTip) {
    // The fixed text before the name is 34 characters (16 for the title, 2 for the line break, 16
    // for "Connection from "), so the full tip would be 94. The cut keeps 61, which leaves 27 of
    // the 60 letters, and adds two dots: 63 in all.
    const std::string name(60, 'n');
    TestPhone a(name), b("bravo");
    Ring(a, b);
    const QString full =
        QStringLiteral("Vorma VideoPhone\r\nConnection from ") + QString::fromStdString(name);
    EXPECT_EQ(b.phone->Status().ToolTip(), full.left(61) + "..");
    EXPECT_EQ(b.tray.toolTip, full.left(61) + "..");
}

TEST(ScriptedPeerTest, AddressWithoutColonIsCalledOnPort4500) {
    // Whatever "NetworkPort" says, here a port of its own.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(4500);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port is fixed by what is tested, so another program may hold it; that says nothing about
    // the phone, and the test is skipped.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(listener, 1) != 0) {
        ::close(listener);
        GTEST_SKIP() << "port 4500 is taken on this machine";
    }
    TestPhone a("alpha");
    // If the phone's own port were 4500 too, the test could not tell the fixed default from the
    // "NetworkPort" setting.
    ASSERT_NE(a.port, 4500);
    a.Dial(QStringLiteral("127.0.0.1"));
    pollfd p{listener, POLLIN, 0};
    // A zero time-out poll inside WaitFor keeps the phone's event loop running. Once it reports a
    // connection, the accept below returns without blocking.
    ASSERT_TRUE(WaitFor([&] { return ::poll(&p, 1, 0) == 1; }));
    ScriptedPeer callee;
    callee.fd = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    ASSERT_TRUE(WaitFor([&] { return a.State() == CallState::AwaitingAnswer; }));
    // The peer's socket stays open until the test ends, so it is the message alone that brings the
    // phone back to idle.
    callee.Send(MessageType::CallReject);
    ASSERT_TRUE(WaitFor([&] { return a.State() == CallState::Idle; }));
    EXPECT_EQ(a.Status(), "Connection rejected");
}

TEST(ScriptedPeerTest, CalleeThatHangsUpUnansweredGivesNoResponse) {
    TestPhone a("alpha");
    RawListener callee;
    a.Dial(QStringLiteral("127.0.0.1:%1").arg(callee.port));
    ScriptedPeer peer;
    peer.fd = callee.Accept();
    ASSERT_GE(peer.fd, 0);
    // The hang-up must come after this state is reached, so that it ends a call waiting for its
    // answer.
    ASSERT_TRUE(WaitFor([&] { return a.State() == CallState::AwaitingAnswer; }));
    ::shutdown(peer.fd, SHUT_RDWR);
    ASSERT_TRUE(WaitFor([&] { return a.State() == CallState::Idle; }));
    // The peer closed without sending a message, which the caller must see as different from
    // "Connection rejected".
    EXPECT_EQ(a.Status(), "No response");
    EXPECT_TRUE(a.Listening());
    EXPECT_EQ(a.phone->Window().ConnectButtonMode(), ConnectMode::Connect);
}

TEST(ScriptedPeerTest, SilentConnectionAfterAFailedAttemptEndsWithoutNoResponse) {
    TestPhone a("alpha");
    // A failed outgoing call comes first on purpose: nothing of it may linger and make the next,
    // incoming connection end like an unanswered call of the phone's own.
    a.Dial(QStringLiteral("127.0.0.1:%1").arg(test::FreePort()));
    ASSERT_TRUE(WaitFor([&] { return !a.boxes.shown.empty(); }));
    ASSERT_EQ(a.State(), CallState::Idle);
    {
        // The inner block ends the connection: the peer's destructor closes the socket without an
        // offer ever being sent.
        ScriptedPeer silent(a.port);
        ASSERT_GE(silent.fd, 0);
        ASSERT_TRUE(WaitFor([&] { return a.State() == CallState::Accepted; }));
    }
    ASSERT_TRUE(WaitFor([&] { return a.State() == CallState::Idle && a.Listening(); }));
    // The text from the moment of acceptance is still there, so the end of a connection that made
    // no offer wrote neither "No response" nor a missed call.
    EXPECT_EQ(a.Status(), "Accepted connection..");
}

TEST(ScriptedPeerTest, MediaBeforeAcceptanceIsCountedButNotActedOn) {
    TestPhone b("bravo");
    ScriptedPeer peer(b.port);
    ASSERT_GE(peer.fd, 0);
    peer.Offer("mallory");
    const auto params = EncodeMediaParameters(MediaParameters{true, true, 640, 480, 24});
    peer.Send(MessageType::MediaParameters,
              std::vector<std::uint8_t>(params.begin(), params.end()));
    peer.Send(MessageType::AudioBlock, std::vector<std::uint8_t>(65, 0x55));
    // A second offer while ringing must change nothing: the first name stays in the status and the
    // ring has started once.
    peer.Offer("mallory again");
    // Accepting is the callee's right; sent by the caller, this message must not establish the
    // call.
    peer.Send(MessageType::CallAccept);
    // One audio block is 8 bytes of header and 65 of payload, so 73 shows that the header is
    // counted too.
    ASSERT_TRUE(WaitFor([&] { return b.phone->Net().Counters().receivedAudio.load() == 73u; }));
    EXPECT_EQ(b.State(), CallState::Ringing);
    EXPECT_EQ(b.Status(), "Connection from mallory");
    EXPECT_EQ(b.ring.starts, 1);
    EXPECT_TRUE(b.media.messages.empty());
    EXPECT_TRUE(b.media.log.empty());
    // Offer 8 + 256, parameters 8 + 20, audio 8 + 65 and the second offer 8 + 256 add up to 629.
    // Both offers weigh the same although the names differ in length, and the sum has no term for
    // the CallAccept.
    EXPECT_EQ(b.phone->Net().Counters().receivedTotal.load(), 264u + 28u + 73u + 264u);

    b.C().OnAnswerYes();
    peer.Send(MessageType::AudioBlock, std::vector<std::uint8_t>(65, 0x55));
    // Exactly one message, and it is audio: what came before the answer was dropped, not kept and
    // delivered late.
    ASSERT_TRUE(WaitFor([&] { return b.media.messages.size() == 1; }));
    EXPECT_EQ(b.media.messages[0], wire::kAudioBlock);
}

TEST(ScriptedPeerTest, PeerThatNeverReadsCannotFreezeTheWindow) {
    TestPhone b("bravo");
    ScriptedPeer peer(b.port);
    ASSERT_GE(peer.fd, 0);
    peer.Offer("sloth");
    ASSERT_TRUE(WaitFor([&] { return b.State() == CallState::Ringing; }));
    b.C().OnAnswerYes();
    ASSERT_EQ(b.State(), CallState::Established);
    // Far more than the socket buffers hold; the peer reads none of it.
    const std::vector<std::uint8_t> block(65, 0xAA);
    bool ticked = false;
    // The timer can fire only when the event loop runs, so it shows that the window is still alive
    // after the flood of sends.
    QTimer::singleShot(0, [&] { ticked = true; });
    // 20000 blocks of 65 bytes are 1,300,000 bytes of payload. A send that waited for the peer
    // would hold this thread here, since nothing reads until the end of the test.
    for (int i = 0; i < 20000; ++i) b.phone->Net().SendAudioBlock(block.data(), block.size());
    EXPECT_TRUE(WaitFor([&] { return ticked; }));
    b.phone->OnCommand(command::Disconnect);
    // Hanging up must take effect at once, without waiting for the unsent audio to drain.
    EXPECT_EQ(b.State(), CallState::Idle);
    EXPECT_TRUE(WaitFor([&] { return b.Listening(); }));
    // The peer sees its connection end (after whatever was already on the wire).
    EXPECT_TRUE(peer.ReadToEnd());
}

TEST(ScriptedPeerTest, RejectReachesTheCallerBeforeTheConnectionEnds) {
    TestPhone b("bravo");
    ScriptedPeer peer(b.port);
    peer.Offer("alpha");
    ASSERT_TRUE(WaitFor([&] { return b.State() == CallState::Ringing; }));
    b.C().OnAnswerNo();
    std::vector<std::uint8_t> types;
    // ReadToEnd lists whole messages only, so the comparison below also shows that the reject was
    // not cut short by the close.
    ASSERT_TRUE(peer.ReadToEnd(&types));
    EXPECT_EQ(types, (std::vector<std::uint8_t>{wire::kCallReject}));
}

TEST(IncomingDialogTest, YesAcceptsAndTheCloseBoxRejects) {
    for (bool yes : {true, false}) {
        // The second argument leaves out the fake for incoming calls, so charlie opens the real
        // dialog; alpha keeps the fake.
        TestPhone a("alpha"), c("charlie", true);
        Ring(a, c);
        auto* dialog = test::FindIncomingDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Incoming Call");
        EXPECT_EQ(dialog->Text(), "Connection from alpha, accept?");
        EXPECT_FALSE(dialog->isModal());
        if (yes)
            dialog->YesButton()->click();
        else
            dialog->close();
        // The wait is for leaving Ringing rather than for an expected state, so a wrong answer
        // shows up in the next comparison instead of as a time-out.
        ASSERT_TRUE(WaitFor([&] { return c.State() != CallState::Ringing; }));
        EXPECT_EQ(c.State(), yes ? CallState::Established : CallState::Idle);
        EXPECT_TRUE(WaitFor([&] { return !test::FindIncomingDialog(); }));
    }
}

TEST(IncomingDialogTest, NoCallerNameTakesTheDialogOffTheScreenOrTurnsItsWords) {
    const std::string override = "\xE2\x80\xAE";  // U+202E, never ended
    // Each name attacks the layout differently: 255 wide letters stretch it sideways, 120 line
    // breaks stretch it downwards, and the override would turn the words that follow the name.
    const struct {
        const char* what;
        std::string name;
    } names[] = {
        {"a long name", std::string(255, 'W')},
        {"line breaks", std::string(120, '\n') + "x"},
        {"an override", "Bob, " + override + "accept"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.what);
        TestPhone c("charlie", true);
        ScriptedPeer peer(c.port);
        peer.Offer(n.name);
        ASSERT_TRUE(WaitFor([&] { return c.State() == CallState::Ringing; }));
        auto* dialog = test::FindIncomingDialog();
        ASSERT_NE(dialog, nullptr);
        const QRect screen = dialog->screen()->geometry();
        const QRect frame = dialog->frameGeometry();
        // The frame includes the title bar and borders, so the whole window must lie on the
        // screen, buttons and all.
        EXPECT_TRUE(screen.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
            << " on " << screen.width() << "x" << screen.height();
        // With its 120 line breaks kept, the second name alone would make the dialog far taller
        // than this.
        EXPECT_LT(dialog->height(), 200);
        EXPECT_FALSE(dialog->Text().contains(QChar(0x202E)));
        // The question must survive at the end of the text, whatever was shortened or removed from
        // the name.
        EXPECT_TRUE(dialog->Text().endsWith(QStringLiteral(", accept?")));
        // The status text shows the name as well, so it needs the same cleaning as the dialog.
        EXPECT_FALSE(c.Status().contains(QChar(0x202E)));
        EXPECT_FALSE(c.Status().contains(QChar('\n')));
    }
}

TEST(IncomingDialogTest, CallerNameIsPlainTextAndTheDialogGoesWhenTheCallerGivesUp) {
    TestPhone c("charlie", true);
    ScriptedPeer peer(c.port);
    peer.Offer("<b>bold</b> &amp;");
    // Read before any event is processed, so the call cannot have touched the tray icon yet.
    const TrayIcon before = c.phone->Status().Icon();
    ASSERT_TRUE(WaitFor([&] { return c.State() == CallState::Ringing; }));
    auto* dialog = test::FindIncomingDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Text(), "Connection from <b>bold</b> &amp;, accept?");
    // A QLabel guesses the format by default and would render the tags as bold text. Checking
    // every label with text also covers ones added later.
    for (QLabel* l : dialog->findChildren<QLabel*>())
        if (!l->text().isEmpty()) {
            EXPECT_EQ(l->textFormat(), Qt::PlainText);
        }
    EXPECT_EQ(c.Status(), "Connection from <b>bold</b> &amp;");
    EXPECT_EQ(before, TrayIcon::Idle);
    // The blink alternates the dialog's icon and the tray icon together.
    dialog->Blink();
    // No events run between the two Blink calls, so the dialog's own timing cannot slip a step in:
    // the first gives 140 with the Connected icon, the second 139 with Idle.
    EXPECT_EQ(dialog->ShownIcon(), 140);
    EXPECT_EQ(c.phone->Status().Icon(), TrayIcon::Connected);
    dialog->Blink();
    EXPECT_EQ(dialog->ShownIcon(), 139);
    EXPECT_EQ(c.phone->Status().Icon(), TrayIcon::Idle);
    ::shutdown(peer.fd, SHUT_RDWR);
    ASSERT_TRUE(WaitFor([&] { return c.State() == CallState::Idle; }));
    // The caller left before any answer, so this counts as missed although the real dialog was on
    // the screen.
    EXPECT_EQ(c.Status(), "Missing calls: 1");
    EXPECT_TRUE(WaitFor([&] { return !test::FindIncomingDialog(); }));
}

}  // namespace
}  // namespace vorma
