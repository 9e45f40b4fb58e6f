// What the "Address Book" dialog shows and changes: the rows with their three texts, the
// selected row and the rules for which buttons work. The dialog starts it from the book
// and copies it back into the book when it closes, whichever way it closes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "addressbook/AddressBook.h"
#include "addressbook/AddressEntry.h"

namespace vorma {

struct AddressRow {
    std::string name;
    std::string address;
    std::string info;
};

class AddressList {
  public:
    enum Column { kName = 0, kAddress = 1, kInfo = 2 };
    static constexpr int kNone = -1;

    explicit AddressList(const AddressBook& book);

    const std::vector<AddressRow>& rows() const { return rows_; }
    int selected() const { return selected_; }
    bool hasSelection() const { return selected_ != kNone; }

    // "Connect", "Edit" and "Del" need a selected row; "New" needs room.
    bool canUseSelection() const { return hasSelection(); }
    bool canAdd() const { return rows_.size() < AddressBook::kMaxEntries; }

    // Selects `row`, or nothing when it is not a row.
    void Select(int row);

    // Sorts by the column's texts, ascending, byte by byte as unsigned values; the
    // selection stays with its row.
    void SortBy(int column);

    // Inserts the entry's texts as the new, selected top row. False when the list is full.
    bool AddAtTop(const AddressEntry& entry);

    // The selected row's texts in a fresh entry, for editing or calling. Empty without a
    // selection.
    AddressEntry SelectedEntry() const;

    // Replaces the selected row's texts. False without a selection.
    bool ReplaceSelected(const AddressEntry& entry);

    // Deletes the selected row; nothing is selected afterwards. False without a selection.
    bool DeleteSelected();

    // Stores the rows, in their order, and the selection into the book.
    void CopyBackTo(AddressBook& book) const;

  private:
    std::vector<AddressRow> rows_;
    int selected_ = kNone;
};

}  // namespace vorma
