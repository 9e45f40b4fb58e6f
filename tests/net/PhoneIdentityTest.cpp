// The phone's identity on disk: made once, kept private, never replaced, the same key on
// every later start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "net/PhoneIdentity.h"

namespace vorma::test {
namespace {

namespace fs = std::filesystem;

class PhoneIdentityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("vorma-identity-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        folder_ = root_ / "share" / "vormaphone";
    }
    void TearDown() override { fs::remove_all(root_); }

    static unsigned Mode(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    }

    fs::path root_;
    fs::path folder_;
};

TEST_F(PhoneIdentityTest, TheFirstStartMakesAPrivateKeyThatLaterStartsLoad) {
    PhoneIdentity::Status status{};
    const auto first = PhoneIdentity::LoadOrCreate(folder_, &status);
    ASSERT_TRUE(first);
    EXPECT_EQ(status, PhoneIdentity::Status::Created);
    const fs::path key = folder_ / PhoneIdentity::kKeyFileName;
    EXPECT_EQ(Mode(key), 0600u);
    EXPECT_EQ(Mode(folder_), 0700u);
    // Only the key file remains: no temporary beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);

    const auto second = PhoneIdentity::LoadOrCreate(folder_, &status);
    ASSERT_TRUE(second);
    EXPECT_EQ(status, PhoneIdentity::Status::Loaded);
    EXPECT_EQ(second->GetFingerprint(), first->GetFingerprint());
    EXPECT_EQ(PublicKeyFingerprint(second->Key()), first->GetFingerprint());
}

TEST_F(PhoneIdentityTest, PhonesStartingAtOnceAllEndWithTheOneKeyWritten) {
    std::vector<std::thread> starts;
    std::vector<Fingerprint> seen(8);
    std::vector<char> had(8, 0);  // not vector<bool>: its bits share words
    for (std::size_t i = 0; i < seen.size(); ++i) {
        starts.emplace_back([&, i] {
            if (auto identity = PhoneIdentity::LoadOrCreate(folder_)) {
                seen[i] = identity->GetFingerprint();
                had[i] = 1;
            }
        });
    }
    for (auto& t : starts) t.join();
    for (char h : had) EXPECT_TRUE(h);
    EXPECT_EQ(std::set<Fingerprint>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(PhoneIdentity::LoadOrCreate(folder_)->GetFingerprint(), seen[0]);
}

TEST_F(PhoneIdentityTest, AKeyFileThatCannotBeReadIsNeverReplaced) {
    fs::create_directories(folder_);
    const fs::path key = folder_ / PhoneIdentity::kKeyFileName;
    for (const std::string& content :
         {std::string("not a key"), std::string(),
          std::string("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"),
          std::string(20000, 'A')}) {
        std::ofstream(key, std::ios::trunc) << content;
        PhoneIdentity::Status status{};
        EXPECT_FALSE(PhoneIdentity::LoadOrCreate(folder_, &status));
        EXPECT_EQ(status, PhoneIdentity::Status::Unreadable);
        std::ifstream in(key);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
    }
}

TEST_F(PhoneIdentityTest, NoFolderNoIdentity) {
    std::ofstream(root_.string() + "-file") << "x";
    PhoneIdentity::Status status{};
    EXPECT_FALSE(PhoneIdentity::LoadOrCreate(fs::path(root_.string() + "-file") / "v", &status));
    EXPECT_EQ(status, PhoneIdentity::Status::NotCreated);
    EXPECT_FALSE(PhoneIdentity::LoadOrCreate({}, &status));
    fs::remove(root_.string() + "-file");
}

TEST(FingerprintTextTest, HexShortCodeAndParsing) {
    Fingerprint f{};
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i * 17 + 1);
    const std::string hex = FingerprintHex(f);
    EXPECT_EQ(hex.size(), 64u);
    EXPECT_EQ(hex.substr(0, 8), "01122334");
    EXPECT_EQ(ShortCode(f), "0112 2334 4556 6778 899a");
    EXPECT_EQ(ParseFingerprint(hex), f);
    std::string upper = hex;
    for (char& c : upper) c = static_cast<char>(std::toupper(c));
    EXPECT_EQ(ParseFingerprint(upper), f);
    for (const std::string& bad :
         {hex.substr(1), hex + "0", std::string(63, '0') + "g", std::string()}) {
        EXPECT_FALSE(ParseFingerprint(bad)) << bad;
    }
}

}  // namespace
}  // namespace vorma::test
