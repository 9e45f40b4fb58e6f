// One phone per user: a second start brings the first forward and ends with 0, and a
// rendezvous left behind by a crashed phone does not stop the next start. Checked in one
// process and with the real program started twice.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <memory>

#include "tests/app/PhoneRig.h"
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
        for (const char* sub : {"run", "config", "home"}) QDir(root_.path()).mkdir(sub);
        ::chmod(QFile::encodeName(Path("run")).constData(), 0700);
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("QT_QPA_PLATFORM", "offscreen");
        env_.insert("XDG_RUNTIME_DIR", Path("run"));
        env_.insert("XDG_CONFIG_HOME", Path("config"));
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
    QProcess* Start() {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env_);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setWorkingDirectory(Path("home"));
        p->start(QStringLiteral(VORMAPHONE_PATH), {});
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
        QFile::remove(QDir(Path("home")).filePath("address.book"));
        QProcess* phone = Start();
        ASSERT_TRUE(WaitFor([&] { return Holds(phone); }, 20000));
        ASSERT_EQ(::kill(static_cast<pid_t>(phone->processId()), signal), 0);
        ASSERT_TRUE(phone->waitForFinished(20000));
        EXPECT_EQ(phone->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(phone->exitCode(), 0);
        EXPECT_TRUE(QFile::exists(Path("config") + "/Vorma Media/VormaPhone.conf"));
        EXPECT_TRUE(QFile::exists(QDir(Path("home")).filePath("address.book")));
    }
}

}  // namespace
}  // namespace vorma
