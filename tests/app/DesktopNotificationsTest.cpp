// The call notifications on a real D-Bus session bus (tools/with-session-bus.sh): with
// dunst as the desktop's notification server, answered and rejected through dunst's own
// action menu; with a small recording server of the test's own, for the exact call; and
// with no server at all, where the phone must work on as before.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>

#include "tests/app/PhoneRig.h"

namespace vorma {
namespace {

using test::TestPhone;
using test::WaitFor;

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

QString Env(const char* name) {
    return qEnvironmentVariable(name);
}

bool ServerRuns() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kService);
}

#define REQUIRE_BUS()                                                                       \
    do {                                                                                    \
        if (!Env("VORMA_TEST_NO_BUS").isEmpty())                                            \
            GTEST_SKIP() << "no D-Bus session: " << Env("VORMA_TEST_NO_BUS").toStdString(); \
        if (!QDBusConnection::sessionBus().isConnected())                                   \
            GTEST_SKIP() << "no D-Bus session bus (run under tools/with-session-bus.sh)";   \
    } while (false)

#define REQUIRE_DUNST()                                                               \
    do {                                                                              \
        REQUIRE_BUS();                                                                \
        if (Env("VORMA_TEST_NOTIFICATION_DAEMON") != "dunst")                         \
            GTEST_SKIP() << "no notification daemon: "                                \
                         << (Env("VORMA_TEST_NO_DAEMON").isEmpty()                    \
                                 ? std::string("run under tools/with-session-bus.sh " \
                                               "--notification-daemon")               \
                                 : Env("VORMA_TEST_NO_DAEMON").toStdString());        \
    } while (false)

#define REQUIRE_NO_SERVER()                                                             \
    do {                                                                                \
        REQUIRE_BUS();                                                                  \
        if (ServerRuns()) GTEST_SKIP() << "this bus has a notification server already"; \
    } while (false)

// dunstctl, run without blocking the event loop the phones need.
QString Dunstctl(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("dunstctl"), args);
    if (!WaitFor([&] { return p.state() == QProcess::NotRunning; })) return QString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

int Displayed() {
    return Dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}).toInt();
}

// Invokes an action of the newest notification the way a user does, through dunst's
// context menu, whose menu program picks the line with `label`.
void PickInDunst(const QString& label) {
    QFile pick(Env("VORMA_TEST_DUNST_PICK"));
    ASSERT_TRUE(pick.open(QIODevice::WriteOnly | QIODevice::Truncate));
    pick.write(label.toUtf8());
    pick.close();
    Dunstctl({QStringLiteral("context")});
}

// A callee with the real notification service of the session bus, and a caller.
struct CallRig {
    TestPhone callee{"Bob", false,
                     [](Settings&, PhoneParts& parts) { parts.notifications = nullptr; }};
    TestPhone caller{"Ann <b>&amp;</b>"};

    bool Ring() {
        caller.Call(callee);
        return WaitFor([&] { return callee.State() == CallState::Ringing; });
    }
};

TEST(DunstNotificationsTest, RingingCallIsAnsweredOrRejectedThroughTheDaemon) {
    REQUIRE_DUNST();
    struct Case {
        const char* label;
        CallState callee;
        const char* callerStatus;
    };
    for (const Case c : {Case{"Answer", CallState::Established, "Connection established"},
                         Case{"Reject", CallState::Idle, "Connection rejected"}}) {
        SCOPED_TRACE(c.label);
        CallRig r;
        ASSERT_TRUE(r.Ring());
        ASSERT_TRUE(WaitFor([&] { return r.callee.phone->Notifier().RingingId() != 0; }));
        EXPECT_EQ(Displayed(), 1);
        PickInDunst(c.label);
        ASSERT_TRUE(WaitFor([&] { return r.callee.State() == c.callee; }));
        EXPECT_TRUE(WaitFor([&] { return r.caller.Status() == c.callerStatus; }));
        // The dialog went with the answer, and so did the notification.
        EXPECT_FALSE(r.callee.incoming.open);
        EXPECT_TRUE(WaitFor([] { return Displayed() == 0; }));
        Dunstctl({QStringLiteral("close-all")});
    }
}

// Answered in the dialog, or missed: the phone itself withdraws the notification, and a
// missed call leaves one of its own.
TEST(DunstNotificationsTest, NotificationIsWithdrawnAndAMissedCallTold) {
    REQUIRE_DUNST();
    {
        CallRig r;
        ASSERT_TRUE(r.Ring());
        ASSERT_TRUE(WaitFor([] { return Displayed() == 1; }));
        r.callee.C().OnAnswerYes();
        EXPECT_TRUE(WaitFor([] { return Displayed() == 0; }));
    }
    CallRig r;
    ASSERT_TRUE(r.Ring());
    ASSERT_TRUE(WaitFor([&] { return r.callee.phone->Notifier().RingingId() != 0; }));
    r.caller.phone->OnCommand(command::StopConnection);
    ASSERT_TRUE(WaitFor([&] { return r.callee.C().MissedCalls() == 1; }));
    // The ringing one goes, the missed-call one comes.
    QString history;
    EXPECT_TRUE(WaitFor([&] {
        Dunstctl({QStringLiteral("close-all")});
        history = Dunstctl({QStringLiteral("history")});
        return history.contains("Missed call from");
    }));
    EXPECT_TRUE(history.contains("Incoming call")) << history.toStdString();
    // The caller's markup reached dunst ("markup = full") as text, never as markup.
    EXPECT_TRUE(history.contains("Ann &lt;b&gt;&amp;amp;&lt;/b&gt;")) << history.toStdString();
    EXPECT_EQ(Displayed(), 0);
}

