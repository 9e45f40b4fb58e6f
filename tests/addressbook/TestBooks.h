// Books for tests: entry i is named names[i], lives at "host<i>" and carries "note".
#pragma once

#include <string>
#include <vector>

#include "addressbook/AddressBook.h"

namespace vorma {

inline AddressBook BookOf(const std::vector<std::string>& names, std::int32_t selected = -1) {
    AddressBook book;
    book.count = static_cast<std::uint32_t>(names.size());
    book.selected = selected;
    for (std::size_t i = 0; i < names.size(); ++i)
        book.entries[i] = MakeAddressEntry(names[i], "host" + std::to_string(i), "note");
    return book;
}

}  // namespace vorma
