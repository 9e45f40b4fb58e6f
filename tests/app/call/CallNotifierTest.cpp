// The call notifications over a recording service: what is shown, what is withdrawn and
// when, and which server reports reach the call.
#include <gtest/gtest.h>

#include "app/call/CallNotifier.h"
#include "tests/app/CallFakes.h"

namespace vorma {
namespace {

using test::FakeNotificationService;

struct NotifierRig {
    FakeNotificationService service;
    std::vector<std::string> answers;
    CallNotifier notifier{
        service,
        {[this] { answers.push_back("answer"); }, [this] { answers.push_back("reject"); },
         [this] { answers.push_back("show"); }}};
};

TEST(CallNotifierTest, RingingNotificationAsksForAnAnswerAndNeverExpires) {
    NotifierRig r;
    r.notifier.Ringing("alice");
    ASSERT_EQ(r.service.shown.size(), 1u);
    const DesktopNotification& n = r.service.shown[0];
    EXPECT_EQ(n.summary, "Incoming call");
    EXPECT_EQ(n.body, "Connection from alice");
    EXPECT_EQ(n.actions, (QStringList{"default", "Show", "answer", "Answer", "reject", "Reject"}));
    EXPECT_TRUE(n.critical);
    EXPECT_EQ(n.category, "call.incoming");
    EXPECT_EQ(n.timeoutMs, 0);

    r.notifier.Missed("bob");
    ASSERT_EQ(r.service.shown.size(), 2u);
    const DesktopNotification& m = r.service.shown[1];
    EXPECT_EQ(m.summary, "Missed call");
    EXPECT_EQ(m.body, "Missed call from bob");
    EXPECT_FALSE(m.critical);
    EXPECT_EQ(m.category, "call.unanswered");
    EXPECT_EQ(m.timeoutMs, -1);

    r.notifier.Refused("<i>eve</i>", "unknown identity");
    ASSERT_EQ(r.service.shown.size(), 3u);
    EXPECT_EQ(r.service.shown[2].summary, "Refused call");
    EXPECT_EQ(r.service.shown[2].body,
              "Refused a call from &lt;i&gt;eve&lt;/i&gt; (unknown identity)");
    EXPECT_TRUE(r.service.shown[2].actions.isEmpty());
}

// A caller names itself: its name must never become markup of the server.
TEST(CallNotifierTest, CallersNameIsShownAsPlainText) {
    const QString name = "<b>evil</b> & <img src=\"file:///x\"/>";
    for (const bool markup : {true, false}) {
        SCOPED_TRACE(markup);
        NotifierRig r;
        r.service.markup = markup;
        r.notifier.Ringing(name);
        r.notifier.Missed(name);
        ASSERT_EQ(r.service.shown.size(), 2u);
        const QString ringing = r.service.shown[0].body;
        const QString missed = r.service.shown[1].body;
        if (markup) {
            EXPECT_EQ(ringing,
                      "Connection from &lt;b&gt;evil&lt;/b&gt; &amp; &lt;img "
                      "src=&quot;file:///x&quot;/&gt;");
            EXPECT_FALSE(missed.contains('<'));
        } else {
            EXPECT_EQ(ringing, "Connection from " + name);
            EXPECT_EQ(missed, "Missed call from " + name);
        }
    }
}

TEST(CallNotifierTest, RingingNotificationIsWithdrawnWhenTheRingingEnds) {
    struct Case {
        const char* name;
        bool missed;
    };
    for (const Case c : {Case{"answered or rejected", false}, Case{"missed", true}}) {
        SCOPED_TRACE(c.name);
        NotifierRig r;
        r.notifier.Ringing("alice");
        const std::uint32_t id = r.service.Reply();
        EXPECT_EQ(r.notifier.RingingId(), id);
        if (c.missed)
            r.notifier.Missed("alice");
        else
            r.notifier.RingingEnded();
        EXPECT_EQ(r.service.withdrawn, (std::vector<std::uint32_t>{id}));
        EXPECT_EQ(r.notifier.RingingId(), 0u);
        EXPECT_EQ(r.service.shown.size(), c.missed ? 2u : 1u);
        // Withdrawn once only.
        r.notifier.RingingEnded();
        EXPECT_EQ(r.service.withdrawn.size(), 1u);
    }
}

// The server's reply with the id can come after the call has stopped ringing, or after
// the next call has begun to ring: that notification is withdrawn as soon as it is known.
TEST(CallNotifierTest, LateReplyOfAnEndedRingingIsWithdrawn) {
    NotifierRig r;
    r.notifier.Ringing("alice");
    r.notifier.RingingEnded();
    EXPECT_TRUE(r.service.withdrawn.empty());
    r.notifier.Ringing("bob");
    const std::uint32_t alice = r.service.Reply();
    EXPECT_EQ(r.service.withdrawn, (std::vector<std::uint32_t>{alice}));
    EXPECT_EQ(r.notifier.RingingId(), 0u);
    const std::uint32_t bob = r.service.Reply();
    EXPECT_EQ(r.notifier.RingingId(), bob);
    EXPECT_EQ(r.service.withdrawn.size(), 1u);
}

TEST(CallNotifierTest, ActionsReachTheCallOnlyFromOurNotifications) {
    struct Case {
        const char* action;
        bool onRinging;  // else on the missed-call notification
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"answer", true, {"answer"}}, {"reject", true, {"reject"}}, {"default", true, {"show"}},
        {"unknown", true, {}},        {"default", false, {"show"}}, {"answer", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.onRinging ? " ringing" : " missed"));
        NotifierRig r;
        r.notifier.Missed("bob");
        const std::uint32_t missed = r.service.Reply();
        r.notifier.Ringing("alice");
        const std::uint32_t ringing = r.service.Reply();
        // Another program's notification, and the id 0 no server hands out.
        r.notifier.OnActionInvoked(ringing + 50, "answer");
        r.notifier.OnActionInvoked(0, "answer");
        EXPECT_TRUE(r.answers.empty());
        r.notifier.OnActionInvoked(c.onRinging ? ringing : missed, c.action);
        EXPECT_EQ(r.answers, c.expected);
    }
}

// Closed by the user: the call rings on, nothing is withdrawn, and a late action on the
// closed notification does nothing.
TEST(CallNotifierTest, DismissedRingingNotificationLeavesTheCall) {
    NotifierRig r;
    r.notifier.Ringing("alice");
    const std::uint32_t id = r.service.Reply();
    r.notifier.OnClosed(id);
    EXPECT_EQ(r.notifier.RingingId(), 0u);
    r.notifier.OnActionInvoked(id, "answer");
    EXPECT_TRUE(r.answers.empty());
    r.notifier.RingingEnded();
    EXPECT_TRUE(r.service.withdrawn.empty());
}

// A server that never closes missed-call notifications: the phone keeps only the newest.
TEST(CallNotifierTest, TrackedMissedCallsAreBounded) {
    NotifierRig r;
    std::uint32_t first = 0, last = 0;
    for (std::size_t i = 0; i < CallNotifier::kMaxMissedTracked + 10; ++i) {
        r.notifier.Missed("bob");
        last = r.service.Reply();
        if (i == 0) first = last;
    }
    r.notifier.OnActionInvoked(first, "default");
    EXPECT_TRUE(r.answers.empty());
    r.notifier.OnActionInvoked(last, "default");
    EXPECT_EQ(r.answers, (std::vector<std::string>{"show"}));
}

}  // namespace
}  // namespace vorma
