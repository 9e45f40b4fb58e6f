// The partners' identities as this phone has met them, trust on first use: the first
// encrypted call with an address book entry remembers the key the partner proved to hold;
// later calls with that entry must show the same key. Kept in a file of its own in the
// data folder, keyed by the entry's address and name, so the address book's file stays
// as it is.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "net/PhoneIdentity.h"

namespace vorma {

class PartnerIdentities {
  public:
    static constexpr char kFileName[] = "partner-identities";
    // Far above a full address book; a longer file is read this far.
    static constexpr std::size_t kMaxEntries = 4096;

    struct Entry {
        std::string address;
        std::string name;
        Fingerprint fingerprint{};
        bool verified = false;
    };

    enum class Trust { New, Known, Verified, Changed };

    // No file: kept in memory only.
    PartnerIdentities() = default;
    explicit PartnerIdentities(std::filesystem::path file) : file_(std::move(file)) {}

    // Reads the file; lines that do not parse are skipped. A missing file is an empty store.
    void Load();
    // Writes the whole store atomically (a temporary beside the file, then renamed); false
    // when that failed, and the old file is left as it was.
    bool Save() const;

    // How `fingerprint` relates to what the entry (address and name) showed before.
    Trust Check(const std::string& address, const std::string& name,
                const Fingerprint& fingerprint) const;
    // Whether the entry has shown an identity before.
    bool HasIdentity(const std::string& address, const std::string& name) const;
    // Takes `fingerprint` as the entry's identity; a new key is not verified.
    void Remember(const std::string& address, const std::string& name,
                  const Fingerprint& fingerprint);
    // Marks every entry with this key as compared by the users; false when none has it.
    bool MarkVerified(const Fingerprint& fingerprint);
    // The names of the entries that know this key, in the store's order.
    std::vector<std::string> NamesOf(const Fingerprint& fingerprint) const;
    // Verified when every entry with this key is.
    bool IsVerified(const Fingerprint& fingerprint) const;

    const std::vector<Entry>& Entries() const { return entries_; }
    const std::filesystem::path& File() const { return file_; }

  private:
    Entry* Find(const std::string& address, const std::string& name);
    const Entry* Find(const std::string& address, const std::string& name) const;

    std::filesystem::path file_;
    std::vector<Entry> entries_;
};

}  // namespace vorma
