/*
 * Keeps the phone's key on disk and builds from it the set that a call needs: key, certificate and
 * fingerprint. LoadOrCreate makes the folder and then either reads the key file or generates a key
 * and writes it; both ways end in FromKey, which takes over the key, computes the fingerprint and
 * signs a certificate. Only the key is stored, so the fingerprint stays the same from start to
 * start. The other public functions turn fingerprints into text and back and find the data folder.
 */
#include "net/PhoneIdentity.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

namespace vorma {
namespace {

// Private keys of another kind or of absurd size are not ours.
constexpr long kMaxKeyFileSize = 16 * 1024;

// Gives 0 to 15, or -1 for a character that is no hex digit; 'c' becomes 2 + 10 = 12.
// ParseFingerprint relies on the negative value to refuse bad text.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The caller owns the result and keeps its own hold on key. A failed step clears ok, the later
// steps are then skipped, and the half-made certificate is freed in one place.
X509* MakeSelfSignedCertificate(EVP_PKEY* key) {
    X509* certificate = X509_new();
    if (certificate == nullptr) return nullptr;
    std::uint8_t serial[16];
    bool ok = RAND_bytes(serial, sizeof serial) == 1;
    serial[0] &= 0x7f;  // a positive serial number
    BIGNUM* number = ok ? BN_bin2bn(serial, sizeof serial, nullptr) : nullptr;
    ok = number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) &&
         X509_set_version(certificate, X509_VERSION_3) == 1;
    BN_free(number);
    // This points into the certificate, so it is filled in place and not freed.
    X509_NAME* name = X509_get_subject_name(certificate);
    // The signature covers the fields set before it, so X509_sign comes last; its digest is null
    // because Ed25519 takes none. The start lies 24 hours back so that a partner whose clock runs
    // somewhat behind does not see a certificate from the future.
    ok = ok &&
         X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                    reinterpret_cast<const unsigned char*>("Vorma VideoPhone"), -1,
                                    -1, 0) == 1 &&
         X509_set_issuer_name(certificate, name) == 1 &&
         X509_gmtime_adj(X509_getm_notBefore(certificate), -24L * 3600) != nullptr &&
         X509_time_adj_ex(X509_getm_notAfter(certificate), 365 * 30, 0, nullptr) != nullptr &&
         X509_set_pubkey(certificate, key) == 1 && X509_sign(certificate, key, nullptr) > 0;
    if (!ok) {
        X509_free(certificate);
        return nullptr;
    }
    return certificate;
}

// Returns a key the caller must free, or nullptr when the file is a symbolic link, not a regular
// file, empty, too large or of another key type. Type and size are taken from the open descriptor,
// so they describe the very file that is then read.
EVP_PKEY* ReadKeyFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return nullptr;
    struct stat info {};
    std::vector<char> text;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        info.st_size <= kMaxKeyFileSize) {
        text.resize(static_cast<std::size_t>(info.st_size));
        std::size_t have = 0;
        while (have < text.size()) {
            const ssize_t n = ::read(fd, text.data() + have, text.size() - have);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            have += static_cast<std::size_t>(n);
        }
        // A file that got shorter after fstat leaves only the bytes really read.
        text.resize(have);
    }
    ::close(fd);
    if (text.empty()) return nullptr;
    // The BIO refers to text without copying it, so text may be wiped only after the key is parsed
    // and the BIO freed.
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    if (bio == nullptr) return nullptr;
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    OPENSSL_cleanse(text.data(), text.size());
    if (key != nullptr && EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return key;
}

// write may take only part of the data; each round moves on by what was taken, and an interrupted
// call is repeated.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the key into a private temporary file and links it to its name, which fails
// when another start got there first; the file is never seen half-written.
enum class WriteResult { Written, Exists, Failed };
WriteResult WriteKeyFile(const std::filesystem::path& file, EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr) return WriteResult::Failed;
    if (PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        BIO_free(bio);
        return WriteResult::Failed;
    }
    char* pem = nullptr;
    // pem points into the BIO's own memory, which therefore has to live until WriteAll is done.
    const long size = BIO_get_mem_data(bio, &pem);
    // The temporary file lies beside the final one because a hard link cannot cross file systems.
    std::string temporary = file.string() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600
    // The data is flushed before link gives it its name, so that the name does not come to stand
    // for unwritten data.
    bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0 &&
              WriteAll(fd, pem, static_cast<std::size_t>(size)) && ::fsync(fd) == 0;
    // close stands first so that it runs even when ok is already false.
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    BIO_free(bio);
    if (fd < 0) return WriteResult::Failed;
    WriteResult result = WriteResult::Failed;
    if (ok) {
        if (::link(temporary.c_str(), file.c_str()) == 0) {
            result = WriteResult::Written;
        } else if (errno == EEXIST) {
            result = WriteResult::Exists;
        }
    }
    ::unlink(temporary.c_str());
    if (result == WriteResult::Written) {
        // The name itself must last too.
        const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return result;
}

