/*
 * Holds the book's rows as strings while the dialog works on them. The constructor reads the valid
 * entries, the editing methods change rows_ and selected_ together, and CopyBackTo writes both
 * back into fixed-size fields. Between calls, selected_ is either kNone or the index of an
 * existing row, which lets the other methods use it as an index after hasSelection.
 */
#include "addressbook/AddressList.h"

#include <algorithm>

namespace vorma {
namespace {

AddressRow RowOf(const AddressEntry& entry) {
    return {FieldText(entry.Name), FieldText(entry.Address), FieldText(entry.Info)};
}

const std::string& TextIn(const AddressRow& row, int column) {
    switch (column) {
        case AddressList::kAddress:
            return row.address;
        case AddressList::kInfo:
            return row.info;
        default:
            return row.name;
    }
}

// Byte by byte as unsigned values: upper case before lower case, a text before its own
// extensions, and UTF-8 texts in the order of their code points.
bool BytesBefore(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

}  // namespace

AddressList::AddressList(const AddressBook& book) {
    for (const AddressEntry& entry : book.valid()) rows_.push_back(RowOf(entry));
    Select(book.selected);
}

void AddressList::Select(int row) {
    // The sign is tested first, because a negative row would become a huge number in the cast.
    selected_ = row >= 0 && static_cast<std::size_t>(row) < rows_.size() ? row : kNone;
}

void AddressList::SortBy(int column) {
    if (column < kName || column > kInfo) return;
    std::vector<std::size_t> order(rows_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indexes instead of rows, so the old position of each row stays known. Being stable, a
    // sort by Info followed by one by Name leaves rows of equal name in the order of their Info.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return BytesBefore(TextIn(rows_[a], column), TextIn(rows_[b], column));
    });
    std::vector<AddressRow> sorted;
    sorted.reserve(rows_.size());
    int newSelected = kNone;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // With rows b, a, c and row 0 selected, the order is 1, 0, 2; old row 0 turns up at i = 1,
        // so the selection becomes 1.
        if (static_cast<int>(order[i]) == selected_) newSelected = static_cast<int>(i);
        // Each index occurs once in the order, so no row is read after it was moved from.
        sorted.push_back(std::move(rows_[order[i]]));
    }
    rows_ = std::move(sorted);
    selected_ = newSelected;
}

bool AddressList::AddAtTop(const AddressEntry& entry) {
    if (!canAdd()) return false;
    rows_.insert(rows_.begin(), RowOf(entry));
    selected_ = 0;
    return true;
}

AddressEntry AddressList::SelectedEntry() const {
    if (!hasSelection()) return EmptyAddressEntry();
    const AddressRow& row = rows_[static_cast<std::size_t>(selected_)];
    return MakeAddressEntry(row.name, row.address, row.info);
}

bool AddressList::ReplaceSelected(const AddressEntry& entry) {
    if (!hasSelection()) return false;
    rows_[static_cast<std::size_t>(selected_)] = RowOf(entry);
    return true;
}

bool AddressList::DeleteSelected() {
    if (!hasSelection()) return false;
    rows_.erase(rows_.begin() + selected_);
    // Cleared so that the row moving up into the gap is not selected in its place.
    selected_ = kNone;
    return true;
}

void AddressList::CopyBackTo(AddressBook& book) const {
    const std::size_t n = std::min(rows_.size(), AddressBook::kMaxEntries);
    for (std::size_t i = 0; i < n; ++i) {
        AddressEntry& entry = book.entries[i];
        SetFieldText(entry.Name, rows_[i].name);
        SetFieldText(entry.Address, rows_[i].address);
        SetFieldText(entry.Info, rows_[i].info);
    }
    book.count = static_cast<std::uint32_t>(n);
    // When cast, kNone becomes the largest size_t, fails the comparison and is stored as -1.
    // Entries from n on keep their old contents, but the lower count leaves them out of valid()
    // and ToBytes.
    book.selected = static_cast<std::size_t>(selected_) < n ? selected_ : kNone;
}

}  // namespace vorma
