/*
 * Keeps the key fingerprints of partners, one entry for each pair of address and name, and stores
 * them as text, one line per entry: fingerprint, mark ("v" verified, "u" not), address, name. Load
 * replaces the list in memory and Save writes it out whole. Remember and MarkVerified change only
 * memory, so their effect lasts beyond this object only after a Save. The list runs from the
 * oldest entry to the newest, and Load and Save keep that order.
 */
#include "app/call/PartnerIdentities.h"

#include <sstream>

#include "files/AtomicFile.h"

namespace vorma {
namespace {

constexpr std::size_t kMaxLine = 4096;

// Fields travel between single spaces: every byte outside the printable ASCII range, the
// space and '%' itself are written as %XX, and an empty field as a lone '%'.
std::string Escape(const std::string& text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // An empty field still has to be one: a lone '%' is no escape of anything else.
    if (text.empty()) return "%";
    std::string out;
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative and index outside kDigits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7f && byte != '%') {
            out += c;
        } else {
            out += '%';
            // A space, 0x20, gives digits 2 and 0, so "a b" becomes "a%20b".
            out += kDigits[byte >> 4];
            out += kDigits[byte & 15];
        }
    }
    return out;
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Undoes Escape. On false, `out` may hold the part decoded so far.
bool Unescape(const std::string& text, std::string& out) {
    out.clear();
    if (text == "%") return true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be there: "%41" has size 3 and passes at i = 0, "%4" has size 2 and
        // fails.
        if (i + 2 >= text.size()) return false;
        const int high = Hex(text[i + 1]);
        const int low = Hex(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

}  // namespace

void PartnerIdentities::Load() {
    entries_.clear();
    if (file_.empty()) return;
    // Read with a bound, and never waited on (a pipe in the file's place).
    const files::ReadResult read = files::ReadWholeFile(file_, kMaxEntries * (kMaxLine + 1));
    std::istringstream in(std::string(read.bytes.begin(), read.bytes.end()));
    std::string line;
    while (entries_.size() < kMaxEntries && std::getline(in, line)) {
        // One bad line costs only itself; the lines after it are still read.
        if (line.size() > kMaxLine) continue;
        std::istringstream fields(line);
        std::string hex, mark, address, name;
        // Extraction splits at white space, which is why Escape leaves none inside a field and
        // never writes an empty one.
        if (!(fields >> hex >> mark >> address >> name)) continue;
        Entry entry;
        const auto fingerprint = ParseFingerprint(hex);
        // The order matters: Find needs the address and name that the two Unescape calls fill in.
        // Of two lines with the same pair, the first wins.
        if (!fingerprint || (mark != "v" && mark != "u") || !Unescape(address, entry.address) ||
            !Unescape(name, entry.name) || Find(entry.address, entry.name) != nullptr)
            continue;
        entry.fingerprint = *fingerprint;
        entry.verified = mark == "v";
        entries_.push_back(std::move(entry));
    }
}

bool PartnerIdentities::Save() const {
    if (file_.empty()) return false;
    std::string text;
    for (const Entry& e : entries_) {
        text += FingerprintHex(e.fingerprint) + (e.verified ? " v " : " u ") + Escape(e.address) +
                ' ' + Escape(e.name) + '\n';
    }
    std::error_code error;
    // The error code only keeps this from throwing; if the directory is still missing, the write
    // below fails and Save returns false.
    std::filesystem::create_directories(file_.parent_path(), error);
    return files::WriteWholeFile(file_, std::span(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                  text.size()),
                                 0600) == 0;
}

// The pointer leads into entries_, so adding or erasing an entry can invalidate it.
PartnerIdentities::Entry* PartnerIdentities::Find(const std::string& address,
                                                  const std::string& name) {
    for (Entry& e : entries_)
        if (e.address == address && e.name == name) return &e;
    return nullptr;
}

const PartnerIdentities::Entry* PartnerIdentities::Find(const std::string& address,
                                                        const std::string& name) const {
    // The other overload only reads, so casting const away modifies nothing.
    return const_cast<PartnerIdentities*>(this)->Find(address, name);
}

PartnerIdentities::Trust PartnerIdentities::Check(const std::string& address,
                                                  const std::string& name,
                                                  const Fingerprint& fingerprint) const {
    const Entry* e = Find(address, name);
    if (e == nullptr) return Trust::New;
    // Tested before the mark, because a verified mark vouches only for the stored key.
    if (e->fingerprint != fingerprint) return Trust::Changed;
    return e->verified ? Trust::Verified : Trust::Known;
}

bool PartnerIdentities::HasIdentity(const std::string& address, const std::string& name) const {
    return Find(address, name) != nullptr;
}

void PartnerIdentities::Remember(const std::string& address, const std::string& name,
                                 const Fingerprint& fingerprint) {
    if (Entry* e = Find(address, name)) {
        // The mark belongs to the old key, so a new one starts unverified; compare before
        // overwriting.
        if (e->fingerprint != fingerprint) e->verified = false;
        e->fingerprint = fingerprint;
        return;
    }
    // When full, the entry added longest ago goes; updating an entry does not move it back.
    if (entries_.size() >= kMaxEntries) entries_.erase(entries_.begin());
    entries_.push_back(Entry{address, name, fingerprint, false});
}

// Marks every entry with this key, since one partner may be stored under several names or
// addresses; false when there is none.
bool PartnerIdentities::MarkVerified(const Fingerprint& fingerprint) {
    bool any = false;
    for (Entry& e : entries_) {
        if (e.fingerprint != fingerprint) continue;
        e.verified = true;
        any = true;
    }
    return any;
}

std::vector<std::string> PartnerIdentities::NamesOf(const Fingerprint& fingerprint) const {
    std::vector<std::string> names;
    for (const Entry& e : entries_)
        if (e.fingerprint == fingerprint) names.push_back(e.name);
    return names;
}

// True only if the key has an entry and all its entries are marked. Remembering a verified key
// under a further name adds an unmarked entry, so this turns false until MarkVerified runs again.
bool PartnerIdentities::IsVerified(const Fingerprint& fingerprint) const {
    bool any = false;
    for (const Entry& e : entries_) {
        if (e.fingerprint != fingerprint) continue;
        if (!e.verified) return false;
        any = true;
    }
    return any;
}

}  // namespace vorma
