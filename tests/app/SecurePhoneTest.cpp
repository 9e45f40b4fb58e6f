// Encrypted calls between phones as their users see them: how each call travels and who
// the partner is, a partner whose identity has changed, who may ring, and phones of the
// plain protocol on either end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/mainwindow/ButtonTable.h"
#include "net/PhoneIdentity.h"
#include "tests/app/PhoneRig.h"
#include "app/stats/StatisticsView.h"

namespace vorma {
namespace {

using test::RawListener;
using test::ScriptedPeer;
using test::TestPhone;
using test::WaitFor;

QString Code(const PhoneIdentity& identity) {
    return QString::fromLatin1(ShortCode(identity.GetFingerprint()).c_str());
}

// A phone with a key of its own; `settings` may change who may ring and plain calls.
struct SecureTestPhone : TestPhone {
    explicit SecureTestPhone(const std::string& name, std::function<void(Settings&)> settings = {},
                             std::shared_ptr<const PhoneIdentity> key = PhoneIdentity::Ephemeral(),
                             std::uint16_t atPort = 0)
        : TestPhone(name, false,
                    [&](Settings& s, PhoneParts& parts) {
                        parts.identity = key;
                        if (atPort != 0) s.NetworkPort = atPort;
                        if (settings) settings(s);
                    }),
          identity(std::move(key)) {
        if (atPort != 0) port = atPort;
    }
    std::shared_ptr<const PhoneIdentity> identity;
};

void Ring(TestPhone& caller, TestPhone& callee) {
    caller.Call(callee);
    ASSERT_TRUE(WaitFor([&] { return callee.State() == CallState::Ringing; }));
    ASSERT_TRUE(WaitFor([&] { return caller.State() == CallState::AwaitingAnswer; }));
}

void HangUp(TestPhone& a, TestPhone& b) {
    a.phone->OnCommand(command::Disconnect);
    ASSERT_TRUE(WaitFor([&] { return a.Listening() && b.Listening(); }));
}

TEST(SecurePhoneTest, TwoPhonesCallEncryptedBothWaysAndShowEachOthersCode) {
    SecureTestPhone a("alpha"), b("bravo");
    for (const bool aCalls : {true, false}) {
        SCOPED_TRACE(aCalls ? "alpha calls bravo" : "bravo calls alpha");
        SecureTestPhone& caller = aCalls ? a : b;
        SecureTestPhone& callee = aCalls ? b : a;
        Ring(caller, callee);
        // At first the callee knows no one: the caller's key is shown as unknown. Then
        // alpha, which has called bravo as "partner", knows bravo's key by that name.
        EXPECT_EQ(callee.incoming.identity, "Encrypted, code " + Code(*caller.identity) +
                                                (aCalls ? " (unknown identity)" : " (partner)"));
        callee.C().OnAnswerYes();
        ASSERT_TRUE(WaitFor([&] { return caller.State() == CallState::Established; }));
        // Each side sees the code that the other phone prints as its own.
        EXPECT_EQ(caller.C().SecurityText(),
                  "encrypted, code " + Code(*callee.identity) + " (partner)");
        EXPECT_TRUE(
            callee.C().SecurityText().startsWith("encrypted, code " + Code(*caller.identity)));
        for (SecureTestPhone* p : {&caller, &callee}) {
            // Once the call's first status has gone, the status line says how it travels.
            p->C().OnTimer(timer::kStatusClear);
            EXPECT_TRUE(p->Status().startsWith("Encrypted, code ")) << p->Status().toStdString();
            p->phone->OnCommand(command::OpenStatistics);
            ASSERT_TRUE(p->phone->Statistics());
            EXPECT_TRUE(p->phone->Statistics()->Inputs().security.startsWith("encrypted"));
            p->phone->OnCommand(command::CloseStatistics);
        }
        HangUp(caller, callee);
    }
    // The caller remembered its partner's key with the entry on the first call.
    ASSERT_EQ(a.phone->Identities().Entries().size(), 1u);
    EXPECT_EQ(a.phone->Identities().Entries()[0].fingerprint, b.identity->GetFingerprint());
}

TEST(SecurePhoneTest, AChangedIdentityStopsTheCallBeforeAnyOfferUntilTheUserSaysYes) {
    SecureTestPhone a("alpha");
    auto b = std::make_unique<SecureTestPhone>("bravo");
    const std::uint16_t port = b->port;
    Ring(a, *b);
    b->C().OnAnswerNo();
    ASSERT_TRUE(WaitFor([&] { return a.Listening() && b->Listening(); }));
    // Another phone with another key now answers at the same address.
    b.reset();
    SecureTestPhone impostor("bravo", {}, PhoneIdentity::Ephemeral(), port);
    ASSERT_TRUE(impostor.Listening());
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "Yes" : "No");
        a.boxes.yesNo.clear();
        a.Call(impostor);
        ASSERT_TRUE(WaitFor([&] { return !a.boxes.yesNo.empty(); }));
        EXPECT_TRUE(a.boxes.yesNo[0].first.startsWith("The identity of partner has changed"));
        EXPECT_TRUE(a.boxes.yesNo[0].first.endsWith("Continue?"));
        // Nothing reached the other phone: it never rang and listens again.
        ASSERT_TRUE(WaitFor([&] { return impostor.Listening(); }));
        EXPECT_EQ(impostor.ring.starts, 0);
        a.boxes.yesNo[0].second(answer);
        if (!answer) {
            EXPECT_EQ(a.State(), CallState::Idle);
            EXPECT_EQ(a.Status(), "Connection stopped");
            EXPECT_EQ(a.phone->Identities().Entries()[0].fingerprint.size(), 32u);
            EXPECT_NE(a.phone->Identities().Entries()[0].fingerprint,
                      impostor.identity->GetFingerprint());
            continue;
        }
        ASSERT_TRUE(WaitFor([&] { return impostor.State() == CallState::Ringing; }));
        EXPECT_EQ(a.boxes.yesNo.size(), 1u);
        EXPECT_EQ(a.phone->Identities().Entries()[0].fingerprint,
                  impostor.identity->GetFingerprint());
        EXPECT_FALSE(a.phone->Identities().Entries()[0].verified);
    }
    impostor.C().OnAnswerYes();
    ASSERT_TRUE(WaitFor([&] { return a.State() == CallState::Established; }));
    // The users compare the code by voice; a double click on the statistics view's line
    // then marks it verified.
    a.boxes.yesNo.clear();
    a.phone->OnCommand(command::OpenStatistics);
    StatisticsView* view = a.phone->Statistics();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->Inputs().security.contains("double-click"));
    QTest::mouseDClick(view, Qt::LeftButton, {}, SecurityLineRect().center());
    ASSERT_EQ(a.boxes.yesNo.size(), 1u);
    EXPECT_TRUE(a.boxes.yesNo[0].first.contains(Code(*impostor.identity)));
    a.boxes.yesNo[0].second(true);
    EXPECT_TRUE(a.phone->Identities().Entries()[0].verified);
    EXPECT_TRUE(a.C().SecurityText().endsWith("(partner, verified)"));
    EXPECT_FALSE(view->Inputs().security.contains("double-click"));
}

