// The user's list of partners as it is kept for the life of a phone and stored in the
// "address.book" file: a count, the selected index and up to 200 entries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "addressbook/AddressEntry.h"

namespace vorma {

// The file's name; it lives in the phone's current folder.
inline constexpr char kAddressBookFileName[] = "address.book";

class AddressBook {
  public:
    static constexpr std::size_t kMaxEntries = 200;
    static constexpr std::size_t kHeaderSize = 8;
    static constexpr std::size_t kMaxFileSize = kHeaderSize + kMaxEntries * sizeof(AddressEntry);

    // Entries 0..count - 1 are valid, in the order of the dialog's list.
    std::uint32_t count = 0;
    // The row selected when the dialog last closed; -1 for none; 0 before any load.
    std::int32_t selected = 0;
    std::array<AddressEntry, kMaxEntries> entries{};

    std::span<const AddressEntry> valid() const { return {entries.data(), count}; }

    // The book that the file's bytes hold: count and selected are little-endian; a count
    // above 200 (negative when taken as signed) is taken as 200, and only as many whole
    // records as follow are kept. Fewer than 8 bytes give the empty book.
    static AddressBook FromBytes(std::span<const std::uint8_t> bytes);
    // The file's bytes: 8 + count * 640.
    std::vector<std::uint8_t> ToBytes() const;

    struct LoadResult {
        enum class Status { Loaded, Missing, Unreadable };
        Status status;
        int error;  // errno for Unreadable
        // Loaded from bytes that are exactly a book: its header and as many entries as
        // it counts, at most kMaxEntries (an empty file too). The phone reads what it can
        // of other files; vormabook refuses them.
        bool wellFormed = true;
    };
    // Replaces this book by the file's contents; a missing or unreadable file gives the
    // empty book (count 0, selected 0). Never reads more than a full book's bytes. A book
    // that was Unreadable must not be saved over the file: its entries were never read.
    LoadResult Load(const std::filesystem::path& file);

    struct SaveResult {
        int error;  // 0, or the errno of the step that failed
        explicit operator bool() const { return error == 0; }
    };
    // Writes a temporary file beside `file` (beside the file it names, if it is a link)
    // and renames it over the old one, so the old book stays whole when anything fails.
    // `beforeReplace`, when given, runs once the new file is written and may refuse the
    // replacement (tests use it to fail there).
    SaveResult Save(const std::filesystem::path& file,
                    const std::function<bool()>& beforeReplace = {}) const;
};

}  // namespace vorma
