/*
 * Checks reading a file up to a size limit, replacing a file as a whole, and clearing temporaries
 * left behind by ended processes. Each test works in its own fresh folder, made in SetUp and
 * deleted in TearDown. The write tests put down an old file, attempt a replacement, then look at
 * the contents and at the number of entries in the folder, which shows whether a temporary stayed
 * behind. The full-disk test also mounts a small file system inside that folder, which has to be
 * detached before the folder can be deleted.
 */
#include "files/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/files/ScratchMounts.h"

namespace vorma::files {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Reads with a plain stream instead of ReadWholeFile, so the write tests don't lean on the reader
// being tested. A file that can't be opened gives an empty string.
std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class AtomicFileTest : public testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep tests running at the same time out of each other's
        // folders.
        dir_ = fs::temp_directory_path() /
               ("atomic-file-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier run with the same process id may have left files that would upset the counts;
        // a missing folder is no error.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Must precede remove_all: a mount point can't be removed, and the file system may be
        // read-only by now. In tests that mounted nothing the call just fails, and its result is
        // ignored.
        test::ScratchMounts::Unmount(dir_ / "small");
        fs::remove_all(dir_);
    }
    // Counts direct entries only, folders included, without descending into them.
    int FilesIn(const fs::path& folder) {
        return static_cast<int>(std::distance(fs::directory_iterator(folder), {}));
    }
    fs::path dir_;
};

TEST_F(AtomicFileTest, ReadTellsMissingUnreadableAndLongerApart) {
    const fs::path file = dir_ / "book";
    EXPECT_EQ(ReadWholeFile(file, 10).status, ReadResult::Status::Missing);

    fs::create_directory(file);  // a folder of that name
    const ReadResult folder = ReadWholeFile(file, 10);
    EXPECT_EQ(folder.status, ReadResult::Status::Failed);
    EXPECT_EQ(folder.error, EISDIR);
    fs::remove(file);

    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here,
    // so a reader that waited would hang the test.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);  // never waited on
    EXPECT_EQ(ReadWholeFile(file, 10).status, ReadResult::Status::Failed);
    fs::remove(file);

    ASSERT_EQ(WriteWholeFile(file, Text("0123456789AB")), 0);
    // Twelve bytes against a limit of 10 give the first ten and set longer; a limit of exactly 12
    // gives them all and leaves it unset.
    const ReadResult cut = ReadWholeFile(file, 10);
    EXPECT_EQ(cut.status, ReadResult::Status::Read);
    EXPECT_TRUE(cut.longer);
    EXPECT_EQ(cut.bytes, Text("0123456789"));
    const ReadResult whole = ReadWholeFile(file, 12);
    EXPECT_FALSE(whole.longer);
    EXPECT_EQ(whole.bytes, Text("0123456789AB"));
}

TEST_F(AtomicFileTest, WritesThroughALinkToTheFileItNames) {
    fs::create_directories(dir_ / "real");
    const fs::path target = dir_ / "real" / "book";
    ASSERT_EQ(WriteWholeFile(target, Text("old")), 0);
    ::chmod(target.c_str(), 0640);
    // A relative target is resolved from the folder holding the link, not from the working
    // directory, so this one leads to dir_/real/book.
    fs::create_symlink("real/book", dir_ / "link1");
    fs::create_symlink(dir_ / "link1", dir_ / "link2");  // a chain, one of them absolute

    ASSERT_EQ(WriteWholeFile(dir_ / "link2", Text("new")), 0);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link2"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link1"));
    EXPECT_EQ(Contents(target), "new");
    // The 0640 set above has to survive the replacement rather than fall back to the mode of a
    // newly created file.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(FilesIn(dir_ / "real"), 1);  // no temporary left
}

TEST_F(AtomicFileTest, FailedWriteKeepsTheOldFileWholeAndSaysWhy) {
    const fs::path file = dir_ / "book";
    ASSERT_EQ(WriteWholeFile(file, Text("old")), 0);
    // A callback returning false makes the write fail with EIO, after which the old contents
    // remain and the folder holds one entry.
    EXPECT_EQ(WriteWholeFile(file, Text("new"), 0666, [] { return false; }), EIO);
    EXPECT_EQ(Contents(file), "old");
    EXPECT_EQ(FilesIn(dir_), 1);

    EXPECT_EQ(WriteWholeFile(dir_ / "missing" / "book", Text("x")), ENOENT);

    fs::create_directory(dir_ / "folder");
    fs::create_directory(dir_ / "folder" / "book");  // a folder where the file should be
    // The file inside keeps the folder non-empty, so it can't simply be replaced or removed to
    // make way for the new file.
    ASSERT_EQ(::close(::open((dir_ / "folder" / "book" / "inside").c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    EXPECT_NE(WriteWholeFile(dir_ / "folder" / "book", Text("x")), 0);
    EXPECT_TRUE(fs::is_directory(dir_ / "folder" / "book"));
    EXPECT_EQ(FilesIn(dir_ / "folder"), 1);
}

TEST_F(AtomicFileTest, FullDiskAndReadOnlyFolderFailWithTheSystemsError) {
    const fs::path small = dir_ / "small";
    // Mount() returns an empty string on success. Skipping leaves the test body here, but TearDown
    // still runs.
    if (const std::string why = test::ScratchMounts::Mount(small, 16); !why.empty())
        GTEST_SKIP() << why;
    const fs::path file = small / "book";
    ASSERT_EQ(WriteWholeFile(file, Text("old")), 0);
    const Bytes huge(64 * 1024, 'x');  // four times the file system
    EXPECT_EQ(WriteWholeFile(file, huge), ENOSPC);
    EXPECT_EQ(Contents(file), "old");
    // One entry means the partly written temporary is gone, which also gives its space back to the
    // full file system.
    EXPECT_EQ(FilesIn(small), 1);

    // The same file system made read-only.
    ASSERT_EQ(::mount(nullptr, small.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    EXPECT_EQ(WriteWholeFile(file, Text("new")), EROFS);
    EXPECT_EQ(Contents(file), "old");
}

TEST_F(AtomicFileTest, TemporariesOfEndedProcessesAreRemovedOthersKept) {
    const fs::path file = dir_ / "address.book";
    ASSERT_EQ(WriteWholeFile(file, Text("book")), 0);
    // A process that was killed between writing its temporary file and renaming it.
    const pid_t child = ::fork();
    // _exit ends the child without running the exit handlers or flushing the buffers it inherited
    // from the test process. The parent then reaps it, since an unreaped child still holds its
    // process id and could pass for running.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const auto make = [&](const std::string& name) {
        std::ofstream(dir_ / name) << "complete";
    };
    make("address.book.tmp-" + std::to_string(child) + "-0");
    make("address.book.tmp-" + std::to_string(::getppid()) + "-3");  // a running process
    make("address.book.tmp-" + std::to_string(::getpid()) + "-9");   // our own
    make("address.book.tmp-notapid");
    make("other.book.tmp-" + std::to_string(child) + "-0");

    EXPECT_EQ(RemoveStaleTemporaries(file), 1);
    EXPECT_FALSE(fs::exists(dir_ / ("address.book.tmp-" + std::to_string(child) + "-0")));
    // Six files were made and one removed. Left are the book, the temporaries of the parent and of
    // this process, the one without a process id, and the one belonging to other.book.
    EXPECT_EQ(FilesIn(dir_), 5);
    EXPECT_EQ(Contents(file), "book");
}

}  // namespace
}  // namespace vorma::files
