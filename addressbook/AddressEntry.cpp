#include "addressbook/AddressEntry.h"

#include <cstring>

namespace vorma {

AddressEntry EmptyAddressEntry() {
    AddressEntry entry;
    std::memset(&entry, 0, sizeof entry);
    return entry;
}

std::string_view CutText(std::string_view text, std::size_t maxBytes) {
    text = text.substr(0, text.find('\0'));
    if (text.size() <= maxBytes) return text;
    // Step back over continuation bytes (10xxxxxx) to the start of the character that
    // would be cut; a character has at most three of them, and bytes that are not
    // UTF-8 at all are cut like single bytes.
    std::size_t end = maxBytes;
    for (int back = 0; back < 3 && end > 0; ++back) {
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) break;
        --end;
    }
    if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end = maxBytes;
    return text.substr(0, end);
}

void SetFieldText(char* field, std::size_t fieldSize, std::string_view text) {
    const std::string_view kept = CutText(text, fieldSize - 1);
    std::memcpy(field, kept.data(), kept.size());
    std::memset(field + kept.size(), 0, fieldSize - kept.size());
}

AddressEntry MakeAddressEntry(std::string_view name, std::string_view address,
                              std::string_view info) {
    AddressEntry entry = EmptyAddressEntry();
    SetFieldText(entry.Name, name);
    SetFieldText(entry.Address, address);
    SetFieldText(entry.Info, info);
    return entry;
}

}  // namespace vorma
