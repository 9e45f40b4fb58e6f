// The program's files under real faults: a book that cannot be read, a settings file far
// too large, a full disk, links, the leftovers of a killed save.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <fstream>
#include <iterator>

#include "app/PhoneProgram.h"
#include "app/history/CallHistoryWindow.h"
#include "files/AtomicFile.h"
#include "tests/app/PhoneRig.h"
#include "tests/audio/FakeSoundLayer.h"
#include "tests/files/ScratchMounts.h"

namespace vorma {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so a comparison sees each changed byte. A file that cannot be
// opened gives an empty string, not an error.
std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a temporary folder of its own, which is removed with the fixture. The programs
// the tests build are locals of the test body, so they are gone before the fake desktop and the
// sound layer whose addresses they hold.
class ProgramFilesTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path().toStdString();
        settingsFile_ = root_ / "phone.conf";
        bookFile_ = root_ / "address.book";
    }
    // Stores default settings except for a free port, so that phones of tests running side by side
    // do not compete for one. The ASSERT leaves only this helper on failure; the calling test goes
    // on.
    void WriteSettings(const fs::path& file) {
        Settings s;
        s.NetworkPort = test::FreePort();
        ASSERT_EQ(SettingsStore(QString::fromStdString(file.string())).Save(s), 0);
    }
    // Takes settingsFile_ as it stands at the call, so a test that redirects it must do so first.
    // The program reads its files while it is being constructed: tests look at the messages and
    // the book before they call Start().
    std::unique_ptr<PhoneProgram> Program() {
        PhoneParts parts = desk_.DesktopParts();
        parts.chooser = nullptr;
        parts.mediaDevices.sound = &sound_;
        return std::make_unique<PhoneProgram>(
            ProgramFiles{QString::fromStdString(settingsFile_.string()), bookFile_,
                         root_ / "data" / "calls.history"},
            std::move(parts));
    }
    // The signal is connected before the power command, so it is caught even when the command
    // emits it at once.
    void RunAndEnd(PhoneProgram& program) {
        program.Start();
        bool finished = false;
        QObject::connect(&program, &PhoneProgram::finished, [&] { finished = true; });
        program.GetPhone().OnCommand(command::Power);
        ASSERT_TRUE(test::WaitFor([&] { return finished; }));
    }
    // Reads the disk through a fresh store, so the result shows what was written and not what the
    // running phone holds in memory.
    Settings Stored() {
        Settings s;
        SettingsStore(QString::fromStdString(settingsFile_.string())).Load(s);
        return s;
    }

    QTemporaryDir dir_;
    fs::path root_, settingsFile_, bookFile_;
    test::FakeDesktop desk_;
    audio::testing::FakeSoundLayer sound_;
    // Bound to a member of desk_, so it has to be declared after it: members are initialised in
    // the order of declaration.
    test::FakeMessageBoxes& boxes_ = desk_.boxes;
};

TEST_F(ProgramFilesTest, ABookThatCannotBeReadIsToldOnceAndNeverSavedOver) {
    WriteSettings(settingsFile_);
    // Reading a directory as a file fails for every user, root included, which taking away read
    // permission would not ensure.
    fs::create_directory(bookFile_);  // a folder of the book's name
    std::ofstream(bookFile_ / "inside") << "kept";
    auto program = Program();
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_TRUE(boxes_.shown[0].second.contains(QString::fromStdString(bookFile_.string())));
    EXPECT_TRUE(boxes_.shown[0].second.contains(QStringLiteral("Is a directory")));
    EXPECT_EQ(program->Book().count, 0u);
    // Without a change there might be nothing to save at exit, and the untouched folder would
    // prove little.
    program->Book().count = 1;  // an entry made in this run
    RunAndEnd(*program);
    EXPECT_TRUE(fs::is_directory(bookFile_));
    EXPECT_EQ(Contents(bookFile_ / "inside"), "kept");
    // No question about a failed save was asked either, so the exit did not try to write the book
    // and fail.
    EXPECT_TRUE(boxes_.retries.empty());
    EXPECT_EQ(boxes_.shown.size(), 1u);
}

