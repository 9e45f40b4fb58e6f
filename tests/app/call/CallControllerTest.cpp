// The call controller against fakes: the effects of each transition, the inputs that a
// state does not expect, the dialling blink and the media that arrive too early.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

#include "app/call/CallController.h"
#include "app/call/PeerName.h"
#include "net/ConnectionManager.h"
#include "net/NetNotification.h"
#include "tests/app/CallFakes.h"

namespace vorma {
namespace {

using test::ControllerRig;
using Log = std::vector<std::string>;

// Pads the name with zero bytes to the fixed field of kCallOfferNameBytes. std::copy does not
// check the length, so a name passed here must fit in that field. A name that fills it completely
// leaves no NUL.
std::vector<std::uint8_t> OfferPayload(const std::string& name) {
    std::vector<std::uint8_t> payload(wire::kCallOfferNameBytes, 0);
    std::copy(name.begin(), name.end(), payload.begin());
    return payload;
}

// One address as typed, with the host and port that SplitAddress must make of it.
struct SplitCase {
    const char* address;
    const char* host;
    std::uint16_t port;
};

TEST(SplitAddressTest, PortFollowsTheFirstColonOrTheBracketAndDefaultsTo4500) {
    // The rows pin the edges of the rule. A colon with nothing after it gives port 0, not the
    // default. A number above 16 bits wraps, so 70000 becomes 70000 - 65536 = 4464. "h: 12x" shows
    // that a leading blank is skipped and that reading stops at the first character that is not a
    // digit. Brackets are taken off the host, and a port may follow them.
    const SplitCase cases[] = {
        {"peer", "peer", 4500},
        {"peer:5000", "peer", 5000},
        {"10.0.0.7:", "10.0.0.7", 0},
        {"a:b:c", "a:b:c", 4500},  // two or more ':': an IPv6 address without a port
        {"[2001:db8::5]:5000", "2001:db8::5", 5000},
        {"h:70000", "h", 70000 & 0xFFFF},
        {"h: 12x", "h", 12},
        {"127.0.0.1:4501", "127.0.0.1", 4501},
    };
    // The address goes into the failure message, because the line number is the same for all rows.
    for (const SplitCase& c : cases) {
        const CallTarget t = SplitAddress(QString::fromLatin1(c.address));
        EXPECT_EQ(t.host, c.host) << c.address;
        EXPECT_EQ(t.port, c.port) << c.address;
    }
}

// Covers both limits of the name field: a NUL ends the name early, and without one the name ends
// at 256 bytes or at the end of the payload, whichever comes first.
TEST(CallerNameTest, StopsAtNulOrAfter256Bytes) {
    EXPECT_EQ(CallerName(OfferPayload("alpha")), "alpha");
    // A field filled to the last byte has no NUL, so the length alone has to stop the reading.
    std::vector<std::uint8_t> full(wire::kCallOfferNameBytes, 'x');
    EXPECT_EQ(CallerName(full).size(), 256);
    // Adds 44 'y' bytes behind the 256 'x' bytes. The size must stay 256, so bytes beyond the
    // field never reach the name.
    full.resize(300, 'y');
    EXPECT_EQ(CallerName(full).size(), 256);
    // A payload shorter than the field and without a NUL: the reader has to stop at the payload's
    // own end instead of counting on 256 bytes.
    const std::vector<std::uint8_t> shorter = {'a', 'b'};
    EXPECT_EQ(CallerName(shorter), "ab");
    EXPECT_EQ(CallerName({}), "");
}

TEST(ShownPeerNameTest, NamesCannotTurnOrStretchTheTextsAroundThem) {
    // U+2068 (first strong isolate) and U+2069 (pop directional isolate) fence off a run of text,
    // so that its direction cannot reorder what stands next to it.
    const QString isolateStart = QString(QChar(0x2068)), isolateEnd = QString(QChar(0x2069));
    // Hebrew letters are strongly right-to-left, which is what makes the expected results below
    // carry the isolate pair; the purely left-to-right names get none.
    const QString hebrew = QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD");
    // The shown form follows from the kind of character. Line feed, tab, carriage return and DEL
    // turn into their visible symbols U+240A, U+2409, U+240D and U+2421. The C1 control U+0085,
    // the override U+202E, a foreign U+2069, and U+200B, U+FEFF and U+E0041 vanish. U+200D stays,
    // since scripts and emoji need it for joining.
    struct Case {
        const char* what;
        QString name;
        QString shown;
    } cases[] = {
        {"plain names stay as they are", "alice", "alice"},
        {"empty", "", ""},
        {"an unterminated override is dropped", QString::fromUtf8("Bob, \u202Eaccept"),
         "Bob, accept"},
        {"isolates of its own cannot end ours", hebrew + QChar(0x2069) + QStringLiteral(" x"),
         isolateStart + hebrew + QStringLiteral(" x") + isolateEnd},
        {"right-to-left text is isolated", hebrew, isolateStart + hebrew + isolateEnd},
        {"line breaks and tabs become visible", "a\nb\tc\r",
         QString::fromUtf8("a\u240Ab\u2409c\u240D")},
        {"DEL and C1 controls", QString::fromUtf8("a\x7F\u0085b"), QString::fromUtf8("a\u2421b")},
        {"zero width joiners stay, other format characters go",
         QString::fromUtf8("a\u200Db\u200Bc\uFEFFd\U000E0041"), QString::fromUtf8("a\u200Dbcd")},
    };
    for (const Case& c : cases) EXPECT_EQ(ShownPeerName(c.name), c.shown) << c.what;

    // A name made of nothing but line breaks must not keep a single raw one, or it could push the
    // surrounding text out of sight.
    EXPECT_EQ(ShownPeerName(QString(120, QChar('\n'))).count(QChar('\n')), 0);
}

// Drives a rig into one of the call states through the controller's own inputs.
void Reach(ControllerRig& r, CallState state) {
    r.chooser.next = AddressChoice{"bob", "127.0.0.1:4501"};
    // Each path starts from Idle, so the rig has to be Idle when Reach is called. A fresh rig is,
    // and so is one whose last call has ended. In another state the controller would ignore the
    // first input and the check at the end would fail.
    switch (state) {
        case CallState::Idle:
            break;
        case CallState::Dialling:
            r.controller.OnConnectCommand();
            break;
        case CallState::AwaitingAnswer:
            r.controller.OnConnectCommand();
            // The calling side runs on socket 7 and the called side on socket 9. The test of late
            // link notices relies on these two numbers to tell an old connection from the next
            // one.
            r.controller.OnNetConnected(7);
            break;
        case CallState::Accepted:
            // Accepted is the state between the incoming connection and its call offer: no name is
            // known yet and nothing rings.
            r.controller.OnNetAccepted(9);
            break;
        case CallState::Ringing:
            r.controller.OnNetAccepted(9);
            r.controller.OnNetMessage(wire::kCallOffer, OfferPayload("alice"));
            break;
        case CallState::Established:
            // Established is reached as the called side. A test that needs an established outgoing
            // call goes to AwaitingAnswer and delivers kCallAccept itself.
            r.controller.OnNetAccepted(9);
            r.controller.OnNetMessage(wire::kCallOffer, OfferPayload("alice"));
            r.controller.OnAnswerYes();
            break;
    }
    // A fatal assertion leaves just this helper, not the test that called it. The test runs on
    // after a failure here, so the first failure reported is the one to look at.
    ASSERT_EQ(r.controller.State(), state);
    // Empties the network log, so that the next Take() holds only what the test itself causes. The
    // notices, media and call logs are not emptied, which is why later expectations on them can
    // begin with entries made here, such as "ringing alice".
    r.net.Take();
}

TEST(CallControllerTest, ConnectCommandDialsAndUsesPort4500WithoutColon) {
    ControllerRig r;
    // The address has no colon, so the dial must fall back to port 4500.
    r.chooser.next = AddressChoice{"Bob", "peer"};
    r.controller.OnConnectCommand();
    // The listener is stopped before the dial starts: the phone does not wait for callers while it
    // calls out.
    EXPECT_EQ(r.net.Take(), (Log{"StopListener", "StartConnect peer 4500"}));
    EXPECT_EQ(r.controller.State(), CallState::Dialling);
    EXPECT_EQ(r.view.mode, ConnectMode::Stop);
    EXPECT_FALSE(r.view.optionsEnabled);
    // Dialling begins in the phase of the blink that shows no icon; the first tick of
    // kConnectBlink brings the icon back.
    EXPECT_EQ(r.status.Icon(), TrayIcon::None);
    EXPECT_EQ(r.timers.running.at(timer::kConnectBlink), 700);
    EXPECT_EQ(r.status.StatusText(), "Connecting to Bob..");
    // The clear timer must be off, or the "Connecting to" text would disappear while the dial
    // still runs.
    EXPECT_FALSE(r.timers.Running(timer::kStatusClear));
}

TEST(CallControllerTest, CancelledChoiceDoesNothing) {
    ControllerRig r;
    // No choice was set in the chooser, which stands for a cancelled dialog. The empty network log
    // also shows that the listener was not stopped before the user had chosen.
    r.controller.OnConnectCommand();
    EXPECT_TRUE(r.net.Take().empty());
    EXPECT_EQ(r.controller.State(), CallState::Idle);
    EXPECT_EQ(r.view.mode, ConnectMode::Connect);
}

TEST(CallControllerTest, CallWhileChoosingCancelsTheDial) {
    ControllerRig r;
    r.chooser.next = AddressChoice{"Bob", "peer"};
    // The hook runs while the choice is still open, so the state changes to Accepted in the middle
    // of OnConnectCommand. The controller has to look at its state again once the chooser returns.
    // Otherwise it would dial out on top of the incoming connection.
    r.chooser.whileChoosing = [&] { r.controller.OnNetAccepted(3); };
    r.controller.OnConnectCommand();
    EXPECT_EQ(r.controller.State(), CallState::Accepted);
    // The button still offers Connect, so no part of the dial's display was started.
    EXPECT_EQ(r.view.mode, ConnectMode::Connect);
}

TEST(CallControllerTest, FailedStartConnectEndsLikeARefusal) {
    ControllerRig r;
    // Makes the network layer refuse the attempt at once, instead of reporting a failure later.
    r.net.startConnectResult = false;
    r.chooser.next = AddressChoice{"Bob", "peer:5000"};
    r.controller.OnConnectCommand();
    // No warning yet: the failure is queued and not handled inside OnConnectCommand, so a caller
    // of that method sees the same course as with a failure that comes in later.
    EXPECT_TRUE(r.boxes.shown.empty());
    r.net.Take();
    // Runs the queued failure, which then goes back to listening, shows the warning and resets
    // button, icon and timers.
    r.Drain();
    EXPECT_EQ(r.net.Take(), (Log{"StartListener 4600"}));
    ASSERT_EQ(r.boxes.shown.size(), 1u);
    EXPECT_EQ(r.boxes.shown[0].first, BoxIcon::Warning);
    EXPECT_EQ(r.boxes.shown[0].second,
              "Connect to remote client failed,\npossible address is incorrect");
    EXPECT_EQ(r.controller.State(), CallState::Idle);
    EXPECT_FALSE(r.timers.Running(timer::kConnectBlink));
    EXPECT_TRUE(r.view.optionsEnabled);
    EXPECT_EQ(r.status.Icon(), TrayIcon::Idle);
    EXPECT_FALSE(r.status.StatusShown());
}

TEST(CallControllerTest, AnAddressThatDoesNotParseIsNeverDialled) {
    ControllerRig r;
    // The closing bracket is missing, so the address cannot be split into host and port.
    r.chooser.next = AddressChoice{"Bob", "[2001:db8::5"};
    r.controller.OnConnectCommand();
    // There is no StartConnect in the log. The state is Dialling all the same, because the failure
    // takes the queued way, and Drain() below brings the phone back to Idle.
    EXPECT_EQ(r.net.Take(), (Log{"StopListener"}));
    EXPECT_EQ(r.controller.State(), CallState::Dialling);
    r.Drain();
    EXPECT_EQ(r.net.Take(), (Log{"StartListener 4600"}));
    EXPECT_EQ(r.controller.State(), CallState::Idle);
    ASSERT_EQ(r.boxes.shown.size(), 1u);
    EXPECT_EQ(r.boxes.shown[0].second,
              "Connect to remote client failed,\n\"[2001:db8::5\" is not a valid address");
}

// An address, the error its attempt ends with, and the complete text of the warning that has to
// follow.
struct FailureCase {
    const char* address;
    int error;
    const char* text;
};

TEST(CallControllerTest, EachKindOfFailedAttemptHasItsOwnWarning) {
    const char* const kPart = "Connect to remote client failed,\npossible address is incorrect";
    // System errno values and the program's own kConnect codes arrive through the same int. Errors
    // without a text of their own share kPart. The bad address and the missing route quote the
    // address as typed, port included, while the unknown name quotes the host alone:
    // "bea.example.org:5000" is shown as "bea.example.org".
    const FailureCase cases[] = {
        {"[2001:db8::5]:5000", ECONNREFUSED, kPart},
        {"peer", 0, kPart},  // the own host
        {"peer", ETIMEDOUT, kPart},
        {"1.2.3:5000", kConnectBadAddress,
         "Connect to remote client failed,\n\"1.2.3:5000\" is not a valid address"},
        {"bea.example.org:5000", kConnectUnknownName,
         "Connect to remote client failed,\nno computer is known by the name "
         "\"bea.example.org\""},
        {"[2001:db8::5]:5000", ENETUNREACH,
         "Connect to remote client failed,\nthere is no route to \"[2001:db8::5]:5000\" from "
         "this network"},
        {"192.0.2.9", EHOSTUNREACH,
         "Connect to remote client failed,\nthere is no route to \"192.0.2.9\" from this "
         "network"},
    };
    for (const FailureCase& c : cases) {
        // A new rig for each row, so that boxes.shown holds exactly the one warning of this
        // attempt.
        ControllerRig r;
        r.chooser.next = AddressChoice{"Bob", c.address};
        r.controller.OnConnectCommand();
        // This failure is delivered straight to the controller, so the warning is there without a
        // Drain().
        r.controller.OnNetConnectFailed(c.error);
        ASSERT_EQ(r.boxes.shown.size(), 1u) << c.address;
        EXPECT_EQ(r.boxes.shown[0].first, BoxIcon::Warning);
        EXPECT_EQ(r.boxes.shown[0].second, c.text) << c.address << " " << c.error;
        EXPECT_EQ(r.controller.State(), CallState::Idle);
    }
}

TEST(CallControllerTest, CallerReachesEstablishedOnCallAccept) {
    ControllerRig r;
    Reach(r, CallState::Dialling);
    r.controller.OnNetConnected(7);
    // The order matters: the offer can only go out once the connection is in place, and the
    // receiver already runs by then, so a quick answer finds someone reading.
    EXPECT_EQ(r.net.Take(), (Log{"SetDataSocket 7", "StartReceiver", "SendCallOffer"}));
    EXPECT_EQ(r.status.StatusText(), "Wait for response..");
    EXPECT_EQ(r.controller.State(), CallState::AwaitingAnswer);

    // The accept message carries no payload; its type is enough to move the caller from
    // AwaitingAnswer to Established.
    r.controller.OnNetMessage(wire::kCallAccept, {});
    // The caller sends its media parameters after the accept has come in, not together with the
    // offer.
    EXPECT_EQ(r.net.Take(), (Log{"SendMediaParameters"}));
    EXPECT_EQ(r.controller.State(), CallState::Established);
    EXPECT_TRUE(r.net.established);
    EXPECT_EQ(r.view.mode, ConnectMode::Disconnect);
    EXPECT_FALSE(r.view.optionsEnabled);
    EXPECT_EQ(r.status.Icon(), TrayIcon::Connected);
    EXPECT_EQ(r.status.StatusText(), "Connection established");
    // "Connection established" is a passing text, so its clear timer runs, while the blink timer
    // of the dial must have stopped.
    EXPECT_TRUE(r.timers.Running(timer::kStatusClear));
    EXPECT_FALSE(r.timers.Running(timer::kConnectBlink));
    EXPECT_EQ(r.timers.running.at(timer::kStatistics), 1000);
    EXPECT_EQ(r.media.log, (Log{"StartMedia"}));
}

TEST(CallControllerTest, CalleeRingsThenAnswersYes) {
    ControllerRig r;
    // Taking the connection stops a possible dial and the listener, so that the phone deals with
    // one connection at a time.
    r.controller.OnNetAccepted(9);
    EXPECT_EQ(r.net.Take(),
              (Log{"SetDataSocket 9", "StartReceiver", "StopConnect", "StopListener"}));
    EXPECT_EQ(r.status.StatusText(), "Accepted connection..");

    r.controller.OnNetMessage(wire::kCallOffer, OfferPayload("alice"));
    EXPECT_EQ(r.controller.State(), CallState::Ringing);
    EXPECT_EQ(r.view.broughtForward, 1);
    EXPECT_EQ(r.status.StatusText(), "Connection from alice");
    // The caller's name has to stay visible for as long as it rings, so nothing may clear it.
    EXPECT_FALSE(r.timers.Running(timer::kStatusClear));
    EXPECT_EQ(r.notices.Take(), (Log{"ringing alice"}));
    EXPECT_TRUE(r.ring.ringing);
    EXPECT_TRUE(r.incoming.open);
    EXPECT_EQ(r.incoming.name, "alice");
    // The offer counts with its header: 256 name bytes plus 8 header bytes make 264.
    EXPECT_EQ(r.net.receivedTotal, 264u);

    r.controller.OnAnswerYes();
    // The accept goes out before the media parameters, because a peer still waiting for its answer
    // drops media messages that come first.
    EXPECT_EQ(r.net.Take(), (Log{"SendCallAccept", "SendMediaParameters"}));
    EXPECT_FALSE(r.ring.ringing);
    // Answering withdraws the ringing notice, which is logged as "ended" and not as "missed".
    EXPECT_EQ(r.notices.Take(), (Log{"ended"}));
    EXPECT_EQ(r.controller.State(), CallState::Established);
    EXPECT_TRUE(r.timers.Running(timer::kStatusClear));
    EXPECT_EQ(r.view.mode, ConnectMode::Disconnect);
    EXPECT_EQ(r.status.Icon(), TrayIcon::Connected);
}

TEST(CallControllerTest, DisconnectEndsTheCallWithoutNewStatus) {
    ControllerRig r;
    Reach(r, CallState::Established);
    // Replaces "Connection established" with a text that hanging up would not write itself, so
    // that any status set by the hang-up would show.
    r.status.SetStatus("Connection from alice");
    // Drops the StartMedia entry left by Reach, leaving the log to the effects of the hang-up.
    r.media.log.clear();
    r.controller.OnDisconnectCommand();
    // Closing the data socket comes first and listening again last, so the phone accepts a new
    // caller only after the old connection is gone.
    EXPECT_EQ(r.net.Take(), (Log{"CloseDataSocket", "StartListener 4600"}));
    EXPECT_EQ(r.media.log, (Log{"ClosePartnerView", "StopMedia", "ResetStatistics"}));
    EXPECT_EQ(r.status.StatusText(), "Connection from alice");
    EXPECT_FALSE(r.timers.Running(timer::kStatistics));
    EXPECT_FALSE(r.net.established);
    EXPECT_EQ(r.controller.State(), CallState::Idle);
    // The receiver's own end afterwards changes nothing visible.
    r.controller.OnNetLinkClosed(0);
    // The late notice finds the phone Idle and must not turn the text into "Connection lost".
    EXPECT_EQ(r.status.StatusText(), "Connection from alice");
}

// The receiver of a call just hung up on can be slow to end: its NetLinkClosed may come
// once the next call's connection stands. It belongs to the old socket and must not end
// the new call, whatever state that has reached.
TEST(CallControllerTest, LinkClosedOfAnEarlierConnectionLeavesTheNextCallAlone) {
    // These are the states in which a link notice without a check of its socket would do harm: it
    // would end the wait, the ringing or the call.
    for (const CallState state :
         {CallState::AwaitingAnswer, CallState::Ringing, CallState::Established}) {
        SCOPED_TRACE(static_cast<int>(state));
        ControllerRig r;
        // The earlier call ran on another socket than the next one (7 calling, 9 called).
        const bool nextCalls = state == CallState::AwaitingAnswer;
        // The second argument of OnNetLinkClosed names the socket the notice belongs to, so the
        // two calls need different numbers for the test to mean anything.
        const std::uint64_t earlier = nextCalls ? 9 : 7;
        const std::uint64_t next = nextCalls ? 7 : 9;
        if (nextCalls) {
            // The earlier call has to be on socket 9 here, which Reach gives to an answered call.
            Reach(r, CallState::Established);
        } else {
            // For a next call on socket 9 the earlier one must use 7, so it is placed from here
            // and accepted by the peer.
            Reach(r, CallState::AwaitingAnswer);
            r.controller.OnNetMessage(wire::kCallAccept, {});
        }
        // Hanging up brings the rig back to Idle, from where Reach can build the next call.
        r.controller.OnDisconnectCommand();
        Reach(r, state);
        r.controller.OnNetLinkClosed(0, earlier);
        EXPECT_EQ(r.controller.State(), state);
        // An empty log: neither the new socket was closed nor the listener started.
        EXPECT_EQ(r.net.Take(), Log{});
        // The link of the call itself still ends it.
        r.controller.OnNetLinkClosed(0, next);
        EXPECT_EQ(r.controller.State(), CallState::Idle);
    }
}

TEST(CallControllerTest, LinkClosedWhileRingingCountsMissedCalls) {
    ControllerRig r;
    // Both rounds use the same rig, because the count lives in the controller and has to grow from
    // 1 to 2 across calls.
    for (unsigned n = 1; n <= 2; ++n) {
        Reach(r, CallState::Ringing);
        r.controller.OnNetLinkClosed(0);
        EXPECT_EQ(r.net.Take(), (Log{"CloseDataSocket", "StartListener 4600"}));
        EXPECT_FALSE(r.ring.ringing);
        EXPECT_FALSE(r.incoming.open);
        // A caller who gives up leaves a "missed" notice in place of the "ended" that an answer
        // gives.
        EXPECT_EQ(r.notices.Take(), (Log{"ringing alice", "missed alice"}));
        EXPECT_EQ(r.status.StatusText(), QStringLiteral("Missing calls: %1").arg(n));
        // The tooltip says who called last, below the status.
        EXPECT_EQ(r.status.ToolTip(), QStringLiteral("Vorma VideoPhone\r\nMissing calls: %1\r\n"
                                                     "Last call from alice")
                                          .arg(n));
        // The missed calls stay on display until something else replaces them, unlike the status
        // texts that a timer clears.
        EXPECT_FALSE(r.timers.Running(timer::kStatusClear));
        EXPECT_EQ(r.controller.State(), CallState::Idle);
    }
    // Dialling out clears the count.
    Reach(r, CallState::Dialling);
    // The two missed calls counted above are back to 0 as soon as the phone dials.
    EXPECT_EQ(r.controller.MissedCalls(), 0u);
}

TEST(CallControllerTest, AnswerNoStopsTheReceiverBeforeClosing) {
    ControllerRig r;
    Reach(r, CallState::Ringing);
    r.controller.OnAnswerNo();
    // The rejection has to be sent while the socket is still open. The receiver is stopped before
    // the close, so that it does not run into the closing socket and report the end of the link as
    // a lost call.
    EXPECT_EQ(r.net.Take(),
              (Log{"SendCallReject", "StopReceiver", "CloseDataSocket", "StartListener 4600"}));
    EXPECT_EQ(r.status.StatusText(), "Connection rejected");
    EXPECT_TRUE(r.timers.Running(timer::kStatusClear));
    EXPECT_FALSE(r.ring.ringing);
    EXPECT_EQ(r.controller.State(), CallState::Idle);
}

// "Answer" and "Reject" of the notification come while the dialog is still open: the
// answer closes it, and the notification goes whichever way the answer came.
TEST(CallControllerTest, AnAnswerFromAnywhereClosesDialogAndNotification) {
    // Both answers must clean up the same way; only the state they lead to differs.
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        ControllerRig r;
        Reach(r, CallState::Ringing);
        ASSERT_TRUE(r.incoming.open);
        if (yes)
            r.controller.OnAnswerYes();
        else
            r.controller.OnAnswerNo();
        EXPECT_FALSE(r.incoming.open);
        EXPECT_EQ(r.notices.Take(), (Log{"ringing alice", "ended"}));
        EXPECT_EQ(r.controller.State(), yes ? CallState::Established : CallState::Idle);
        // A second answer (the dialog's, queued behind the notification's) does nothing.
        r.controller.OnAnswerYes();
        r.controller.OnAnswerNo();
        // Neither leftover answer may act: after Yes the call is established and a stray No must
        // not end it, and after No the phone is Idle and has nothing to accept.
        EXPECT_EQ(r.notices.Take(), Log{});
    }
    // Shutting down while it rings withdraws the notification too.
    ControllerRig r;
    // A new rig, since the ones above have already had their answer.
    Reach(r, CallState::Ringing);
    r.controller.Shutdown();
    EXPECT_EQ(r.notices.Take(), (Log{"ringing alice", "ended"}));
}

// A way for a call to end: the state it starts in, the input that ends it, the exact network steps
// in their order, and the status text left behind.
struct EndCase {
    const char* what;
    CallState from;
    std::function<void(CallController&)> input;
    Log net;
    const char* status;
};

TEST(CallControllerTest, EveryWayBackToIdleListensAgain) {
    // Each list ends with StartListener, without which the phone could not be called again. What
    // comes before depends on the state: stopping an attempt goes through StopConnect, while a
    // rejected or lost call closes the data socket. A link that closes during the wait for an
    // answer does both.
    const EndCase cases[] = {
        {"stop while dialling",
         CallState::Dialling,
         [](CallController& c) { c.OnStopCommand(); },
         {"StopConnect", "StartListener 4600"},
         "Connection stopped"},
        {"stop while awaiting",
         CallState::AwaitingAnswer,
         [](CallController& c) { c.OnStopCommand(); },
         {"StopConnect", "StartListener 4600"},
         "Connection stopped"},
        {"rejected",
         CallState::AwaitingAnswer,
         [](CallController& c) { c.OnNetMessage(wire::kCallReject, {}); },
         {"CloseDataSocket", "StartListener 4600"},
         "Connection rejected"},
        {"no response",
         CallState::AwaitingAnswer,
         [](CallController& c) { c.OnNetLinkClosed(0); },
         {"CloseDataSocket", "StopConnect", "StartListener 4600"},
         "No response"},
        {"lost",
         CallState::Established,
         [](CallController& c) { c.OnNetLinkClosed(0); },
         {"CloseDataSocket", "StartListener 4600"},
         "Connection lost"},
    };
    for (const EndCase& c : cases) {
        ControllerRig r;
        // Reach empties the network log, so the comparison below sees the steps of the ending
        // alone.
        Reach(r, c.from);
        c.input(r.controller);
        EXPECT_EQ(r.net.Take(), c.net) << c.what;
        EXPECT_EQ(r.controller.State(), CallState::Idle) << c.what;
        EXPECT_EQ(r.status.StatusText(), c.status) << c.what;
        // These endings leave a text that clears by itself, in contrast to the missed call count.
        EXPECT_TRUE(r.timers.Running(timer::kStatusClear)) << c.what;
        EXPECT_FALSE(r.timers.Running(timer::kConnectBlink)) << c.what;
        EXPECT_EQ(r.view.mode, ConnectMode::Connect) << c.what;
        EXPECT_TRUE(r.view.optionsEnabled) << c.what;
        EXPECT_EQ(r.status.Icon(), TrayIcon::Idle) << c.what;
    }
}

// The network closed the announced connection before it could be taken: the phone stays
// Idle and listens again instead of waiting on a connection that is not there.
TEST(CallControllerTest, AcceptedConnectionThatCannotBeTakenLeavesThePhoneListening) {
    ControllerRig r;
    // Makes SetDataSocket fail, as it does when the connection has already gone.
    r.net.setDataSocketResult = false;
    r.controller.OnNetAccepted(9);
    // After the failure no receiver is started, and the steps that would stop the listener for
    // good are left out.
    EXPECT_EQ(r.net.Take(), (Log{"SetDataSocket 9", "StartListener 4600"}));
    EXPECT_EQ(r.controller.State(), CallState::Idle);
    EXPECT_TRUE(r.status.StatusText().isEmpty());
    // The next connection can be taken, which shows that the failed one left no state behind that
    // blocks it.
    r.net.setDataSocketResult = true;
    r.controller.OnNetAccepted(10);
    EXPECT_EQ(r.controller.State(), CallState::Accepted);
}

TEST(CallControllerTest, SilentAcceptedConnectionEndsWithoutStatus) {
    ControllerRig r;
    Reach(r, CallState::Accepted);
    r.controller.OnNetLinkClosed(0);
    EXPECT_EQ(r.net.Take(), (Log{"CloseDataSocket", "StartListener 4600"}));
    // Without an offer there was no call to report, so the text set when the connection was
    // accepted stays instead of "Connection lost".
    EXPECT_EQ(r.status.StatusText(), "Accepted connection..");
    EXPECT_EQ(r.controller.State(), CallState::Idle);
}

// A peer that connects and never offers a call is dropped after the offer wait, so that
// the phone listens again; an offer in time stops the wait.
TEST(CallControllerTest, AcceptedConnectionWithoutOfferIsDroppedAfterTheWait) {
    ControllerRig r;
    Reach(r, CallState::Accepted);
    r.net.Take();
    // The wait begins with the accepted connection, before any message has come in.
    EXPECT_EQ(r.timers.running.at(timer::kOfferWait), 10000);
    // The test delivers the tick itself, so it does not have to wait for the interval to pass.
    r.controller.OnTimer(timer::kOfferWait);
    EXPECT_EQ(r.net.Take(), (Log{"StopReceiver", "CloseDataSocket", "StartListener 4600"}));
    EXPECT_EQ(r.controller.State(), CallState::Idle);
    // Here the "Accepted connection.." text goes, whereas a link closed by the peer leaves it
    // standing.
    EXPECT_TRUE(r.status.StatusText().isEmpty());
    EXPECT_FALSE(r.timers.Running(timer::kOfferWait));
    r.controller.OnNetAccepted(10);
    EXPECT_EQ(r.controller.State(), CallState::Accepted);

    // A second rig for the opposite order, in which the offer comes first.
    ControllerRig inTime;
    Reach(inTime, CallState::Accepted);
    inTime.controller.OnNetMessage(wire::kCallOffer, OfferPayload("alice"));
    EXPECT_FALSE(inTime.timers.Running(timer::kOfferWait));
    inTime.net.Take();
    // A tick already on its way finds the call ringing and leaves it alone.
    inTime.controller.OnTimer(timer::kOfferWait);
    EXPECT_EQ(inTime.net.Take(), Log{});
    EXPECT_EQ(inTime.controller.State(), CallState::Ringing);
}

// An input paired with a state that must ignore it. The input gets the whole rig, so that one list
// can hold network messages, user commands and answers alike.
struct GuardCase {
    const char* what;
    CallState state;
    std::function<void(ControllerRig&)> input;
};

TEST(CallControllerTest, InputsAStateDoesNotExpectAreIgnored) {
    // The name differs from the "alice" that Reach offers. If a second offer got through, the
    // status text would change and give it away.
    const auto offer = [](ControllerRig& r) {
        r.controller.OnNetMessage(wire::kCallOffer, OfferPayload("mallory"));
    };
    const auto accept = [](ControllerRig& r) { r.controller.OnNetMessage(wire::kCallAccept, {}); };
    const auto reject = [](ControllerRig& r) { r.controller.OnNetMessage(wire::kCallReject, {}); };
    const auto yes = [](ControllerRig& r) { r.controller.OnAnswerYes(); };
    const auto no = [](ControllerRig& r) { r.controller.OnAnswerNo(); };
    const auto connect = [](ControllerRig& r) { r.controller.OnConnectCommand(); };
    const auto stop = [](ControllerRig& r) { r.controller.OnStopCommand(); };
    const auto hangUp = [](ControllerRig& r) { r.controller.OnDisconnectCommand(); };
    // Socket numbers 11 and 12 differ from the 7 and 9 of Reach, so a connection taken by mistake
    // would appear in the network log as a new SetDataSocket.
    const auto connected = [](ControllerRig& r) { r.controller.OnNetConnected(11); };
    const auto failed = [](ControllerRig& r) { r.controller.OnNetConnectFailed(111); };
    const auto accepted = [](ControllerRig& r) { r.controller.OnNetAccepted(12); };
    // No socket is named here: the notice reaches a phone that is dialling and has no connection
    // of its own yet.
    const auto closedEarly = [](ControllerRig& r) { r.controller.OnNetLinkClosed(0); };
    const auto acceptFailed = [](ControllerRig& r) { r.controller.OnNetAcceptFailed(5); };
    // The rows cover messages that fit the other role, repeated messages, user commands that come
    // too late or too early, and network notices for an attempt that is over. The "connect" rows
    // have a valid choice waiting in the chooser, so it is the state that stops them and not a
    // missing address.
    const GuardCase cases[] = {
        {"offer at a caller", CallState::AwaitingAnswer, offer},
        {"second offer while ringing", CallState::Ringing, offer},
        {"offer during a call", CallState::Established, offer},
        {"offer while idle", CallState::Idle, offer},
        {"accept while idle", CallState::Idle, accept},
        {"accept at a callee", CallState::Accepted, accept},
        {"accept while ringing", CallState::Ringing, accept},
        {"accept during a call", CallState::Established, accept},
        {"reject while ringing", CallState::Ringing, reject},
        {"reject during a call", CallState::Established, reject},
        {"yes while idle", CallState::Idle, yes},
        {"no during a call", CallState::Established, no},
        {"yes while awaiting", CallState::AwaitingAnswer, yes},
        {"connect while ringing", CallState::Ringing, connect},
        {"connect during a call", CallState::Established, connect},
        {"connect while dialling", CallState::Dialling, connect},
        {"stop while idle", CallState::Idle, stop},
        {"stop during a call", CallState::Established, stop},
        {"disconnect while dialling", CallState::Dialling, hangUp},
        {"disconnect while ringing", CallState::Ringing, hangUp},
        {"connected while idle", CallState::Idle, connected},
        {"connected while awaiting", CallState::AwaitingAnswer, connected},
        {"connect failed while idle", CallState::Idle, failed},
        {"connect failed during a call", CallState::Established, failed},
        {"accepted while dialling", CallState::Dialling, accepted},
        {"accepted during a call", CallState::Established, accepted},
        {"accepted while ringing", CallState::Ringing, accepted},
        {"old link closed while dialling", CallState::Dialling, closedEarly},
        {"accept failed while dialling", CallState::Dialling, acceptFailed},
    };
    for (const GuardCase& c : cases) {
        ControllerRig r;
        Reach(r, c.state);
        // The display is recorded after Reach, since each state has its own text and button, and
        // the input must leave them as they were.
        const QString status = r.status.StatusText();
        const ConnectMode mode = r.view.mode;
        // Counts starts instead of asking whether it rings: in Ringing that is true anyway, and a
        // ring started a second time would go unnoticed.
        const int ringStarts = r.ring.starts;
        c.input(r);
        // Also runs effects that were merely queued, so that a delayed reaction cannot slip past
        // the checks.
        r.Drain();
        EXPECT_TRUE(r.net.Take().empty()) << c.what;
        EXPECT_EQ(r.controller.State(), c.state) << c.what;
        EXPECT_EQ(r.status.StatusText(), status) << c.what;
        EXPECT_EQ(r.view.mode, mode) << c.what;
        EXPECT_EQ(r.ring.starts, ringStarts) << c.what;
        EXPECT_TRUE(r.boxes.shown.empty()) << c.what;
    }
}

TEST(CallControllerTest, MediaBeforeAcceptanceIsCountedAndDropped) {
    // Three payload sizes that are easy to tell apart in the counters, where each message weighs 8
    // bytes more for its header.
    const std::vector<std::uint8_t> params(20, 0), audio(65, 1), video(100, 2);
    for (CallState state :
         {CallState::Accepted, CallState::Ringing, CallState::AwaitingAnswer, CallState::Idle}) {
        ControllerRig r;
        Reach(r, state);
        // The offer on the way to Ringing has already counted 264 bytes, so the total starts again
        // from zero. The sound and video counters need no reset, as Reach delivers neither.
        r.net.receivedTotal = 0;
        r.controller.OnNetMessage(wire::kMediaParameters, params);
        r.controller.OnNetMessage(wire::kAudioBlock, audio);
        r.controller.OnNetMessage(wire::kVideoFrame, video);
        EXPECT_TRUE(r.media.messages.empty());
        // The parameters count as 20 + 8 = 28, the sound as 65 + 8 = 73 and the video as 100 + 8 =
        // 108. Together that is 209, although none of it reached the media side.
        EXPECT_EQ(r.net.receivedTotal, 28u + 73u + 108u);
        EXPECT_EQ(r.net.receivedAudio, 73u);
        EXPECT_EQ(r.net.receivedVideo, 108u);
        EXPECT_EQ(r.controller.State(), state);
    }
    ControllerRig r;
    Reach(r, CallState::Established);
    r.controller.OnNetMessage(wire::kMediaParameters, params);
    r.controller.OnNetMessage(wire::kAudioBlock, audio);
    // Even in an established call, a message of this type is not handed on to the media side; the
    // list below holds just the two before it.
    r.controller.OnNetMessage(0x26, audio);
    EXPECT_EQ(r.media.messages,
              (std::vector<std::uint8_t>{wire::kMediaParameters, wire::kAudioBlock}));
}

TEST(CallControllerTest, DiallingBlinkTogglesButtonAndIcon) {
    ControllerRig r;
    Reach(r, CallState::Dialling);
    // Button picture and tray icon change together: 599 goes with no icon, 120 with the idle icon.
    // Two ticks lead back to the start.
    EXPECT_EQ(r.view.bitmap, 599);
    r.controller.OnTimer(timer::kConnectBlink);
    EXPECT_EQ(r.view.bitmap, 120);
    EXPECT_EQ(r.status.Icon(), TrayIcon::Idle);
    r.controller.OnTimer(timer::kConnectBlink);
    EXPECT_EQ(r.view.bitmap, 599);
    EXPECT_EQ(r.status.Icon(), TrayIcon::None);
    // The blink changes the picture only; the button must go on working as Stop throughout.
    EXPECT_EQ(r.view.mode, ConnectMode::Stop);
}

TEST(CallControllerTest, StatusTimerClearsOnceAndStatisticsTickOnlyDuringACall) {
    ControllerRig r;
    Reach(r, CallState::Dialling);
    // Stopping the dial leaves "Connection stopped" on display with its clear timer running.
    r.controller.OnStopCommand();
    r.controller.OnTimer(timer::kStatusClear);
    EXPECT_FALSE(r.status.StatusShown());
    EXPECT_FALSE(r.timers.Running(timer::kStatusClear));
    // A statistics tick that arrives outside a call must not reach the media side.
    r.controller.OnTimer(timer::kStatistics);
    EXPECT_TRUE(r.media.log.empty());
    Reach(r, CallState::Established);
    // Removes the StartMedia entry, so that the tick is the one thing left in the log.
    r.media.log.clear();
    r.controller.OnTimer(timer::kStatistics);
    EXPECT_EQ(r.media.log, (Log{"StatisticsTick"}));
}

TEST(CallControllerTest, IncomingBlinkPhaseCarriesOverBetweenCalls) {
    ControllerRig r;
    Reach(r, CallState::Ringing);
    // The return value is the phase of the blink: true goes with the connected icon, false with
    // the idle one.
    EXPECT_TRUE(r.controller.OnIncomingBlinkTick());
    EXPECT_EQ(r.status.Icon(), TrayIcon::Connected);
    EXPECT_FALSE(r.controller.OnIncomingBlinkTick());
    EXPECT_EQ(r.status.Icon(), TrayIcon::Idle);
    EXPECT_TRUE(r.controller.OnIncomingBlinkTick());
    r.controller.OnAnswerNo();
    Reach(r, CallState::Ringing);
    // The first call ended after a tick that returned true, so the next call's first tick returns
    // false. A phase reset for each call would give true here.
    EXPECT_FALSE(r.controller.OnIncomingBlinkTick());
}

TEST(CallControllerTest, ConnectIsRefusedWithoutNetwork) {
    ControllerRig r;
    r.controller.SetConnectAvailable(false);
    // A choice is ready, so the refusal comes from the missing network and not from a cancelled
    // dialog.
    r.chooser.next = AddressChoice{"bob", "peer"};
    r.controller.OnConnectCommand();
    // The listener must keep running as well: a refused command may not leave the phone unable to
    // take calls.
    EXPECT_TRUE(r.net.Take().empty());
    EXPECT_EQ(r.controller.State(), CallState::Idle);
}

// The log has a line for each step of a call, with the address the user chose, but
// nothing the peer sent: its name stays out.
TEST(CallControllerTest, LogLinesTellTheCallWithoutThePeersName) {
    // Qt takes the handler as a plain function pointer, so the lambda cannot capture a local
    // variable. Static storage lets it reach the list without a capture.
    static QStringList lines;
    // The static list outlives the test, so lines of an earlier run in the same process have to go
    // first.
    lines.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& m) {
            if (QByteArray(context.category) == "vorma.call") lines << m;
        });
    {
        // The inner block destroys the rig while the handler is still installed, so lines logged
        // during its destruction are checked too.
        ControllerRig r;
        Reach(r, CallState::Ringing);
        r.controller.OnNetLinkClosed(0);
        Reach(r, CallState::Established);
        r.controller.OnDisconnectCommand();
        Reach(r, CallState::AwaitingAnswer);
        r.controller.OnNetMessage(wire::kCallAccept, {});
    }
    // The handler is global to the process, so the earlier one must be back before other tests log
    // anything.
    qInstallMessageHandler(previous);
    const QString all = lines.join('\n');
    EXPECT_TRUE(all.contains("incoming call")) << all.toStdString();
    EXPECT_TRUE(all.contains("call ended: missed")) << all.toStdString();
    EXPECT_TRUE(all.contains("calling 127.0.0.1:4501")) << all.toStdString();
    EXPECT_TRUE(all.contains("call accepted by the callee")) << all.toStdString();
    EXPECT_TRUE(all.contains("call ended: hung up by the user")) << all.toStdString();
    EXPECT_TRUE(all.contains("listening on port 4600")) << all.toStdString();
    // The name was offered in the missed and the answered call above, so this would catch it in
    // the lines of either.
    EXPECT_FALSE(all.contains("alice")) << all.toStdString();
}

