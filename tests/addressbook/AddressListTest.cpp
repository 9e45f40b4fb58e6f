/*
 * Exercises the list that is edited in memory between loading an address book and storing it
 * again. Books built by BookOf go in through the constructor, rows are sorted, added, replaced and
 * deleted, and CopyBackTo writes the result into a book. The tests follow the selection above all,
 * since it is an index that has to move with its row or be dropped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addressbook/AddressList.h"
#include "tests/addressbook/TestBooks.h"

namespace vorma {
namespace {

std::vector<std::string> Names(const AddressList& list) {
    std::vector<std::string> names;
    for (const AddressRow& row : list.rows()) names.push_back(row.name);
    return names;
}

TEST(AddressListTest, StoredSelectionOutsideTheRowsSelectsNothing) {
    // Three rows make 0 to 2 the valid indexes; 3 is the first one past the end.
    struct Case {
        std::int32_t stored;
        int expected;
    } cases[] = {{0, 0}, {2, 2}, {3, -1}, {-1, -1}, {-5, -1}, {1000, -1}};
    for (const Case& c : cases) {
        const AddressList list(BookOf({"a", "b", "c"}, c.stored));
        EXPECT_EQ(list.selected(), c.expected) << c.stored;
        EXPECT_EQ(list.canUseSelection(), c.expected >= 0);
    }
    EXPECT_EQ(AddressList(AddressBook{}).selected(), AddressList::kNone) << "empty book";
}

TEST(AddressListTest, SortsByteWiseAndKeepsTheSelectionWithItsRow) {
    AddressList list(BookOf({"abc", "Zed", "ab", "\xC3\xA9t\xC3\xA9", "zoo", "Abe"}, 0));
    // "Abe" and "Zed" come before "ab" because capitals have smaller byte values, and "été" comes
    // last because its first byte, 0xC3, is above 'z' when compared unsigned. "abc" moves from row
    // 0 to row 3.
    list.SortBy(AddressList::kName);
    EXPECT_EQ(Names(list),
              (std::vector<std::string>{"Abe", "Zed", "ab", "abc", "zoo", "\xC3\xA9t\xC3\xA9"}));
    EXPECT_EQ(list.selected(), 3) << "\"abc\" was selected";
    EXPECT_EQ(FieldText(list.SelectedEntry().Name), "abc");

    // By address: host0 .. host5 gives back the original order.
    list.SortBy(AddressList::kAddress);
    EXPECT_EQ(Names(list)[0], "abc");
    EXPECT_EQ(list.selected(), 0);
    // Sorting again by the same column keeps ascending order.
    list.SortBy(AddressList::kAddress);
    EXPECT_EQ(Names(list)[0], "abc");
}

TEST(AddressListTest, NewRowsGoOnTopUntilTheListIsFull) {
    // One row below the limit of 200, so the first add succeeds and the second is refused.
    AddressList list(BookOf(std::vector<std::string>(199, "x"), -1));
    EXPECT_TRUE(list.canAdd());
    EXPECT_TRUE(list.AddAtTop(MakeAddressEntry("new", "h", "i")));
    EXPECT_EQ(list.rows().front().name, "new");
    EXPECT_EQ(list.selected(), 0);
    EXPECT_FALSE(list.canAdd());
    EXPECT_FALSE(list.AddAtTop(MakeAddressEntry("more", "h", "")));
    EXPECT_EQ(list.rows().size(), 200u);

    // Removes the row just added, which AddAtTop had selected. Deleting leaves nothing selected,
    // so a second delete has no row to act on.
    EXPECT_TRUE(list.DeleteSelected());
    EXPECT_TRUE(list.canAdd());
    EXPECT_FALSE(list.hasSelection());
    EXPECT_FALSE(list.DeleteSelected());
}

TEST(AddressListTest, EditingAndDeletingNeedASelection) {
    AddressList list(BookOf({"a", "b"}, -1));
    EXPECT_FALSE(list.ReplaceSelected(MakeAddressEntry("x", "y", "")));
    EXPECT_EQ(FieldText(list.SelectedEntry().Name), "");
    list.Select(1);
    EXPECT_TRUE(list.ReplaceSelected(MakeAddressEntry("B", "host:1", "note")));
    EXPECT_EQ(list.rows()[1].address, "host:1");
    // An index past the end clears the selection; it does not leave row 1 selected.
    list.Select(7);
    EXPECT_FALSE(list.hasSelection());
}

TEST(AddressListTest, CopyBackStoresOrderSelectionAndCount) {
    AddressBook book = BookOf({"b", "c", "a"}, 1);
    AddressList list(book);
    list.SortBy(AddressList::kName);
    list.Select(2);
    list.CopyBackTo(book);
    EXPECT_EQ(book.count, 3u);
    EXPECT_EQ(book.selected, 2);
    EXPECT_EQ(FieldText(book.entries[0].Name), "a");
    EXPECT_EQ(FieldText(book.entries[2].Name), "c");
    // "c" was entry 1 in the book, so "host1" shows that whole entries moved, not just names.
    EXPECT_EQ(FieldText(book.entries[2].Address), "host1");

    // Deleting with nothing selected must leave the three rows alone; only the later delete of row
    // 0, "a", counts.
    list.Select(AddressList::kNone);
    list.DeleteSelected();
    list.Select(0);
    list.DeleteSelected();
    list.CopyBackTo(book);
    EXPECT_EQ(book.count, 2u);
    EXPECT_EQ(book.selected, -1);
    EXPECT_EQ(FieldText(book.entries[0].Name), "b");
}

}  // namespace
}  // namespace vorma
