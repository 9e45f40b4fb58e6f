// The phone's own identity for encrypted calls: an Ed25519 key pair kept in the user's
// data folder and a self-signed certificate made from it at each start. Partners know a
// phone by the SHA-256 fingerprint of its public key (the DER SubjectPublicKeyInfo), so
// the certificate itself carries no meaning beyond holding that key.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace vorma {

using Fingerprint = std::array<std::uint8_t, 32>;

// Lower-case hex of all 32 bytes.
std::string FingerprintHex(const Fingerprint& fingerprint);
// The first 80 bits as 20 hex digits in five groups of four, for two people to compare
// by voice: "1a2b 3c4d 5e6f 7081 92a3".
std::string ShortCode(const Fingerprint& fingerprint);
// Parses 64 hex digits (either case); nullopt for anything else.
std::optional<Fingerprint> ParseFingerprint(const std::string& hex);
// SHA-256 of the DER SubjectPublicKeyInfo of `key`.
std::optional<Fingerprint> PublicKeyFingerprint(EVP_PKEY* key);

// `$XDG_DATA_HOME/vormaphone`, or `~/.local/share/vormaphone` when XDG_DATA_HOME is unset
// or not absolute; empty when neither can be found.
std::filesystem::path PhoneDataFolder();

class PhoneIdentity {
  public:
    static constexpr char kKeyFileName[] = "identity.key";

    enum class Status { Loaded, Created, Unreadable, NotCreated };

    // Loads the key from `folder`/identity.key, or makes a new one there when there is
    // none: the folder is created (mode 0700) and the key file appears whole with mode
    // 0600 or not at all, also when two phones start at once. A key file that exists but
    // cannot be read is never replaced. nullptr when no identity could be had; `status`
    // says why.
    static std::shared_ptr<const PhoneIdentity> LoadOrCreate(const std::filesystem::path& folder,
                                                             Status* status = nullptr);
    // A fresh identity kept in memory only (for tests and benchmarks).
    static std::shared_ptr<const PhoneIdentity> Ephemeral();

    ~PhoneIdentity();
    PhoneIdentity(const PhoneIdentity&) = delete;
    PhoneIdentity& operator=(const PhoneIdentity&) = delete;

    EVP_PKEY* Key() const { return key_; }
    X509* Certificate() const { return certificate_; }
    const Fingerprint& GetFingerprint() const { return fingerprint_; }

  private:
    PhoneIdentity(EVP_PKEY* key, X509* certificate, const Fingerprint& fingerprint);
    static std::shared_ptr<const PhoneIdentity> FromKey(EVP_PKEY* key);

    EVP_PKEY* key_;
    X509* certificate_;
    Fingerprint fingerprint_;
};

}  // namespace vorma