TEST(SecurePhoneTest, OnlyKnownIdentitiesMayRingWhenTheSettingSaysSo) {
    SecureTestPhone stranger("stranger");
    SecureTestPhone guarded("guarded", [](Settings& s) { s.OnlyKnownCallers = 1; });
    stranger.Call(guarded);
    ASSERT_TRUE(WaitFor([&] { return stranger.State() == CallState::Idle; }));
    EXPECT_EQ(stranger.Status(), "Connection rejected");
    EXPECT_EQ(guarded.ring.starts, 0);
    EXPECT_FALSE(guarded.incoming.open);
    ASSERT_EQ(guarded.C().RefusedCalls().size(), 1u);
    EXPECT_EQ(guarded.C().RefusedCalls()[0].callerName, "stranger");
    EXPECT_EQ(guarded.Status(), "Refused calls: 1");
    ASSERT_TRUE(WaitFor([&] { return guarded.Listening(); }));

    // Once the address book knows the caller's key, it rings.
    guarded.phone->Identities().Remember("somewhere", "Stranger Danger",
                                         stranger.identity->GetFingerprint());
    Ring(stranger, guarded);
    EXPECT_EQ(guarded.incoming.identity,
              "Encrypted, code " + Code(*stranger.identity) + " (Stranger Danger)");
}

TEST(SecurePhoneTest, PhonesOfThePlainProtocolCallAndAreCalledOnlyWhenPlainCallsAreAllowed) {
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        SecureTestPhone phone("phone", [&](Settings& s) { s.PlainCallsAllowed = allowed; });
        TestPhone old("old");  // no key: this phone speaks only the plain protocol

        // The plain phone calls.
        old.Call(phone);
        if (allowed) {
            ASSERT_TRUE(WaitFor([&] { return phone.State() == CallState::Ringing; }));
            EXPECT_EQ(phone.incoming.identity, "Not encrypted");
            phone.C().OnAnswerYes();
            ASSERT_TRUE(WaitFor([&] { return old.State() == CallState::Established; }));
            phone.C().OnTimer(timer::kStatusClear);
            EXPECT_EQ(phone.Status(), "Not encrypted");
            HangUp(phone, old);
        } else {
            ASSERT_TRUE(WaitFor([&] { return old.State() == CallState::Idle; }));
            EXPECT_EQ(old.Status(), "Connection rejected");
            EXPECT_EQ(phone.ring.starts, 0);
            EXPECT_EQ(phone.C().RefusedCalls().size(), 1u);
            ASSERT_TRUE(WaitFor([&] { return phone.Listening() && old.Listening(); }));
        }

        // The phone calls the plain one: TLS first, then plain when that is allowed.
        phone.Call(old);
        if (allowed) {
            ASSERT_TRUE(WaitFor([&] { return old.State() == CallState::Ringing; }, 20000));
            EXPECT_EQ(phone.C().SecurityText(), "not encrypted");
            old.C().OnAnswerYes();
            ASSERT_TRUE(WaitFor([&] { return phone.State() == CallState::Established; }));
        } else {
            ASSERT_TRUE(WaitFor([&] { return !phone.boxes.shown.empty(); }, 20000));
            EXPECT_TRUE(phone.boxes.shown.back().second.contains("does not encrypt calls"));
            EXPECT_EQ(old.ring.starts, 0);
        }
    }
}

TEST(SecurePhoneTest, AScriptedPlainPeerIsMarkedNotEncryptedAndRefusedWhenPlainIsOff) {
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        SecureTestPhone phone("phone", [&](Settings& s) { s.PlainCallsAllowed = allowed; });
        ScriptedPeer peer(phone.port);
        ASSERT_GE(peer.fd, 0);
        peer.Offer("scripted");
        if (allowed) {
            ASSERT_TRUE(WaitFor([&] { return phone.State() == CallState::Ringing; }));
            EXPECT_EQ(phone.incoming.identity, "Not encrypted");
            continue;
        }
        std::vector<std::uint8_t> types;
        EXPECT_TRUE(peer.ReadToEnd(&types));
        EXPECT_EQ(types, std::vector<std::uint8_t>{wire::kCallReject});
        EXPECT_EQ(phone.ring.starts, 0);
        ASSERT_TRUE(WaitFor([&] { return phone.Listening(); }));
    }
}

}  // namespace
}  // namespace vorma
