/*
 * Drives the address book dialog and the entry editor with simulated clicks and keys, then checks
 * the table, the buttons, the message boxes and the book behind them. The first fixture shows the
 * dialog modeless over a book that outlives it, so a test can close the dialog, open a new one and
 * see what was kept; a callback can take the place of the entry editor. The chooser tests make a
 * blocking modal call instead, so their steps are handed to WhenModalOpens before the call.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/AddressBookChooser.h"
#include "addressbook/AddressBookDialog.h"
#include "addressbook/EditAddressDialog.h"
#include "tests/addressbook/DialogSteps.h"
#include "tests/addressbook/TestBooks.h"
#include "tests/ui/FakeMessageBoxes.h"

namespace vorma {
namespace {

// Answers the dialogs' message boxes at once and remembers what they said.
using FakePrompt = test::FakeMessageBoxes;

using test::Child;
using test::WhenModalOpens;

// A test fills book_ first and calls Open after it, since the table is looked at as the dialog
// shows it then. Open may be called again in the same test: the book, the prompt with its record
// of questions, and the owner stay, while the dialog is new.
class AddressBookDialogTest : public ::testing::Test {
  protected:
    // Opens the dialog modeless, so the test can drive it.
    void Open(AddressEditor editor = {}) {
        // On a second call the new dialog is built before the old one is deleted. table_ points
        // into the deleted one until it is looked up again below, so no helper may run in between.
        dialog_ = std::make_unique<AddressBookDialog>(book_, prompt_, &owner_, std::move(editor));
        dialog_->show();
        table_ = Child<QTableWidget>(dialog_.get(), "list");
    }
    QPushButton* Button(const char* name) { return Child<QPushButton>(dialog_.get(), name); }
    void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
    // The point is in coordinates of the table's viewport, so clicks at it must go to the viewport
    // and not to the table itself.
    QPoint CellCentre(int row) { return table_->visualItemRect(table_->item(row, 0)).center(); }
    void ClickRow(int row) {
        // Scrolling comes first: the centre of a row outside the visible part would lie outside
        // the viewport and the click would miss it.
        table_->scrollToItem(table_->item(row, 0));
        QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, CellCentre(row));
    }
    // The section position is relative to the header's own viewport, which therefore receives the
    // click; 5 pixels lead from the section's left edge into it.
    void ClickHeader(int column) {
        QHeaderView* header = table_->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    std::vector<std::string> TableColumn(int column) const {
        std::vector<std::string> texts;
        for (int r = 0; r < table_->rowCount(); ++r)
            texts.push_back(table_->item(r, column)->text().toStdString());
        return texts;
    }
    // Gives -1 when nothing is selected. selectedRows counts a row only if all its columns are
    // selected, so a single highlighted cell would also give -1.
    int SelectedRow() const {
        const auto rows = table_->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    // These three act on the selected row and must change together. New depends on the room left
    // in the book and is checked apart.
    void ExpectSelectionButtons(bool enabled) {
        EXPECT_EQ(Button("connect")->isEnabled(), enabled);
        EXPECT_EQ(Button("edit")->isEnabled(), enabled);
        EXPECT_EQ(Button("del")->isEnabled(), enabled);
    }

    QWidget owner_;
    AddressBook book_;
    FakePrompt prompt_;
    // Declared after the owner, the book and the prompt it is built with, so it is destroyed
    // before them.
    std::unique_ptr<AddressBookDialog> dialog_;
    QTableWidget* table_ = nullptr;
};

TEST_F(AddressBookDialogTest, WithoutAFileTheListIsEmptyAndOnlyNewWorks) {
    book_.Load("no-such-folder/address.book");
    Open();
    EXPECT_EQ(dialog_->windowTitle(), "Address Book");
    EXPECT_EQ(table_->rowCount(), 0);
    ASSERT_EQ(table_->columnCount(), 3);
    EXPECT_EQ(table_->horizontalHeaderItem(0)->text(), "Name");
    EXPECT_EQ(table_->horizontalHeaderItem(1)->text(), "Address");
    EXPECT_EQ(table_->horizontalHeaderItem(2)->text(), "Info");
    // The inner width, without the frame on both sides, is split by integer division: 400 pixels
    // would give three columns of 133 and leave 1 over.
    const int third = table_->columnWidth(0);
    EXPECT_EQ(table_->columnWidth(1), third);
    EXPECT_EQ(table_->columnWidth(2), third);
    EXPECT_EQ(third, (table_->width() - 2 * table_->frameWidth()) / 3);
    EXPECT_TRUE(Button("new")->isEnabled());
    ExpectSelectionButtons(false);
    EXPECT_EQ(Button("new")->text(), "New");
    EXPECT_EQ(Button("del")->text(), "Del");
    EXPECT_TRUE(Button("connect")->isDefault());
}

TEST_F(AddressBookDialogTest, ShowsTheStoredSelectionAndItsTexts) {
    // BookOf numbers the addresses by original position, host0 onwards, so an address still tells
    // where an entry came from after the rows have moved.
    book_ = BookOf({"a", "b", "c"}, 1);
    Open();
    EXPECT_EQ(TableColumn(0), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(TableColumn(1), (std::vector<std::string>{"host0", "host1", "host2"}));
    EXPECT_EQ(TableColumn(2), (std::vector<std::string>{"note", "note", "note"}));
    EXPECT_EQ(SelectedRow(), 1);
    ExpectSelectionButtons(true);

    book_.selected = 3;  // one past the last row
    Open();
    // An index outside the rows means no selection; it is not pulled back to the last row.
    EXPECT_EQ(SelectedRow(), -1);
    ExpectSelectionButtons(false);
}

// The limit is 200 entries. A refused deletion must leave the book full and New disabled; a
// confirmed one brings it to 199 and enables New again.
TEST_F(AddressBookDialogTest, FullBookDisablesNewUntilARowIsDeleted) {
    book_ = BookOf(std::vector<std::string>(200, "x"), 5);
    Open();
    EXPECT_FALSE(Button("new")->isEnabled());

    prompt_.answerOk = false;
    Click("del");
    EXPECT_EQ(table_->rowCount(), 200);
    EXPECT_FALSE(Button("new")->isEnabled());

    prompt_.answerOk = true;
    Click("del");
    // Both clicks asked, the refused one too, so the confirmed question is the second. The size is
    // asserted before the index is used.
    ASSERT_EQ(prompt_.asked.size(), 2u);
    EXPECT_EQ(prompt_.asked[1], "Warning|Are you sure you want to delete this address?");
    EXPECT_EQ(table_->rowCount(), 199);
    EXPECT_TRUE(Button("new")->isEnabled());
    ExpectSelectionButtons(false);
}

TEST_F(AddressBookDialogTest, DeleteKeyDeletesTheSelectedRow) {
    book_ = BookOf({"a", "b", "c"}, 1);
    Open();
    // The key goes to the table, which has to handle it itself; the prompt's answer is left as it
    // starts, which confirms.
    QTest::keyClick(table_, Qt::Key_Delete);
    EXPECT_EQ(prompt_.asked.size(), 1u);
    EXPECT_EQ(TableColumn(0), (std::vector<std::string>{"a", "c"}));
    // Nothing selected: the key does nothing, not even ask.
    QTest::keyClick(table_, Qt::Key_Delete);
    EXPECT_EQ(prompt_.asked.size(), 1u);
}

// Whatever row goes, the highlight and the buttons tell the same, and a click on a row
// that remains selects it.
TEST_F(AddressBookDialogTest, AfterADeletionHighlightAndButtonsAgree) {
    // Top, middle and bottom row in turn. Two rows remain, so next is 0, 1 and 1, and connecting
    // must choose b, c and b.
    for (int deleted : {0, 1, 2}) {
        SCOPED_TRACE(deleted);
        book_ = BookOf({"a", "b", "c"}, deleted);
        Open();
        Click("del");
        ASSERT_EQ(table_->rowCount(), 2);
        EXPECT_EQ(SelectedRow(), -1);
        ExpectSelectionButtons(false);
        // The row that took the deleted one's place, or the one above the bottom row.
        const int next = std::min(deleted, 1);
        ClickRow(next);
        EXPECT_EQ(SelectedRow(), next);
        ExpectSelectionButtons(true);
        Click("connect");
        EXPECT_EQ(dialog_->result(), QDialog::Accepted);
        // Connect has closed the dialog, but the object lives on in the fixture, so its table can
        // still be read for the comparison.
        EXPECT_EQ(FieldText(dialog_->chosen().Name),
                  TableColumn(0)[static_cast<std::size_t>(next)]);
    }
}

// Tab leaves the list for the buttons, in their order, and comes back; Shift+Tab goes the
// other way.
TEST_F(AddressBookDialogTest, TabReachesEveryButton) {
    // A row is selected so that edit, del and connect are enabled; Tab skips disabled buttons.
    book_ = BookOf({"a", "b", "c"}, 1);
    Open();
    dialog_->activateWindow();
    // Without an active window QApplication::focusWidget() may be null, and the walk below would
    // have no widget to send its keys to.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    table_->setFocus();
    const auto walk = [](Qt::KeyboardModifiers modifiers) {
        std::vector<std::string> seen;
        // Six steps are one full round through five buttons and the list, so the second walk
        // starts from the list like the first.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            seen.push_back(QApplication::focusWidget()->objectName().toStdString());
        }
        return seen;
    };
    EXPECT_EQ(walk(Qt::NoModifier),
              (std::vector<std::string>{"new", "edit", "del", "connect", "cancel", "list"}));
    EXPECT_EQ(walk(Qt::ShiftModifier),
              (std::vector<std::string>{"cancel", "connect", "del", "edit", "new", "list"}));
    // A table with tab key navigation would step through its cells; here the selection must not
    // have moved.
    EXPECT_EQ(SelectedRow(), 1);
}

TEST_F(AddressBookDialogTest, SortedOrderSurvivesCancelAndReachesTheFile) {
    book_ = BookOf({"beta", "alpha", "Zulu", "al"}, 0);
    Open();
    ClickHeader(0);
    // Upper case sorts before lower case, as Z has a smaller code than a, and al comes before
    // alpha because it is its beginning. The selected beta moves from row 0 to row 3.
    EXPECT_EQ(TableColumn(0), (std::vector<std::string>{"Zulu", "al", "alpha", "beta"}));
    EXPECT_EQ(SelectedRow(), 3) << "the selection moves with its row";
    // Cancel rejects the choice of an address but does not undo the sorting.
    Click("cancel");
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);

    Open();
    EXPECT_EQ(TableColumn(0), (std::vector<std::string>{"Zulu", "al", "alpha", "beta"}));
    // The entries themselves were reordered, not just the view: Zulu, once at index 2, is now
    // first and has brought its host2 along.
    EXPECT_EQ(FieldText(book_.entries[0].Name), "Zulu");
    EXPECT_EQ(FieldText(book_.entries[0].Address), "host2");
    EXPECT_EQ(book_.selected, 3);

    // At program end the book goes to the file in that order.
    const std::string file = ::testing::TempDir() + "sorted-address.book";
    ASSERT_TRUE(book_.Save(file));
    AddressBook stored;
    stored.Load(file);
    // Removed before the checks, so that a failing one leaves no file behind.
    std::remove(file.c_str());
    ASSERT_EQ(stored.count, 4u);
    EXPECT_EQ(FieldText(stored.entries[0].Name), "Zulu");
    EXPECT_EQ(FieldText(stored.entries[3].Name), "beta");
}

TEST_F(AddressBookDialogTest, ThirdRowSelectedAtCancelIsPreselectedNextTime) {
    book_ = BookOf({"a", "b", "c", "d"}, -1);
    Open();
    ClickRow(2);
    EXPECT_EQ(SelectedRow(), 2);
    ExpectSelectionButtons(true);
    // Escape closes the dialog like Cancel, and the selection is still stored in the book.
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(book_.selected, 2);

    Open();
    EXPECT_EQ(SelectedRow(), 2);
    ExpectSelectionButtons(true);
}

TEST_F(AddressBookDialogTest, ConnectWithoutASelectionDoesNothing) {
    book_ = BookOf({"a", "b"}, -1);
    Open();
    // The button is disabled; the default-button path (Enter) must not close either.
    QTest::keyClick(dialog_.get(), Qt::Key_Return);
    EXPECT_TRUE(dialog_->isVisible());
    // A click on a disabled button has no effect, so it is enabled by force to reach the handler,
    // which has to check for a selection on its own.
    Button("connect")->setEnabled(true);
    Click("connect");
    EXPECT_TRUE(dialog_->isVisible());
}

TEST_F(AddressBookDialogTest, ConnectAndDoubleClickChooseTheSelectedRow) {
    book_ = BookOf({"a", "b", "c"}, 2);
    Open();
    Click("connect");
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(FieldText(dialog_->chosen().Name), "c");
    EXPECT_EQ(FieldText(dialog_->chosen().Address), "host2");

    Open();
    table_->scrollToItem(table_->item(1, 0));
    // The first half chose row 2, so getting b shows that the row under the mouse counts and not
    // the one stored before. The centre is computed after scrolling.
    QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, CellCentre(1));
    QTest::mouseDClick(table_->viewport(), Qt::LeftButton, {}, CellCentre(1));
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(FieldText(dialog_->chosen().Name), "b");
    EXPECT_EQ(book_.selected, 1);
}

TEST_F(AddressBookDialogTest, NewEditsAnEmptyEntryAndPutsItOnTop) {
    book_ = BookOf({"a", "b"}, 1);
    bool confirm = false;
    int calls = 0;
    // The callback stands in for the edit dialog: it changes the entry in both calls, but its
    // first return value is false, as on Cancel, and then the change must be dropped.
    Open([&](QWidget* owner, AddressEntry& entry) {
        ++calls;
        EXPECT_EQ(owner, dialog_.get());
        const AddressEntry zero = EmptyAddressEntry();
        // Compares the whole entry, so the bytes behind the texts have to be zero as well and not
        // just the texts empty.
        EXPECT_EQ(std::memcmp(&entry, &zero, sizeof entry), 0);
        entry = MakeAddressEntry("new", "10.1.1.1:5000", "fresh");
        return confirm;
    });
    Click("new");
    EXPECT_EQ(table_->rowCount(), 2) << "cancelled";
    confirm = true;
    Click("new");
    EXPECT_EQ(calls, 2);
    // The entry goes above the others and takes the selection, which moves from row 1 to row 0.
    EXPECT_EQ(TableColumn(0), (std::vector<std::string>{"new", "a", "b"}));
    EXPECT_EQ(TableColumn(1)[0], "10.1.1.1:5000");
    EXPECT_EQ(SelectedRow(), 0);
}

TEST_F(AddressBookDialogTest, NewFillsTheBookToItsLimit) {
    // One entry below the limit: New still works once and must then be disabled at exactly 200.
    book_ = BookOf(std::vector<std::string>(199, "x"));
    Open([](QWidget*, AddressEntry& entry) {
        entry = MakeAddressEntry("last", "h", "");
        return true;
    });
    Click("new");
    EXPECT_EQ(table_->rowCount(), 200);
    EXPECT_FALSE(Button("new")->isEnabled());
}

TEST_F(AddressBookDialogTest, EditChangesTheSelectedRowOnOk) {
    book_ = BookOf({"a", "b"}, 1);
    std::string seen;
    Open([&](QWidget*, AddressEntry& entry) {
        // The texts are noted before the name is overwritten, to show that the editor starts from
        // the selected row and not from an empty entry.
        seen = FieldText(entry.Name) + "/" + FieldText(entry.Address) + "/" + FieldText(entry.Info);
        SetFieldText(entry.Name, "B2");
        return true;
    });
    Click("edit");
    EXPECT_EQ(seen, "b/host1/note");
    EXPECT_EQ(TableColumn(0), (std::vector<std::string>{"a", "B2"}));
    EXPECT_EQ(SelectedRow(), 1);
}

TEST_F(AddressBookDialogTest, TextsAreShownAsUtf8PlainText) {
    // The bytes C3 BC are one ü in UTF-8; read as Latin-1 they would show as two characters. The
    // second escape ends at the r, which is no hex digit. The angle brackets must come through
    // unchanged.
    book_ = BookOf({"J\xC3\xBCrgen <b>x</b>"}, 0);
    Open();
    EXPECT_EQ(table_->item(0, 0)->text(), QString::fromUtf8("Jürgen <b>x</b>"));
}

TEST_F(AddressBookDialogTest, OpensCentredOverItsOwner) {
    // Placed away from the screen's corner, with its centre near 500, 350, so that a dialog at a
    // default position is unlikely to pass.
    owner_.setGeometry(300, 200, 400, 300);
    owner_.show();
    Open();
    // The window frame is known only once the dialog is on screen; allow for it.
    const QPoint offset = dialog_->frameGeometry().center() - owner_.frameGeometry().center();
    // The Manhattan length adds both distances: 3 pixels across and 5 down make 8 and still pass.
    EXPECT_LE(offset.manhattanLength(), 8) << offset.x() << "," << offset.y();
}

// The dialog works on entry_, so a test sets it before Open and reads it after the dialog has
// closed. The three field pointers belong to the current dialog and are looked up again by each
// Open.
class EditAddressDialogTest : public ::testing::Test {
  protected:
    void Open() {
        dialog_ = std::make_unique<EditAddressDialog>(entry_, prompt_, nullptr);
        dialog_->show();
        name_ = Child<QLineEdit>(dialog_.get(), "name");
        address_ = Child<QLineEdit>(dialog_.get(), "address");
        info_ = Child<QLineEdit>(dialog_.get(), "info");
    }
    void Ok() { QTest::mouseClick(Child<QPushButton>(dialog_.get(), "ok"), Qt::LeftButton); }

    AddressEntry entry_ = EmptyAddressEntry();
    FakePrompt prompt_;
    std::unique_ptr<EditAddressDialog> dialog_;
    QLineEdit* name_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* info_ = nullptr;
};

TEST_F(EditAddressDialogTest, FieldsStartFromTheEntry) {
    entry_ = MakeAddressEntry("Ann", "ann.example:4600", "office");
    Open();
    EXPECT_EQ(dialog_->windowTitle(), "Edit Address");
    EXPECT_EQ(name_->text(), "Ann");
    EXPECT_EQ(address_->text(), "ann.example:4600");
    EXPECT_EQ(info_->text(), "office");
}

TEST_F(EditAddressDialogTest, EmptyNameOrAddressIsRefusedAndTheDialogStaysOpen) {
    Open();
    // Only the name is empty now, so the warning must name it; the second round swaps the two.
    address_->setText("host");
    Ok();
    ASSERT_EQ(prompt_.informed, (std::vector<std::string>{"Warning|Name must be specified"}));
    EXPECT_TRUE(dialog_->isVisible());
    // The dialog's own focusWidget() is used, which works even if the window is not active.
    EXPECT_EQ(dialog_->focusWidget(), name_);

    name_->setText("Bob");
    address_->clear();
    Ok();
    ASSERT_EQ(prompt_.informed.size(), 2u);
    EXPECT_EQ(prompt_.informed[1], "Warning|Address must be specified");
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(dialog_->focusWidget(), address_);

    address_->setText("bob.example");
    Ok();
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(FieldText(entry_.Name), "Bob");
    EXPECT_EQ(FieldText(entry_.Address), "bob.example");
}

TEST_F(EditAddressDialogTest, LongTypedTextIsCutToItsField) {
    Open();
    QTest::keyClicks(name_, QString(200, 'n'));
    address_->setText(QString(300, 'a'));
    QString umlauts;
    // 200 of them need 400 bytes. The info field has room for 255 before its NUL, which holds 127
    // whole characters in 254 bytes; half of the 128th must not be stored, or the text would not
    // decode to the expected one.
    for (int i = 0; i < 200; ++i) umlauts += QChar(0xFC);  // ü, 2 bytes each in UTF-8
    info_->setText(umlauts);
    Ok();
    // Name and address hold 128 and 256 bytes, the last of each kept for the NUL.
    EXPECT_EQ(FieldText(entry_.Name), std::string(127, 'n'));
    EXPECT_EQ(FieldText(entry_.Address), std::string(255, 'a'));
    EXPECT_EQ(QString::fromStdString(FieldText(entry_.Info)), umlauts.left(127));
}

TEST_F(EditAddressDialogTest, CancelLeavesTheEntryAlone) {
    entry_ = MakeAddressEntry("Ann", "ann", "");
    Open();
    name_->setText("changed");
    QTest::mouseClick(Child<QPushButton>(dialog_.get(), "cancel"), Qt::LeftButton);
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
    EXPECT_EQ(FieldText(entry_.Name), "Ann");
}

TEST(ChooseAddressTest, ReturnsTheEntryConnectedTo) {
    AddressBook book = BookOf({"a", "b"}, 0);
    FakePrompt prompt;
    AddressBookChooser chooser(book, prompt);
    // Registered before the call below, which does not return until the dialog is closed.
    WhenModalOpens([](QWidget* dialog) {
        auto* table = Child<QTableWidget>(dialog, "list");
        table->selectRow(1);
        QTest::mouseClick(Child<QPushButton>(dialog, "connect"), Qt::LeftButton);
    });
    const std::optional<AddressEntry> chosen = chooser.ChooseAddress(nullptr);
    // Asserted, as the optional is dereferenced next.
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(FieldText(chosen->Name), "b");
    EXPECT_EQ(FieldText(chosen->Address), "host1");
    EXPECT_EQ(book.selected, 1);
}

TEST(ChooseAddressTest, CancelReturnsNothingButKeepsTheNewEntry) {
    AddressBook book = BookOf({"a"}, 0);
    FakePrompt prompt;
    WhenModalOpens([](QWidget* dialog) {
        // "New" opens the real "Edit Address" dialog modally over this one.
        WhenModalOpens([](QWidget* edit) {
            EXPECT_EQ(edit->windowTitle(), "Edit Address");
            Child<QLineEdit>(edit, "name")->setText("Carl");
            Child<QLineEdit>(edit, "address")->setText("carl.example:5000");
            QTest::mouseClick(Child<QPushButton>(edit, "ok"), Qt::LeftButton);
        });
        // This click returns only when the edit dialog has closed, so the inner steps must be
        // registered before it and Cancel can follow directly.
        QTest::mouseClick(Child<QPushButton>(dialog, "new"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(dialog, "cancel"), Qt::LeftButton);
    });
    EXPECT_FALSE(ChooseAddress(nullptr, book, prompt).has_value());
    ASSERT_EQ(book.count, 2u);
    // Cancel gives up the choice of an address, not the entry confirmed with OK before; it lies on
    // top and, at index 0, is the selected one.
    EXPECT_EQ(FieldText(book.entries[0].Name), "Carl");
    EXPECT_EQ(FieldText(book.entries[0].Address), "carl.example:5000");
    EXPECT_EQ(book.selected, 0);
    EXPECT_TRUE(prompt.informed.empty());
}

}  // namespace
}  // namespace vorma

int main(int argc, char** argv) {
    // Widgets need an application object, so it is created before any test runs and lives until
    // all have finished. Qt takes its own options out of argv before the test framework reads the
    // rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
