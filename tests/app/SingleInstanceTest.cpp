// One phone per user: a second start brings the first forward and ends with 0, and a
// rendezvous left behind by a crashed phone does not stop the next start. Checked in one
// process and with the real program started twice.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <memory>

#include "tests/app/PhoneRig.h"
#include "addressbook/AddressBook.h"
#include "app/SingleInstance.h"

namespace vorma {
namespace {

using test::WaitFor;

TEST(SingleInstanceTest, SecondClaimAsksTheFirstToComeForward) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.Claim());
    QSignalSpy forward(&first, &SingleInstance::forwardRequested);
    SingleInstance second(dir.path());
    EXPECT_FALSE(second.Claim());
    EXPECT_TRUE(WaitFor([&] { return forward.count() == 1; }));
    EXPECT_TRUE(first.ServerPath().contains(QStringLiteral("VormaPhoneClass")));
}

// The address and the launcher's token reach the running instance as they were given;
// line breaks and control characters in them cannot add lines of their own.
TEST(SingleInstanceTest, ALaterStartHandsOnItsAddressAndToken) {
    struct Case {
        SingleInstance::Request request;
        QString address;
        QByteArray token;
    };
    const Case cases[] = {
        {{}, {}, {}},
        {{"127.0.0.2:4600", "startup_TIME42"}, "127.0.0.2:4600", "startup_TIME42"},
        {{"host\ncall evil", "a\nend\ntoken b"}, "hostcall evil", "aendtoken b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        QTemporaryDir dir;
        SingleInstance first(dir.path());
        ASSERT_TRUE(first.Claim());
        QSignalSpy forward(&first, &SingleInstance::forwardRequested);
        SingleInstance second(dir.path());
        EXPECT_FALSE(second.Claim(c.request));
        ASSERT_TRUE(WaitFor([&] { return forward.count() >= 1; }));
        WaitFor([] { return false; }, 100);
        ASSERT_EQ(forward.count(), 1);
        EXPECT_EQ(forward[0][0].toString(), c.address);
        EXPECT_EQ(forward[0][1].toByteArray(), c.token);
    }
}

// Requests an instance did not write itself: an older phone's bare "forward", a request
// cut short, and one far beyond the bound, all only bring the phone forward.
TEST(SingleInstanceTest, DamagedRequestsOnlyBringThePhoneForward) {
    const QByteArray requests[] = {
        "forward\n",
        "forward\ncall host",
        "forward\ncall " + QByteArray(3 * SingleInstance::kMaxRequestBytes, 'x') + "\nend\n",
    };
    for (const QByteArray& request : requests) {
        QTemporaryDir dir;
        SingleInstance first(dir.path());
        ASSERT_TRUE(first.Claim());
        QSignalSpy forward(&first, &SingleInstance::forwardRequested);
        QLocalSocket peer;
        peer.connectToServer(first.ServerPath());
        ASSERT_TRUE(WaitFor([&] { return peer.state() == QLocalSocket::ConnectedState; }));
        peer.write(request);
        WaitFor([&] { return peer.bytesToWrite() == 0; });
        peer.disconnectFromServer();
        ASSERT_TRUE(WaitFor([&] { return forward.count() >= 1; }));
        WaitFor([] { return false; }, 100);
        ASSERT_EQ(forward.count(), 1);
        EXPECT_EQ(forward[0][0].toString(), QString());
    }
}

TEST(SingleInstanceTest, ALeftOverSocketFileDoesNotBlockTheNextStart) {
    QTemporaryDir dir;
    SingleInstance probe(dir.path());
    // A socket file with nobody behind it, as a crash leaves it.
    QFile stale(probe.ServerPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance next(dir.path());
    ASSERT_TRUE(next.Claim());
    QSignalSpy forward(&next, &SingleInstance::forwardRequested);
    SingleInstance later(dir.path());
    EXPECT_FALSE(later.Claim());
    EXPECT_TRUE(WaitFor([&] { return forward.count() == 1; }));
}

// The real program, each start with the same private folders.
class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        for (const char* sub : {"run", "config", "home", "data"}) QDir(root_.path()).mkdir(sub);
        ::chmod(QFile::encodeName(Path("run")).constData(), 0700);
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("QT_QPA_PLATFORM", "offscreen");
        env_.insert("XDG_RUNTIME_DIR", Path("run"));
        env_.insert("XDG_CONFIG_HOME", Path("config"));
        env_.insert("XDG_DATA_HOME", Path("data"));
        env_.insert("HOME", Path("home"));
    }
    void TearDown() override {
        for (auto& p : started_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
    QString Path(const char* sub) const { return QDir(root_.path()).filePath(sub); }
    QProcess* Start(const QStringList& arguments = {}) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env_);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setWorkingDirectory(Path("home"));
        p->start(QStringLiteral(VORMAPHONE_PATH), arguments);
        EXPECT_TRUE(p->waitForStarted(10000));
        started_.push_back(std::move(p));
        return started_.back().get();
    }
    // The lock of the running instance names its process.
    bool Holds(QProcess* p) {
        QDir run(Path("run"));
        for (const QString& f : run.entryList({"VormaPhoneClass-*.lock"}, QDir::Files)) {
            QFile lock(run.filePath(f));
            if (lock.open(QIODevice::ReadOnly) &&
                lock.readLine().trimmed().toLongLong() == p->processId())
                return run.entryList({"VormaPhoneClass-*"}, QDir::System).size() > 0;
        }
        return false;
    }

    QTemporaryDir root_;
    QProcessEnvironment env_;
    std::vector<std::unique_ptr<QProcess>> started_;
};

