/*
 * Checks the address book's file format and its saving on real files, with a fresh temporary
 * folder for each test. The bytes are composed here by hand, apart from the book's own writer: a
 * header with count and selection, then records of 640 bytes. Loading is tried with short,
 * oversized and contradictory files; saving is judged by the bytes written, by the old file's fate
 * on failure and by what else lies in the folder.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "addressbook/AddressBook.h"

namespace vorma {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Lowest byte first, whatever the machine's own order: 0x0102 becomes 02 01 00 00.
void PutLittle32(Bytes& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A file's bytes: the header, then `records` records whose names are "Partner <i>" and
// whose fields carry junk after their NUL, as remains of earlier texts may.
Bytes FileBytes(std::uint32_t count, std::int32_t selected, std::size_t records) {
    Bytes out;
    PutLittle32(out, count);
    PutLittle32(out, static_cast<std::uint32_t>(selected));
    // The number of records does not depend on the header's count, so a test can make the two
    // disagree.
    for (std::size_t i = 0; i < records; ++i) {
        AddressEntry e;
        std::memset(&e, 0x5A, sizeof e);
        const std::string name = "Partner " + std::to_string(i);
        std::memcpy(e.Name, name.c_str(), name.size() + 1);
        // 14 bytes are the 13 characters and their NUL; the filler behind them stays.
        std::memcpy(e.Address, "10.0.0.1:5000", 14);
        std::memcpy(e.Info, "", 1);
        const auto* p = reinterpret_cast<const std::uint8_t*>(&e);
        out.insert(out.end(), p, p + sizeof e);
    }
    return out;
}

class AddressBookFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X in the string itself, so it needs a writable buffer. dir_ is
        // set only once that has succeeded.
        std::string pattern = (fs::temp_directory_path() / "vorma-book-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / kAddressBookFileName;
    }
    void TearDown() override {
        // Empty when SetUp could not make the folder; there is nothing to remove then.
        if (dir_.empty()) return;
        // One test takes the write permission away, without which the folder's files could not be
        // deleted.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }

    // Replaces the file's former content; the stream closes on return, so a following Load sees
    // all the bytes.
    void Write(const Bytes& bytes) {
        std::ofstream out(file_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    Bytes Read() const {
        std::ifstream in(file_, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    AddressBook LoadFrom(const Bytes& bytes) {
        Write(bytes);
        AddressBook book;
        book.Load(file_);
        return book;
    }
    // Names without the folder. Their order is unspecified, so comparing the list as a whole suits
    // a single expected file.
    std::vector<fs::path> FilesInDir() const {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir_)) files.push_back(e.path().filename());
        return files;
    }

    fs::path dir_;
    fs::path file_;
};

TEST_F(AddressBookFileTest, NoFileGivesTheEmptyBook) {
    AddressBook book;
    // Values other than the expected ones, so that the test fails if Load leaves the book
    // untouched.
    book.count = 3;
    book.selected = 2;
    book.Load(file_);
    EXPECT_EQ(book.count, 0u);
    EXPECT_EQ(book.selected, 0);
}

TEST_F(AddressBookFileTest, AFolderOrAPipeInTheFilesPlaceGivesTheEmptyBook) {
    fs::create_directory(file_);
    AddressBook book;
    book.Load(file_);
    EXPECT_EQ(book.count, 0u);
    fs::remove(file_);
    ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
    book.Load(file_);  // must not wait for a writer
    EXPECT_EQ(book.count, 0u);
}

TEST_F(AddressBookFileTest, FilesShorterThanTheHeaderHoldNothing) {
    // From 4 bytes on the count of 1 is complete, but a header without its whole selection must
    // not be used either.
    for (std::size_t size = 0; size < AddressBook::kHeaderSize; ++size) {
        Bytes bytes = FileBytes(1, 0, 1);
        bytes.resize(size);
        EXPECT_EQ(LoadFrom(bytes).count, 0u) << size << " bytes";
    }
}

// The expected count is the smallest of the count field, the whole records present and 200. The
// field is taken as unsigned, so a negative number is just a very large one: 0xFFFFFFFF over 2
// records gives 2.
struct CountCase {
    const char* what;
    std::uint32_t countField;
    std::size_t records;
    std::size_t extraBytes;  // a partial record after the whole ones
    std::uint32_t expected;
};

class AddressBookCountTest : public AddressBookFileTest,
                             public ::testing::WithParamInterface<CountCase> {};

TEST_P(AddressBookCountTest, KeepsTheWholeRecordsTheCountAllows) {
    const CountCase& c = GetParam();
    Bytes bytes = FileBytes(c.countField, 1, c.records);
    bytes.resize(bytes.size() + c.extraBytes, 0x41);
    const AddressBook book = LoadFrom(bytes);
    ASSERT_EQ(book.count, c.expected) << c.what;
    // The selection is taken as it stands, even in the case with no records, where 1 points at
    // nothing.
    EXPECT_EQ(book.selected, 1);
    for (std::uint32_t i = 0; i < book.count; ++i)
        EXPECT_EQ(FieldText(book.entries[i].Name), "Partner " + std::to_string(i));
}

// The cases are named by their index, because test names may not contain the spaces of the
// descriptions.
INSTANTIATE_TEST_SUITE_P(
    Counts, AddressBookCountTest,
    ::testing::Values(CountCase{"count 5 over 3 records", 5, 3, 0, 3},
                      CountCase{"count 1000 over 250 records", 1000, 250, 0, 200},
                      CountCase{"negative count over 2 records", 0xFFFFFFFFu, 2, 0, 2},
                      CountCase{"count 0x80000000 over 201 records", 0x80000000u, 201, 0, 200},
                      CountCase{"count 2 over 5 records", 2, 5, 0, 2},
                      CountCase{"count 3 over 2 records and a half", 3, 2, 320, 2},
                      CountCase{"exactly 200", 200, 200, 0, 200}, CountCase{"empty", 0, 0, 0, 0}),
    [](const auto& test) { return std::to_string(test.index); });

TEST_F(AddressBookFileTest, FieldsWithoutNulAreReadUpToTheirLastByteButOne) {
    // Just the header, announcing one record; the record itself is appended below with no NUL in
    // any field.
    Bytes bytes = FileBytes(1, 0, 0);
    AddressEntry e;
    std::memset(e.Name, 'N', sizeof e.Name);
    std::memset(e.Address, 'A', sizeof e.Address);
    std::memset(e.Info, 'I', sizeof e.Info);
    const auto* p = reinterpret_cast<const std::uint8_t*>(&e);
    bytes.insert(bytes.end(), p, p + sizeof e);
    const AddressBook book = LoadFrom(bytes);
    ASSERT_EQ(book.count, 1u);
    EXPECT_EQ(FieldText(book.entries[0].Name), std::string(127, 'N'));
    EXPECT_EQ(FieldText(book.entries[0].Address), std::string(255, 'A'));
    EXPECT_EQ(FieldText(book.entries[0].Info), std::string(255, 'I'));
}

TEST_F(AddressBookFileTest, WhatTheProgramWroteReadsBackByteForByte) {
    const Bytes original = FileBytes(7, 4, 7);
    AddressBook book = LoadFrom(original);
    ASSERT_EQ(book.count, 7u);
    // Removed so that the bytes read next can only come from Save. They must include the filler
    // behind the texts, not just the texts.
    fs::remove(file_);
    ASSERT_TRUE(book.Save(file_));
    EXPECT_EQ(Read(), original);

    AddressBook again;
    again.Load(file_);
    EXPECT_EQ(again.ToBytes(), original);
    EXPECT_EQ(FilesInDir(), std::vector<fs::path>{kAddressBookFileName});
}

TEST_F(AddressBookFileTest, SavingWritesTheHeaderAndTheValidEntriesOnly) {
    AddressBook book;
    book.count = 2;
    book.selected = -1;
    book.entries[0] = MakeAddressEntry("a", "b", "c");
    book.entries[1] = MakeAddressEntry("d", "e", "f");
    book.entries[2] = MakeAddressEntry("not", "saved", "");
    ASSERT_TRUE(book.Save(file_));
    const Bytes bytes = Read();
    ASSERT_EQ(bytes.size(), 8u + 2 * 640);
    // The count 2 with its lowest byte first, then -1 as four bytes of FF.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(bytes[8], 'a');
    // Within a record the name takes 128 bytes and the address 256, so the info starts at 384 and
    // the next record at 640.
    EXPECT_EQ(bytes[8 + 128], 'b');
    EXPECT_EQ(bytes[8 + 384], 'c');
    EXPECT_EQ(bytes[8 + 640], 'd');
}

TEST_F(AddressBookFileTest, SaveReplacesALongerOldFile) {
    // Nine records make 5768 bytes; writing 648 over them without dropping the rest would leave
    // old records at the end.
    Write(FileBytes(9, 0, 9));
    AddressBook book;
    book.count = 1;
    book.entries[0] = MakeAddressEntry("only", "one", "");
    ASSERT_TRUE(book.Save(file_));
    EXPECT_EQ(Read().size(), 8u + 640);
}

TEST_F(AddressBookFileTest, SaveInterruptedBeforeTheRenameLeavesTheOldFileWhole) {
    const Bytes original = FileBytes(3, 1, 3);
    Write(original);
    AddressBook book;
    book.count = 1;
    book.entries[0] = MakeAddressEntry("new", "1.2.3.4", "");

    bool newFileWasWritten = false;
    // Save calls the function when the new file is written but not yet renamed over the old one;
    // returning false stops it there.
    EXPECT_FALSE(book.Save(file_, [&] {
        // The new book is complete beside the old one at this point.
        for (const auto& f : FilesInDir())
            if (f != kAddressBookFileName) newFileWasWritten = fs::file_size(dir_ / f) == 8 + 640;
        return false;
    }));
    EXPECT_TRUE(newFileWasWritten);
    EXPECT_EQ(Read(), original);
    EXPECT_EQ(FilesInDir(), std::vector<fs::path>{kAddressBookFileName}) << "temporary file left";
}

TEST_F(AddressBookFileTest, SaveIntoAMissingFolderFails) {
    EXPECT_FALSE(AddressBook{}.Save(dir_ / "missing" / kAddressBookFileName));
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(AddressBookFileTest, SaveIntoAFolderThatCannotBeWrittenFailsQuietly) {
    const Bytes original = FileBytes(1, 0, 1);
    Write(original);
    // Files in the folder can still be read but none can be created, which Save needs to do beside
    // the old one.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    // Some users, such as root, can write regardless of the mode; then the test proves nothing and
    // is skipped. TearDown removes the probe.
    if (std::ofstream(dir_ / "probe")) GTEST_SKIP() << "running with rights that ignore modes";
    AddressBook book;
    EXPECT_FALSE(book.Save(file_));
    EXPECT_EQ(Read(), original);
}

TEST_F(AddressBookFileTest, SaveKeepsTheOldFilesPermissions) {
    Write(FileBytes(0, 0, 0));
    // Save puts a new file in the old one's place, so the mode has to be carried over: readable
    // and writable by the owner alone.
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(AddressBook{}.Save(file_));
    EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(AddressBookFileTest, LoadReadsNoMoreThanAFullBook) {
    Bytes bytes = FileBytes(200, 0, 200);
    bytes.resize(bytes.size() + 100000, 0x33);
    const AddressBook book = LoadFrom(bytes);
    EXPECT_EQ(book.count, 200u);
    // A full book is 8 + 200 * 640 = 128008 bytes; the 100000 bytes behind it must leave no trace.
    EXPECT_EQ(book.ToBytes(), Bytes(bytes.begin(), bytes.begin() + AddressBook::kMaxFileSize));
}

}  // namespace
}  // namespace vorma