// Fills the whole fingerprint with one byte: equal arguments stand for the same key, different
// ones for different keys.
PeerSecurity Encrypted(std::uint8_t key) {
    PeerSecurity s;
    s.encrypted = true;
    s.fingerprint.fill(key);
    return s;
}

// The caller's side of a partner's key: remembered on the first call, a change stops the
// call before the offer, and the user's answer decides; an answer that comes after the
// attempt was stopped does nothing.
TEST(CallControllerSecurityTest, AChangedKeyStopsTheCallerBeforeTheOffer) {
    // One rig serves all the cases below, because each depends on the key remembered by those
    // before it.
    ControllerRig r;
    r.net.security = Encrypted(1);
    Reach(r, CallState::AwaitingAnswer);
    // The first contact is stored without a question, under the name from the address choice.
    ASSERT_EQ(r.identities.Entries().size(), 1u);
    EXPECT_EQ(r.identities.Entries()[0].name, "bob");
    r.controller.OnStopCommand();
    r.net.Take();

    // What the partner presents, the user's answer, and whether the attempt is stopped while the
    // question is still open.
    struct Case {
        const char* what;
        PeerSecurity shown;
        bool yes;
        bool stopFirst;
    };
    // The order counts. Key 1 is remembered at the start; No to key 2 keeps it, so the second row
    // is asked about key 2 again, and Yes then stores it. Key 3 is not stored, as the attempt was
    // stopped first. In the last row a partner known by a key shows none, which needs the user's
    // answer just like a changed key.
    const Case cases[] = {
        {"another key, No", Encrypted(2), false, false},
        {"another key, Yes", Encrypted(2), true, false},
        {"another key, Yes after Stop", Encrypted(3), true, true},
        {"no encryption any more, Yes", PeerSecurity{}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r.boxes.yesNo.clear();
        r.net.security = c.shown;
        r.controller.OnConnectCommand();
        // The partner's key can be judged only now that a connection exists.
        r.controller.OnNetConnected(7);
        EXPECT_EQ(r.net.Take(), (Log{"StopListener", "StartConnect 127.0.0.1 4501",
                                     "SetDataSocket 7", "StopConnect"}));
        ASSERT_EQ(r.boxes.yesNo.size(), 1u);
        // The attempt stays in Dialling while the question is open, with its connection already
        // closed and no offer sent.
        EXPECT_EQ(r.controller.State(), CallState::Dialling);
        if (c.stopFirst) r.controller.OnStopCommand();
        r.net.Take();
        // Each entry pairs the question's text with the function that takes the answer, so calling
        // it stands for the click.
        r.boxes.yesNo[0].second(c.yes);
        r.Drain();
        if (!c.yes || c.stopFirst) {
            EXPECT_EQ(r.controller.State(), CallState::Idle);
            // After a stop the phone already listens again, and the late Yes must add nothing. A
            // plain No has yet to end the attempt, which is where StopConnect and StartListener
            // come from.
            EXPECT_EQ(r.net.Take(),
                      c.stopFirst ? Log{} : (Log{"StopConnect", "StartListener 4600"}));
            continue;
        }
        // Called again; what the user accepted now goes through to the offer.
        EXPECT_EQ(r.net.Take(), (Log{"StartConnect 127.0.0.1 4501"}));
        // The redial has its own connection, on socket 8, and the same key now passes without a
        // second question.
        r.controller.OnNetConnected(8);
        EXPECT_EQ(r.net.Take(), (Log{"SetDataSocket 8", "StartReceiver", "SendCallOffer"}));
        EXPECT_EQ(r.controller.State(), CallState::AwaitingAnswer);
        EXPECT_EQ(r.controller.SecurityText().startsWith("encrypted"), c.shown.encrypted);
        // Ends the attempt, so that the next row can dial from Idle.
        r.controller.OnStopCommand();
        r.net.Take();
    }
    // The key accepted with Yes is the one remembered; the later one was never accepted.
    EXPECT_EQ(r.identities.Entries()[0].fingerprint, Encrypted(2).fingerprint);
}

TEST(CallControllerSecurityTest, CalleeRefusesWithoutRingingWhatThePolicyForbids) {
    struct Case {
        const char* what;
        CallPolicy policy;
        PeerSecurity caller;
        bool rings;
    };
    // In the policy the first value admits only known callers and the second allows calls without
    // encryption. The third row shows how they combine: a plain caller has no key to be known by,
    // so it is refused even though plain calls are allowed.
    const Case cases[] = {
        {"plain, plain allowed", {false, true}, PeerSecurity{}, true},
        {"plain, plain not allowed", {false, false}, PeerSecurity{}, false},
        {"plain, only known", {true, true}, PeerSecurity{}, false},
        {"unknown key, only known", {true, true}, Encrypted(5), false},
        {"known key, only known", {true, false}, Encrypted(6), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControllerRig r;
        // Makes the key of Encrypted(6) a known one, while that of Encrypted(5) stays unknown.
        r.identities.Remember("10.0.0.6", "Known", Encrypted(6).fingerprint);
        r.controller.SetPolicy(c.policy);
        r.net.security = c.caller;
        r.controller.OnNetAccepted(9);
        // Drops the steps of accepting the connection, as the refusal is compared as a complete
        // list.
        r.net.Take();
        // The policy takes effect at the offer, not at the connection: until then there is no call
        // to refuse.
        r.controller.OnNetMessage(wire::kCallOffer, OfferPayload("alice"));
        EXPECT_EQ(r.ring.starts, c.rings ? 1 : 0);
        EXPECT_EQ(r.incoming.open, c.rings);
        if (c.rings) {
            EXPECT_EQ(r.controller.State(), CallState::Ringing);
            continue;
        }
        // A refusal by policy takes the same steps as the user's own No, so the caller is told
        // instead of being left to wait.
        EXPECT_EQ(r.net.Take(),
                  (Log{"SendCallReject", "StopReceiver", "CloseDataSocket", "StartListener 4600"}));
        EXPECT_EQ(r.controller.State(), CallState::Idle);
        // The refused call is kept in a list and counted in the status text, since no ring told
        // the user about it.
        ASSERT_EQ(r.controller.RefusedCalls().size(), 1u);
        EXPECT_EQ(r.status.StatusText(), "Refused calls: 1");
    }
}

// The callee's side: an unknown key from the address of an entry that knows another key
// rings only after the user's Yes; No refuses it; a caller that gives up first leaves
// nothing to answer, and the next outgoing call goes ahead.
TEST(CallControllerSecurityTest, AChangedKeyAtAKnownAddressAsksBeforeRinging) {
    for (const int answer : {0, 1, 2}) {  // No, Yes, the caller gives up first
        SCOPED_TRACE(answer);
        ControllerRig r;
        // The entry is stored with a port and the caller's address comes without one, so the match
        // has to be made on the host alone.
        r.identities.Remember("10.0.0.6:4500", "Bea", Encrypted(6).fingerprint);
        r.net.peerAddress = "10.0.0.6";
        r.net.security = Encrypted(7);
        r.controller.OnNetAccepted(9);
        r.net.Take();
        r.controller.OnNetMessage(wire::kCallOffer, OfferPayload("bea-laptop"));
        ASSERT_EQ(r.boxes.yesNo.size(), 1u);
        // The question uses the name from the stored entry, not the "bea-laptop" that the caller
        // claims.
        EXPECT_TRUE(r.boxes.yesNo[0].first.startsWith("The identity of Bea has changed"));
        EXPECT_EQ(r.ring.starts, 0);
        // Until the answer is given, the caller gets neither a rejection nor an acceptance.
        EXPECT_TRUE(r.net.Take().empty());
        EXPECT_EQ(r.controller.State(), CallState::Accepted);
        if (answer == 2) {
            r.controller.OnNetLinkClosed(0, 9);
            r.net.Take();
        }
        // When the caller has given up, this passes false. The late No finds no connection and
        // must not send a rejection or count as a refused call's steps.
        r.boxes.yesNo[0].second(answer == 1);
        switch (answer) {
            case 0:
                EXPECT_EQ(r.net.Take(), (Log{"SendCallReject", "StopReceiver", "CloseDataSocket",
                                             "StartListener 4600"}));
                EXPECT_EQ(r.controller.RefusedCalls().size(), 1u);
                // The old key stays, so the same caller would be asked about again.
                EXPECT_EQ(r.identities.Entries()[0].fingerprint, Encrypted(6).fingerprint);
                break;
            case 1:
                EXPECT_EQ(r.controller.State(), CallState::Ringing);
                EXPECT_EQ(r.incoming.identity,
                          "Encrypted, code " +
                              QString::fromLatin1(ShortCode(Encrypted(7).fingerprint).c_str()) +
                              " (Bea)");
                // Yes replaces the remembered key, and the call goes on to ring at once.
                EXPECT_EQ(r.identities.Entries()[0].fingerprint, Encrypted(7).fingerprint);
                break;
            default:
                EXPECT_TRUE(r.net.Take().empty());
                EXPECT_EQ(r.ring.starts, 0);
                EXPECT_EQ(r.controller.State(), CallState::Idle);
                // Nothing is left waiting: an outgoing call gets as far as its offer.
                r.net.security = {};
                Reach(r, CallState::AwaitingAnswer);
                break;
        }
    }
}

TEST(CallControllerSecurityTest, APartnerWithoutEncryptionWhenPlainIsOffGetsItsOwnWarning) {
    ControllerRig r;
    Reach(r, CallState::Dialling);
    // This error comes through the same notice as the errno values and is told apart by its number
    // alone.
    r.controller.OnNetConnectFailed(kErrorPartnerNotEncrypted);
    ASSERT_EQ(r.boxes.shown.size(), 1u);
    EXPECT_TRUE(r.boxes.shown[0].second.contains("does not encrypt calls"));
    EXPECT_EQ(r.controller.State(), CallState::Idle);
}

}  // namespace
// Every call that begins ends once in the log, with how it ended.
TEST(CallControllerTest, EveryCallReachesTheLogOnceWithHowItEnded) {
    // A way for a call to end together with its complete entries in the call log. An entry opens
    // with "in" or "out", name and address, has "answered" in between if the call was taken, and
    // closes with one "ended".
    const struct {
        const char* what;
        CallState from;
        std::function<void(ControllerRig&)> end;
        Log events;
    } cases[] = {
        {"answered here, hung up here",
         CallState::Established,
         [](ControllerRig& r) { r.controller.OnDisconnectCommand(); },
         {"in alice 192.0.2.7", "answered", "ended answered"}},
        {"answered here, lost",
         CallState::Established,
         [](ControllerRig& r) { r.controller.OnNetLinkClosed(0); },
         {"in alice 192.0.2.7", "answered", "ended answered"}},
        {"rejected here",
         CallState::Ringing,
         [](ControllerRig& r) { r.controller.OnAnswerNo(); },
         {"in alice 192.0.2.7", "ended rejected"}},
        {"missed here",
         CallState::Ringing,
         [](ControllerRig& r) { r.controller.OnNetLinkClosed(0); },
         {"in alice 192.0.2.7", "ended missed"}},
        {"the phone ends while ringing",
         CallState::Ringing,
         [](ControllerRig& r) { r.controller.Shutdown(); },
         {"in alice 192.0.2.7", "ended missed"}},
        {"placed, accepted, hung up",
         CallState::AwaitingAnswer,
         [](ControllerRig& r) {
             // The accept adds "answered"; without it the same call would not close as "ended
             // answered".
             r.controller.OnNetMessage(wire::kCallAccept, {});
             r.controller.OnDisconnectCommand();
         },
         {"out bob 127.0.0.1:4501", "answered", "ended answered"}},
        {"placed, rejected",
         CallState::AwaitingAnswer,
         [](ControllerRig& r) { r.controller.OnNetMessage(wire::kCallReject, {}); },
         {"out bob 127.0.0.1:4501", "ended rejected"}},
        {"placed, stopped",
         CallState::AwaitingAnswer,
         [](ControllerRig& r) { r.controller.OnStopCommand(); },
         {"out bob 127.0.0.1:4501", "ended missed"}},
        {"placed, no response",
         CallState::AwaitingAnswer,
         [](ControllerRig& r) { r.controller.OnNetLinkClosed(0); },
         {"out bob 127.0.0.1:4501", "ended missed"}},
        {"placed, not reached",
         CallState::Dialling,
         [](ControllerRig& r) { r.controller.OnNetConnectFailed(111); },
         {"out bob 127.0.0.1:4501", "ended failed"}},
        {"a connection that never offered a call",
         CallState::Accepted,
         [](ControllerRig& r) { r.controller.OnNetLinkClosed(0); },
         {}},
    };
    // The kinds of ending are coarser than the status texts: a stopped attempt and one without
    // response are both "ended missed", and so is a phone shut down while it rings. A connection
    // that never made an offer is no call and leaves no entry.
    for (const auto& c : cases) {
        ControllerRig r;
        Reach(r, c.from);
        c.end(r);
        r.Drain();
        // Comparing the complete list also catches an ending that is logged twice.
        EXPECT_EQ(r.log.events, c.events) << c.what;
        EXPECT_EQ(r.controller.State(), CallState::Idle) << c.what;
    }
}

TEST(CallControllerTest, AnOfferUnansweredForTheRingTimeOutEndsAsNoResponse) {
    ControllerRig r;
    Reach(r, CallState::AwaitingAnswer);
    // The clock starts with the offer. It must exist before the tick is delivered, hence the fatal
    // check.
    ASSERT_EQ(r.timers.running.at(timer::kRingTimeout), 60000);
    r.controller.OnTimer(timer::kRingTimeout);
    EXPECT_EQ(r.controller.State(), CallState::Idle);
    EXPECT_EQ(r.status.StatusText(), "No response");
    EXPECT_EQ(r.view.mode, ConnectMode::Connect);
    EXPECT_TRUE(r.view.optionsEnabled);
    // Take() empties the log, so it is kept in a variable; the search and its end marker have to
    // come from the same container.
    const Log net = r.net.Take();
    // Looks for the listener alone and leaves the other steps of the ending open.
    EXPECT_NE(std::find(net.begin(), net.end(), "StartListener 4600"), net.end());
    EXPECT_EQ(r.log.events.back(), "ended missed");
    EXPECT_FALSE(r.timers.Running(timer::kRingTimeout));

    // An answer in time stops the clock; 0 rings for ever.
    ControllerRig answered;
    Reach(answered, CallState::AwaitingAnswer);
    answered.controller.OnNetMessage(wire::kCallAccept, {});
    EXPECT_FALSE(answered.timers.Running(timer::kRingTimeout));
    answered.controller.OnTimer(timer::kRingTimeout);  // late: changes nothing
    EXPECT_EQ(answered.controller.State(), CallState::Established);
    ControllerRig endless;
    // Has to come before Reach, since the clock is started on the way to AwaitingAnswer.
    endless.controller.SetRingTimeout(0);
    Reach(endless, CallState::AwaitingAnswer);
    EXPECT_FALSE(endless.timers.Running(timer::kRingTimeout));
}

}  // namespace vorma