TEST_F(ProgramFilesTest, ASettingsFileAboveOneMebibyteIsNotReadNorOverwritten) {
    {
        // The inner block closes the stream, so the whole text is on the disk before its size is
        // measured. 75 differs from the default of 100, which lets the check of SelfScale below
        // tell an unread file from a read one.
        std::ofstream out(settingsFile_);
        out << "[General]\nSelfScale=75\n";
        // Each line is 42 bytes, so 40000 of them make 1,680,000 bytes, well above 1 MiB
        // (1,048,576). They are INI comments: only the size speaks against the file.
        for (int i = 0; i < 40000; ++i) out << "; padding padding padding padding padding\n";
    }
    const std::string before = Contents(settingsFile_);
    ASSERT_GT(before.size(), kMaxSettingsFileSize);
    auto program = Program();
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_TRUE(boxes_.shown[0].second.contains(QString::fromStdString(settingsFile_.string())));
    EXPECT_TRUE(boxes_.shown[0].second.contains(QStringLiteral("larger than 1 MiB")));
    EXPECT_EQ(program->GetPhone().CurrentSettings().SelfScale, 100u);  // the default
    RunAndEnd(*program);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of 1.6 MB each.
    EXPECT_TRUE(Contents(settingsFile_) == before);
}

TEST_F(ProgramFilesTest, AChangeReachesTheLinkedFileWhileThePhoneRuns) {
    fs::create_directory(root_ / "real");
    const fs::path real = root_ / "real" / "phone.conf";
    WriteSettings(real);
    // A save that renamed a new file over this path would replace the link and leave the real file
    // as it was. The checks at the end catch that.
    fs::create_symlink(real, settingsFile_);
    auto program = Program();
    program->Start();
    program->GetPhone().OnCommand(command::SizeDown);
    // No exit: the change must be on the disk by itself, so that a display that goes
    // away with the phone loses nothing.
    EXPECT_TRUE(test::WaitFor([&] { return Stored().SelfScale == 75u; }, 5000));
    EXPECT_TRUE(fs::is_symlink(settingsFile_));
    // Only phone.conf is in the real folder: the save left no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "real"), {}), 1);
    program->Quit();
}

TEST_F(ProgramFilesTest, AFailedSaveIsToldWithTheSystemsErrorAndTriedAgainAtTheUsersWord) {
    const fs::path small = root_ / "small";
    // Mount returns the reason it failed, or an empty string on success. Where mounting is not
    // possible the test is skipped, not failed.
    if (const std::string why = test::ScratchMounts::Mount(small, 64); !why.empty())
        GTEST_SKIP() << why;
    settingsFile_ = small / "phone.conf";
    WriteSettings(settingsFile_);
    auto program = Program();
    program->Start();
    // The scale goes from 100 to 75 while there is still room. The disk is filled straight
    // afterwards, with no wait between, so that the save meets a full disk.
    program->GetPhone().OnCommand(command::SizeDown);
    {
        std::ofstream filler(small / "filler");
        const std::string block(4096, 'x');
        // Writes blocks until the stream fails, which happens when the file system has no room
        // left.
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {}
    }
    // Stands in for the user's answer to a failed save. Once more than one question is recorded it
    // says no, so a save that keeps failing ends the test instead of asking forever.
    boxes_.retry = [&] {
        if (boxes_.retries.size() > 1) return false;
        fs::remove(small / "filler");  // the user makes room, then says "Retry"
        return true;
    };
    RunAndEnd(*program);
    // Has to be read before the unmount, because the settings file lives on the small file system.
    EXPECT_EQ(Stored().SelfScale, 75u);  // the second try saved it
    // Comes before the ASSERT below, since a failed ASSERT leaves the test at once and the mount
    // would stay behind.
    test::ScratchMounts::Unmount(small);
    ASSERT_EQ(boxes_.retries.size(), 1u);
    EXPECT_TRUE(boxes_.retries[0].contains(QString::fromStdString(settingsFile_.string())));
    EXPECT_TRUE(boxes_.retries[0].contains(QStringLiteral("No space left on device")));
}

