// One partner of the address book: the 640-byte record kept in memory and in the file,
// with its texts as UTF-8, each NUL-terminated within its field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorma {

struct AddressEntry {
    char Name[128];     // shown as the partner's name
    char Address[256];  // host name or dotted address, optionally ":port"
    char Info[256];     // free note, only shown in the list
};
static_assert(sizeof(AddressEntry) == 640, "the record is stored as it lies in memory");

// An all-zero entry.
AddressEntry EmptyAddressEntry();

// The longest prefix of `text` of at most `maxBytes` bytes that neither cuts a UTF-8
// character in two nor reaches past a NUL.
std::string_view CutText(std::string_view text, std::size_t maxBytes);

// The text of a field: up to its NUL, or all but its last byte when it holds no NUL.
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
    std::size_t n = 0;
    while (n < N - 1 && field[n] != '\0') ++n;
    return std::string(field, n);
}

// Stores `text`, cut by CutText to fit with its NUL, and clears the rest of the field so
// that no remains of an earlier, longer text reach the file.
void SetFieldText(char* field, std::size_t fieldSize, std::string_view text);

template <std::size_t N>
void SetFieldText(char (&field)[N], std::string_view text) {
    SetFieldText(field, N, text);
}

// An entry holding the three texts.
AddressEntry MakeAddressEntry(std::string_view name, std::string_view address,
                              std::string_view info);

}  // namespace vorma
