// The partners' identities on disk: trust on first use by address and name, any bytes in
// names and addresses, damaged lines skipped, and a file that is replaced whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/call/PartnerIdentities.h"

namespace vorma {
namespace {

namespace fs = std::filesystem;

// The first byte is the seed itself, so different seeds give different fingerprints. The others
// step by 7 and wrap at 256: Key(1) starts 1, 8, 15.
Fingerprint Key(std::uint8_t seed) {
    Fingerprint f{};
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(seed + i * 7);
    return f;
}

// The folder name carries the process id, so test processes running side by side do not touch each
// other's file. SetUp creates nothing: the file's parent "share" is missing, and a Save that
// succeeds has had to make it.
class PartnerIdentitiesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("vorma-partners-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        file_ = folder_ / "share" / PartnerIdentities::kFileName;
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_, file_;
};

TEST_F(PartnerIdentitiesTest, TrustOnFirstUseByAddressAndName) {
    PartnerIdentities ids(file_);
    EXPECT_EQ(ids.Check("10.0.0.2", "Bea", Key(1)), PartnerIdentities::Trust::New);
    ids.Remember("10.0.0.2", "Bea", Key(1));
    EXPECT_EQ(ids.Check("10.0.0.2", "Bea", Key(1)), PartnerIdentities::Trust::Known);
    EXPECT_EQ(ids.Check("10.0.0.2", "Bea", Key(2)), PartnerIdentities::Trust::Changed);
    // Another entry (same address, other name) knows nothing yet.
    EXPECT_EQ(ids.Check("10.0.0.2", "Office", Key(2)), PartnerIdentities::Trust::New);
    // Verification goes by key alone, without address or name. The result tells whether an entry
    // holds that key, which is why Key(9) gives false below.
    EXPECT_TRUE(ids.MarkVerified(Key(1)));
    EXPECT_EQ(ids.Check("10.0.0.2", "Bea", Key(1)), PartnerIdentities::Trust::Verified);
    EXPECT_FALSE(ids.MarkVerified(Key(9)));
    // A new key for the entry is not verified.
    ids.Remember("10.0.0.2", "Bea", Key(2));
    EXPECT_EQ(ids.Check("10.0.0.2", "Bea", Key(2)), PartnerIdentities::Trust::Known);
    // Remember replaced the entry's key instead of adding a second one, so the old key no longer
    // leads to a name.
    EXPECT_EQ(ids.NamesOf(Key(2)), std::vector<std::string>{"Bea"});
    EXPECT_TRUE(ids.NamesOf(Key(1)).empty());
}

TEST_F(PartnerIdentitiesTest, AnyBytesInNamesAndAddressesSurviveTheFile) {
    // The length 10 keeps the zero byte inside the string (3 + 1 + 6 characters); built from the
    // bare literal it would end at "nul". The last name holds 0xff, which is not valid UTF-8.
    const std::string names[] = {"with space",  "tab\there", "line\nbreak",
                                 "100%",        "",          std::string("nul\0inside", 10),
                                 "Zoë \xff\x01"};
    {
        // The inner scope ends this object before the file is read, so the checks below can rest
        // only on what Save wrote.
        PartnerIdentities ids(file_);
        std::uint8_t seed = 0;
        for (const std::string& n : names) ids.Remember("host " + n, n, Key(seed++));
        // Seeds count from 0, so Key(2) belongs to the third name, the one with a line break.
        ids.MarkVerified(Key(2));
        ASSERT_TRUE(ids.Save());
    }
    struct stat info {};
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    PartnerIdentities again(file_);
    again.Load();
    ASSERT_EQ(again.Entries().size(), std::size(names));
    std::uint8_t seed = 0;
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        const auto trust = again.Check("host " + n, n, Key(seed));
        EXPECT_EQ(trust,
                  seed == 2 ? PartnerIdentities::Trust::Verified : PartnerIdentities::Trust::Known);
        ++seed;
    }
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), fs::directory_iterator()),
              1);
}

TEST_F(PartnerIdentitiesTest, DamagedLinesAreSkippedAndTheRestIsRead) {
    fs::create_directories(file_.parent_path());
    PartnerIdentities good(file_);
    good.Remember("a", "A", Key(1));
    good.Remember("b", "B", Key(2));
    ASSERT_TRUE(good.Save());
    // The two saved lines serve as raw material for the damage. The cuts below follow their
    // layout: 64 fingerprint digits, a space, the verified mark at index 65, a space, then address
    // and name from index 67 on.
    std::ifstream in(file_);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    in.close();
    // The unnamed stream is closed at the end of this statement, so everything is on disk before
    // Load opens the file.
    std::ofstream(file_, std::ios::trunc)
        << "not a line\n"
        << first.substr(1) << "\n"           // fingerprint one digit short
        << first.substr(0, 65) << "x a A\n"  // neither verified nor not
        << first.substr(0, 67) << "%zz A\n"  // a broken escape
        << std::string(5000, 'f') << "\n"    // far too long
        << second << "\n"
        << second << "\n";  // the same entry twice
    PartnerIdentities read(file_);
    read.Load();
    ASSERT_EQ(read.Entries().size(), 1u);
    EXPECT_EQ(read.Entries()[0].name, "B");
}

TEST_F(PartnerIdentitiesTest, SavingWhereNoFileCanBeMadeReportsFailure) {
    fs::create_directories(folder_);
    // A plain file takes the name of the parent folder, so the folder cannot be created. Unlike
    // removed write permission, this also fails for root.
    std::ofstream(folder_ / "share") << "a file where the folder would be";
    PartnerIdentities ids(file_);
    ids.Remember("a", "A", Key(1));
    EXPECT_FALSE(ids.Save());
    // An object made without a path has nowhere to write and reports failure in the same way.
    EXPECT_FALSE(PartnerIdentities().Save());
}

}  // namespace
}  // namespace vorma