TEST_F(ProgramFilesTest, TheLeftoversOfAKilledSaveAreRemovedAtTheNextStart) {
    WriteSettings(settingsFile_);
    AddressBook book;
    book.count = 1;
    ASSERT_TRUE(book.Save(bookFile_));
    // Yields the number of a process that has surely ended. The child leaves with _exit so that it
    // does not flush the test's output buffers a second time, and waitpid reaps it, as a zombie
    // would still count as an existing process.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    // For a child numbered 4242 the name is address.book.tmp-4242-0.
    const fs::path left = root_ / ("address.book.tmp-" + std::to_string(child) + "-0");
    // The leftover is a complete, valid book, so it is not damage that gets it removed.
    std::ofstream(left) << Contents(bookFile_);
    auto program = Program();
    EXPECT_FALSE(fs::exists(left));
    EXPECT_EQ(program->Book().count, 1u);
    EXPECT_TRUE(boxes_.shown.empty());
}

// The per-user book lives in the data folder. An older phone's book in the folder the
// phone starts in is copied there once, and left; an empty book leaves no file behind.
TEST_F(ProgramFilesTest, TheBookLivesInTheDataFolderAndTakesOverAnOldOne) {
    struct Case {
        const char* name;
        bool oldBook;
        bool dataBook;
    };
    // The case name is also a folder name below root_, so no case sees the files of another.
    for (const Case c : {Case{"nothing", false, false}, Case{"old only", true, false},
                         Case{"both", true, true}}) {
        SCOPED_TRACE(c.name);
        const fs::path data = root_ / c.name / "data";
        const fs::path start = root_ / c.name / "start";
        // Only the start folder is made here. The data folder stays absent unless the case has a
        // book in it, so the first case can check that the program did not create it.
        fs::create_directories(start);
        const fs::path book = data / "vormaphone" / "address.book";
        AddressBook oldBook, dataBook;
        oldBook.entries[0] = MakeAddressEntry("Old", "old.example", "");
        oldBook.count = 1;
        dataBook.entries[0] = MakeAddressEntry("New", "new.example", "");
        dataBook.count = 1;
        if (c.oldBook) {
            ASSERT_TRUE(oldBook.Save(start / "address.book"));
        }
        if (c.dataBook) {
            fs::create_directories(book.parent_path());
            ASSERT_TRUE(dataBook.Save(book));
        }
        const QString home = QDir::currentPath();
        // The environment and the current folder belong to the whole process. Both are set before
        // the program looks for its book, and put back before the checks that may leave the test.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.string()));
        QDir::setCurrent(QString::fromStdString(start.string()));
        WriteSettings(settingsFile_);
        {
            PhoneParts parts = desk_.DesktopParts();
            parts.mediaDevices.sound = &sound_;
            // The book's path is left empty, which makes the program use DefaultAddressBook().
            PhoneProgram program(ProgramFiles{QString::fromStdString(settingsFile_.string()), {}},
                                 std::move(parts));
            EXPECT_EQ(DefaultAddressBook(), book);
            RunAndEnd(program);
        }
        QDir::setCurrent(home);
        qunsetenv("XDG_DATA_HOME");
        if (!c.oldBook && !c.dataBook) {
            EXPECT_FALSE(fs::exists(book));
            EXPECT_FALSE(fs::exists(data));
            continue;
        }
        AddressBook stored;
        ASSERT_EQ(stored.Load(book).status, AddressBook::LoadResult::Status::Loaded);
        // With both books present the one in the data folder wins ("New"); with the old one alone
        // its copy is found there ("Old").
        EXPECT_EQ(stored.ToBytes(), (c.dataBook ? dataBook : oldBook).ToBytes());
        EXPECT_TRUE(fs::exists(start / "address.book"));
    }
}