TEST_F(ProgramTest, SecondStartEndsWithZeroAndTheFirstRunsOn) {
    QProcess* first = Start();
    ASSERT_TRUE(WaitFor([&] { return Holds(first); }, 20000));
    QProcess* second = Start();
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ProgramTest, ACrashedInstanceDoesNotStopTheNextStart) {
    QProcess* crashed = Start();
    ASSERT_TRUE(WaitFor([&] { return Holds(crashed); }, 20000));
    crashed->kill();
    ASSERT_TRUE(crashed->waitForFinished(10000));
    QProcess* next = Start();
    ASSERT_TRUE(WaitFor([&] { return Holds(next); }, 20000));
    EXPECT_EQ(next->state(), QProcess::Running);
    QProcess* third = Start();
    ASSERT_TRUE(third->waitForFinished(15000));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_EQ(next->state(), QProcess::Running);
}

// A session that ends sends SIGTERM (a terminal SIGHUP, Ctrl+C SIGINT): the phone shuts
// down like "power", stores its settings and its address book and ends with 0.
TEST_F(ProgramTest, ATerminationSignalEndsThePhoneWithItsFilesStored) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QDir(Path("config")).removeRecursively();
        QDir(Path("data")).removeRecursively();
        // An older phone's book in the folder it is started from is taken over.
        AddressBook old;
        old.entries[0] = MakeAddressEntry("Bea", "127.0.0.2:4600", "");
        old.count = 1;
        ASSERT_TRUE(old.Save(QDir(Path("home")).filePath("address.book").toStdString()));
        QProcess* phone = Start();
        ASSERT_TRUE(WaitFor([&] { return Holds(phone); }, 20000));
        ASSERT_EQ(::kill(static_cast<pid_t>(phone->processId()), signal), 0);
        ASSERT_TRUE(phone->waitForFinished(20000));
        EXPECT_EQ(phone->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(phone->exitCode(), 0);
        EXPECT_TRUE(QFile::exists(Path("config") + "/Vorma Media/VormaPhone.conf"));
        AddressBook stored;
        EXPECT_EQ(stored.Load(Path("data").toStdString() + "/vormaphone/address.book").status,
                  AddressBook::LoadResult::Status::Loaded);
        EXPECT_EQ(stored.ToBytes(), old.ToBytes());
        EXPECT_TRUE(QFile::exists(QDir(Path("home")).filePath("address.book")));
    }
}

// What needs no display: help, version, and the one-line refusals.
TEST_F(ProgramTest, CommandLineAnswersWithoutADisplay) {
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* out;  // in standard output
        const char* err;  // the one line of standard error
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage:", ""},
        {{"--version"}, 0, "vormaphone 3.", ""},
        {{"--bogus"}, 2, "", "vormaphone: Unknown option 'bogus'. (see vormaphone --help)"},
        {{"vormaphone:host:99999"}, 2, "", "port must be a number from 1 to 65535"},
        {{"a", "b"}, 2, "", "vormaphone: one address at most (see vormaphone --help)"},
    };
    QProcessEnvironment env = env_;
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VORMAPHONE_PATH), c.arguments);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), c.exitCode);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_TRUE(out.contains(c.out)) << out.toStdString();
        if (*c.err) {
            EXPECT_TRUE(err.contains(c.err)) << err.toStdString();
            EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        } else {
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        }
    }
}

// Whether a call reaches 127.0.0.2:`callee.port`, where the running phone's call must
// arrive: its first bytes are a plain call offer's header or the start of an encrypted
// one (a TLS handshake record).
bool CallArrives(test::RawListener& callee) {
    test::ScriptedPeer peer;
    peer.fd = callee.Accept(15000);
    if (peer.fd < 0) return false;
    pollfd q{peer.fd, POLLIN, 0};
    if (!WaitFor([&] { return ::poll(&q, 1, 0) == 1; })) return false;
    std::uint8_t first[2];
    if (::recv(peer.fd, first, sizeof first, MSG_WAITALL) != sizeof first) return false;
    const bool plainOffer = first[0] == kMessageMarker &&
                            first[1] == static_cast<std::uint8_t>(MessageType::CallOffer);
    const bool tlsHandshake = first[0] == 0x16 && first[1] == 0x03;
    return plainOffer || tlsHandshake;
}

constexpr std::uint32_t kSecondLoopback = 0x7F000002;

TEST_F(ProgramTest, ASecondStartWithAnAddressHasTheRunningPhoneCall) {
    QProcess* first = Start();
    ASSERT_TRUE(WaitFor([&] { return Holds(first); }, 20000));
    for (const char* form : {"127.0.0.2:%1", "vormaphone:127.0.0.2:%1", "vormaphone://127.0.0.2:%1/"}) {
        SCOPED_TRACE(form);
        test::RawListener callee(kSecondLoopback);
        QProcess* second = Start({QString::fromLatin1(form).arg(callee.port)});
        ASSERT_TRUE(second->waitForFinished(15000));
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_TRUE(CallArrives(callee));
        // The callee hung up unanswered: the phone is idle again for the next form.
        WaitFor([] { return false; }, 500);
    }
    EXPECT_EQ(first->state(), QProcess::Running);
}

// The first start calls at once.
TEST_F(ProgramTest, AFirstStartWithAnAddressCalls) {
    test::RawListener callee(kSecondLoopback);
    QProcess* phone = Start({QStringLiteral("127.0.0.2:%1").arg(callee.port)});
    EXPECT_TRUE(CallArrives(callee));
    EXPECT_EQ(phone->state(), QProcess::Running);
}

}  // namespace
}  // namespace vorma