// Makes missing parents first. The root is its own parent, which the comparison with folder
// catches to end the recursion. EEXIST counts as done because another start may have made the
// folder since the check.
bool MakeFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return true;
    const std::filesystem::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !MakeFolder(parent)) return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string FingerprintHex(const Fingerprint& fingerprint) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(fingerprint.size() * 2);
    for (const std::uint8_t byte : fingerprint) {
        // High half first: 0x1a gives '1', then 'a'.
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

std::string ShortCode(const Fingerprint& fingerprint) {
    const std::string hex = FingerprintHex(fingerprint);
    std::string code;
    // i runs through 0, 4, 8, 12 and 16, which with four spaces gives 24 characters.
    for (std::size_t i = 0; i < 20; i += 4) {
        if (!code.empty()) code += ' ';
        code += hex.substr(i, 4);
    }
    return code;
}

std::optional<Fingerprint> ParseFingerprint(const std::string& hex) {
    Fingerprint fingerprint{};
    // With exactly 64 characters, 2 * i + 1 below reaches 63 at most.
    if (hex.size() != fingerprint.size() * 2) return std::nullopt;
    for (std::size_t i = 0; i < fingerprint.size(); ++i) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        fingerprint[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return fingerprint;
}

std::optional<Fingerprint> PublicKeyFingerprint(EVP_PKEY* key) {
    if (key == nullptr) return std::nullopt;
    unsigned char* der = nullptr;
    // With der null, i2d_PUBKEY allocates the buffer itself, hence the OPENSSL_free below.
    const int length = i2d_PUBKEY(key, &der);
    if (length <= 0) return std::nullopt;
    Fingerprint fingerprint{};
    unsigned int size = 0;
    const bool ok = EVP_Digest(der, static_cast<std::size_t>(length), fingerprint.data(), &size,
                               EVP_sha256(), nullptr) == 1 &&
                    size == fingerprint.size();
    OPENSSL_free(der);
    if (!ok) return std::nullopt;
    return fingerprint;
}

std::filesystem::path PhoneDataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::filesystem::path(data) / "vormaphone";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".local" / "share" / "vormaphone";
    }
    // LoadOrCreate takes an empty path as no folder and reports NotCreated.
    return {};
}

PhoneIdentity::PhoneIdentity(EVP_PKEY* key, X509* certificate, const Fingerprint& fingerprint)
    : key_(key), certificate_(certificate), fingerprint_(fingerprint) {}

PhoneIdentity::~PhoneIdentity() {
    X509_free(certificate_);
    EVP_PKEY_free(key_);
}

// Takes ownership of key whatever the outcome: it is freed here on failure and by the destructor
// otherwise, so callers must not free it again.
std::shared_ptr<const PhoneIdentity> PhoneIdentity::FromKey(EVP_PKEY* key) {
    if (key == nullptr) return nullptr;
    const auto fingerprint = PublicKeyFingerprint(key);
    X509* certificate = fingerprint ? MakeSelfSignedCertificate(key) : nullptr;
    if (certificate == nullptr) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return std::shared_ptr<const PhoneIdentity>(new PhoneIdentity(key, certificate, *fingerprint));
}

std::shared_ptr<const PhoneIdentity> PhoneIdentity::Ephemeral() {
    return FromKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
}

std::shared_ptr<const PhoneIdentity> PhoneIdentity::LoadOrCreate(
    const std::filesystem::path& folder, Status* status) {
    const auto report = [status](Status s) {
        if (status != nullptr) *status = s;
    };
    if (folder.empty() || !MakeFolder(folder)) {
        report(Status::NotCreated);
        return nullptr;
    }
    const std::filesystem::path file = folder / kKeyFileName;
    // The second round is for a key file that appeared between lstat and link; it then loads that
    // file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat info {};
        // lstat sees a symbolic link itself, even a dangling one, so such a name counts as an
        // existing key and ends as Unreadable instead of being replaced.
        if (::lstat(file.c_str(), &info) == 0) {
            auto identity = FromKey(ReadKeyFile(file));
            report(identity ? Status::Loaded : Status::Unreadable);
            return identity;
        }
        // Only a name that is surely absent leads to a new key; a folder that cannot be searched,
        // for example, does not.
        if (errno != ENOENT) break;
        EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
        if (key == nullptr) break;
        const WriteResult written = WriteKeyFile(file, key);
        if (written == WriteResult::Written) {
            auto identity = FromKey(key);
            report(identity ? Status::Created : Status::NotCreated);
            return identity;
        }
        EVP_PKEY_free(key);
        if (written == WriteResult::Failed) break;
        // Another start wrote it meanwhile: load that one.
    }
    report(Status::NotCreated);
    return nullptr;
}

}  // namespace vorma