TEST_F(ProgramFilesTest, EachCallIsInTheHistoryFileOnceItHasEnded) {
    WriteSettings(settingsFile_);
    const fs::path historyFile = root_ / "data" / "calls.history";
    {
        // The comma expression creates the folder first and then passes historyFile on, as an
        // ofstream does not create missing folders.
        std::ofstream damaged((fs::create_directories(root_ / "data"), historyFile));
        // One good record followed by a line without any fields: the damage must not cost the
        // record before it.
        damaged << "vormaphone call history 1\n1000\tout\tfailed\t0\tOld\told.example\t\nnonsense\n";
    }
    auto program = Program();
    program->Start();
    const std::uint16_t port = program->GetPhone().Net().ListeningPort();
    {
        test::ScriptedPeer peer(port);
        peer.Offer("Caller Carl");
        ASSERT_TRUE(test::WaitFor([&] { return program->GetPhone().Controller().Ringing(); }));
    }  // the caller gives up: a missed call
    // The file is read while the phone still runs, so the record must be written when the call
    // ends and not at exit. Two records are the old one and the missed call.
    ASSERT_TRUE(test::WaitFor([&] {
        return CallHistory::FromBytes(files::ReadWholeFile(historyFile, 1 << 20).bytes).Records().size() == 2;
    }));
    const CallHistory stored =
        CallHistory::FromBytes(files::ReadWholeFile(historyFile, 1 << 20).bytes);
    EXPECT_EQ(stored.Records()[0].name, "Old");  // what could be read was kept
    const CallRecord& missed = stored.Records()[1];
    EXPECT_EQ(missed.name, "Caller Carl");
    EXPECT_EQ(missed.address, "127.0.0.1");
    EXPECT_EQ(missed.direction, CallDirection::Incoming);
    EXPECT_EQ(missed.outcome, CallOutcome::Missed);
    EXPECT_GT(missed.startMs, 1700000000000);
    program->Quit();
}

TEST_F(ProgramFilesTest, TheHistoryWindowCallsBackAndAddsToTheAddressBook) {
    WriteSettings(settingsFile_);
    {
        fs::create_directories(root_ / "data");
        std::ofstream(root_ / "data" / "calls.history")
            << "vormaphone call history 1\n"
               "1000\tin\tmissed\t0\tDora\t127.0.0.2:1\t\n"
               "2000\tout\tanswered\t65000\tEd\ted.example:4600\t\n";
    }
    auto program = Program();
    program->Start();
    program->GetPhone().HistoryAction()->trigger();
    auto* window = program->GetPhone().Window().findChild<CallHistoryWindow*>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Call History");
    ASSERT_EQ(window->List()->topLevelItemCount(), 2);
    // Ed's call started at 2000 and Dora's at 1000, so Ed is in row 0 although he comes second in
    // the file.
    EXPECT_EQ(window->List()->topLevelItem(0)->text(2), "Ed");  // newest first
    // 65000 ms are 65 seconds, shown as 1:05.
    EXPECT_EQ(window->List()->topLevelItem(0)->text(4), "1:05");
    window->List()->setCurrentItem(window->List()->topLevelItem(1));
    window->AddButton()->click();
    window->AddButton()->click();  // once is enough
    ASSERT_EQ(program->Book().count, 1u);
    EXPECT_EQ(FieldText(program->Book().entries[0].Name), "Dora");
    EXPECT_EQ(FieldText(program->Book().entries[0].Address), "127.0.0.2:1");
    // Saved at once, not only at the end.
    AddressBook stored;
    stored.Load(bookFile_);
    EXPECT_EQ(stored.count, 1u);

    // Dora's row is still selected. The state is checked without waiting, so the click itself must
    // start the call.
    window->CallBackButton()->click();
    EXPECT_EQ(program->GetPhone().Controller().State(), CallState::Dialling);
    EXPECT_EQ(program->GetPhone().Status().StatusText(), "Connecting to Dora..");
    program->Quit();
}

}  // namespace
}  // namespace vorma