TEST(ServerlessBusTest, WithoutANotificationServerCallsRunAsBefore) {
    REQUIRE_NO_SERVER();
    CallRig r;
    ASSERT_TRUE(r.Ring());
    r.callee.C().OnAnswerYes();
    EXPECT_TRUE(WaitFor([&] { return r.caller.State() == CallState::Established; }));
    r.caller.phone->OnCommand(command::Disconnect);
    ASSERT_TRUE(WaitFor([&] { return r.callee.State() == CallState::Idle; }));
    ASSERT_TRUE(r.Ring());
    r.caller.phone->OnCommand(command::StopConnection);
    EXPECT_TRUE(WaitFor([&] { return r.callee.C().MissedCalls() == 1; }));
    EXPECT_EQ(r.callee.phone->Notifier().RingingId(), 0u);
    EXPECT_TRUE(r.callee.boxes.shown.empty());
}

// A notification server of the test's own on a connection of its own: records each call
// as the bus delivered it and sends ActionInvoked as a server does.
class RecordingServer : public QDBusVirtualObject {
  public:
    explicit RecordingServer(bool markup)
        : bus_(QDBusConnection::connectToBus(Env("DBUS_SESSION_BUS_ADDRESS"),
                                             QStringLiteral("recorder"))),
          markup_(markup) {}
    ~RecordingServer() override {
        bus_.unregisterObject(kPath);
        bus_.unregisterService(kService);
        QDBusConnection::disconnectFromBus(QStringLiteral("recorder"));
    }
    bool Register() {
        return bus_.registerVirtualObject(kPath, this) && bus_.registerService(kService);
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
        if (m.member() == "GetCapabilities") {
            QStringList caps{QStringLiteral("actions")};
            if (markup_) caps << QStringLiteral("body-markup");
            c.send(m.createReply(QVariant(caps)));
        } else if (m.member() == "Notify") {
            notifies.push_back(m);
            c.send(m.createReply(QVariant::fromValue(uint(notifies.size()))));
        } else if (m.member() == "CloseNotification") {
            closed.push_back(m.arguments().value(0).toUInt());
            c.send(m.createReply());
        } else {
            return false;
        }
        return true;
    }
    void Invoke(uint id, const QString& action) {
        QDBusMessage s =
            QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
        s << id << action;
        bus_.send(s);
    }
    std::vector<QDBusMessage> notifies;
    std::vector<uint> closed;

  private:
    QDBusConnection bus_;
    bool markup_;
};

TEST(ServerlessBusTest, NotifyCarriesIconUrgencyDesktopEntryAndActions) {
    REQUIRE_NO_SERVER();
    for (const bool markup : {true, false}) {
        SCOPED_TRACE(markup);
        RecordingServer server(markup);
        ASSERT_TRUE(server.Register());
        CallRig r;
        // The capabilities come first, before any call.
        QCoreApplication::processEvents();
        WaitFor([] { return false; }, 200);
        ASSERT_TRUE(r.Ring());
        ASSERT_TRUE(WaitFor([&] { return server.notifies.size() == 1; }));
        const QList<QVariant> a = server.notifies[0].arguments();
        ASSERT_EQ(a.size(), 8);
        EXPECT_EQ(server.notifies[0].signature(), "susssasa{sv}i");
        EXPECT_EQ(a[0].toString(), "Vorma VideoPhone");
        EXPECT_EQ(a[1].toUInt(), 0u);
        EXPECT_EQ(a[2].toString(), "vormaphone");
        EXPECT_EQ(a[3].toString(), "Incoming call");
        EXPECT_EQ(a[4].toString(), markup ? "Connection from Ann &lt;b&gt;&amp;amp;&lt;/b&gt;"
                                          : "Connection from Ann <b>&amp;</b>");
        EXPECT_EQ(a[5].toStringList(),
                  (QStringList{"default", "Show", "answer", "Answer", "reject", "Reject"}));
        const QVariantMap hints = qdbus_cast<QVariantMap>(a[6]);
        EXPECT_EQ(hints.value("urgency").metaType(), QMetaType::fromType<uchar>());
        EXPECT_EQ(hints.value("urgency").toInt(), 2);
        EXPECT_EQ(hints.value("desktop-entry").toString(), "com.vormamedia.VormaPhone");
        EXPECT_EQ(hints.value("category").toString(), "call.incoming");
        EXPECT_EQ(a[7].toInt(), 0);

        // Another program's notification answers nothing; ours does.
        ASSERT_TRUE(WaitFor([&] { return r.callee.phone->Notifier().RingingId() == 1; }));
        server.Invoke(7, QStringLiteral("answer"));
        WaitFor([] { return false; }, 200);
        EXPECT_EQ(r.callee.State(), CallState::Ringing);
        server.Invoke(1, markup ? QStringLiteral("answer") : QStringLiteral("reject"));
        EXPECT_TRUE(WaitFor([&] {
            return r.callee.State() == (markup ? CallState::Established : CallState::Idle);
        }));
        EXPECT_TRUE(WaitFor([&] { return server.closed == std::vector<uint>{1}; }));
    }
}

}  // namespace
}  // namespace vorma
