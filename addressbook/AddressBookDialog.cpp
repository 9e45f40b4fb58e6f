/*
 * Shows the book in a table and lets the user change a working copy of it, list_. The handlers
 * that change the copy call Refill to rebuild the table from it, and UpdateButtons where the
 * selection or the free room may have changed. A selection made in the table travels the other
 * way, through OnSelectionChanged, and refilling_ keeps the two directions from feeding each
 * other. The book itself is written in done.
 */
#include "addressbook/AddressBookDialog.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>

#include "addressbook/DialogUnits.h"
#include "addressbook/EditAddressDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/PlaceDialog.h"

namespace vorma {
namespace {

QPushButton* AddButton(QWidget* dialog, const char* text, const char* objectName, QRect rect) {
    auto* button = new QPushButton(QString::fromLatin1(text), dialog);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setGeometry(rect);
    // Buttons in a QDialog are auto-default unless told otherwise, and one that has the focus
    // would then take the Enter key from "Connect".
    button->setAutoDefault(false);
    return button;
}

QTableWidgetItem* CellItem(const std::string& text) {
    auto* item = new QTableWidgetItem(QString::fromStdString(text));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

AddressBookDialog::AddressBookDialog(AddressBook& book, IMessageBoxes& prompt, QWidget* owner,
                                     AddressEditor editor)
    : QDialog(owner),
      book_(book),
      prompt_(prompt),
      editor_(std::move(editor)),
      list_(book),
      chosen_(EmptyAddressEntry()) {
    // The fallback captures this for prompt_, so it is valid only as long as the dialog, which
    // owns it.
    if (!editor_) {
        editor_ = [this](QWidget* parent, AddressEntry& entry) {
            return EditAddress(parent, entry, prompt_);
        };
    }
    setWindowTitle(QStringLiteral("Address Book"));
    const DialogUnits du(font());
    setFixedSize(du.x(208), du.y(127));

    auto* group = new QGroupBox(QStringLiteral("Connect To"), this);
    // Created before the table and the buttons, so these siblings are stacked above the frame and
    // stay clickable.
    group->setGeometry(du.rect(2, 2, 204, 105));

    table_ = new QTableWidget(0, 3, this);
    table_->setObjectName(QStringLiteral("list"));
    table_->setGeometry(du.rect(6, 11, 195, 77));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("Info")});
    table_->verticalHeader()->hide();
    table_->setShowGrid(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setSectionsClickable(true);
    table_->horizontalHeader()->setSortIndicatorShown(false);
    table_->horizontalHeader()->setHighlightSections(false);
    // The frame is taken off both sides first, so that three equal columns fit the inside of the
    // table.
    const int third = (table_->width() - 2 * table_->frameWidth()) / 3;
    for (int column = 0; column < 3; ++column) table_->setColumnWidth(column, third);
    // Key presses go to the focused table and not to the dialog, so the Delete key has to be
    // caught on its way there.
    table_->installEventFilter(this);
    // Tab leaves the list for the buttons instead of walking its cells.
    table_->setTabKeyNavigation(false);

    new_ = AddButton(this, "New", "new", du.rect(89, 92, 35, 11));
    edit_ = AddButton(this, "Edit", "edit", du.rect(127, 92, 35, 11));
    delete_ = AddButton(this, "Del", "del", du.rect(166, 92, 35, 11));
    connect_ = AddButton(this, "Connect", "connect", du.rect(49, 111, 50, 14));
    connect_->setDefault(true);
    auto* cancel = AddButton(this, "Cancel", "cancel", du.rect(109, 111, 50, 14));

    connect(new_, &QPushButton::clicked, this, &AddressBookDialog::OnNew);
    connect(edit_, &QPushButton::clicked, this, &AddressBookDialog::OnEdit);
    connect(delete_, &QPushButton::clicked, this, &AddressBookDialog::OnDelete);
    connect(connect_, &QPushButton::clicked, this, &AddressBookDialog::OnConnect);
    connect(cancel, &QPushButton::clicked, this, &AddressBookDialog::reject);
    connect(table_, &QTableWidget::cellDoubleClicked, this, &AddressBookDialog::OnConnect);
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &AddressBookDialog::OnSortBy);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AddressBookDialog::OnSelectionChanged);

    // The rows must exist before the table can scroll to the selected one. Refill also keeps its
    // own selection signals from reaching OnSelectionChanged, hence the separate call of
    // UpdateButtons.
    Refill();
    if (list_.hasSelection()) table_->scrollToItem(table_->item(list_.selected(), 0));
    UpdateButtons();
}

// QDialog's accept and reject both end here, and closing the window goes through reject, so
// "Cancel" keeps added, edited, deleted and sorted rows as well. The copy is made before the base
// class reports the dialog as finished.
void AddressBookDialog::done(int result) {
    list_.CopyBackTo(book_);
    QDialog::done(result);
}

void AddressBookDialog::setVisible(bool visible) {
    // Placed only on the change from hidden to visible; a repeated show leaves the dialog where
    // the user moved it.
    if (visible && !isVisible()) PlaceDialog(this, parentWidget());
    QDialog::setVisible(visible);
}

bool AddressBookDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        OnDelete();
        // Consumes the key, so the table does not handle it too.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void AddressBookDialog::OnNew() {
    // Checked before the editor opens, so that the user does not fill in an entry the list has no
    // room for.
    if (!list_.canAdd()) return;
    AddressEntry entry = EmptyAddressEntry();
    if (!editor_(this, entry)) return;
    list_.AddAtTop(entry);
    Refill();
    table_->scrollToTop();
    UpdateButtons();
}

void AddressBookDialog::OnEdit() {
    if (!list_.hasSelection()) return;
    // The editor works on a copy. EditAddressDialog::accept stores its fields even when it then
    // stays open for a missing text, so after a later "Cancel" the copy may be changed while the
    // list is not.
    AddressEntry entry = list_.SelectedEntry();
    if (!editor_(this, entry)) return;
    list_.ReplaceSelected(entry);
    // The number of rows and the selection stay the same, so the buttons need no update.
    Refill();
}

void AddressBookDialog::OnDelete() {
    // The Delete key reaches this handler without passing the button, so a disabled "Del" is not
    // enough of a guard.
    if (!list_.hasSelection()) return;
    if (!prompt_.AskOkCancel(this, kAddressWarningCaption,
                             QStringLiteral("Are you sure you want to delete this address?")))
        return;
    list_.DeleteSelected();
    Refill();
    UpdateButtons();
}

void AddressBookDialog::OnConnect() {
    // A double click also leads here, past the state of the "Connect" button. The entry is copied
    // before accept, ready for chosen() once the dialog has ended.
    if (!list_.hasSelection()) return;
    chosen_ = list_.SelectedEntry();
    accept();
}

void AddressBookDialog::OnSortBy(int column) {
    list_.SortBy(column);
    Refill();
}

void AddressBookDialog::OnSelectionChanged() {
    // Refill clears the table's selection before it selects the row again. Without this test that
    // clearing would reach list_.Select(kNone), and the row to be selected again would be
    // forgotten.
    if (refilling_) return;
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    list_.Select(rows.isEmpty() ? AddressList::kNone : rows.first().row());
    UpdateButtons();
}

void AddressBookDialog::Refill() {
    refilling_ = true;
    const auto& rows = list_.rows();
    table_->setRowCount(static_cast<int>(rows.size()));
    // Only now: the view selects a neighbour of a removed current row by itself. No current
    // row either, so that a click on any row is a change of selection.
    table_->clearSelection();
    table_->selectionModel()->clearCurrentIndex();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        table_->setItem(i, AddressList::kName, CellItem(rows[i].name));
        table_->setItem(i, AddressList::kAddress, CellItem(rows[i].address));
        table_->setItem(i, AddressList::kInfo, CellItem(rows[i].info));
    }
    // The selection comes from list_, which has already moved it to the right row, for example
    // after a sort.
    if (list_.hasSelection()) table_->selectRow(list_.selected());
    refilling_ = false;
}

void AddressBookDialog::UpdateButtons() {
    new_->setEnabled(list_.canAdd());
    edit_->setEnabled(list_.canUseSelection());
    delete_->setEnabled(list_.canUseSelection());
    connect_->setEnabled(list_.canUseSelection());
}

}  // namespace vorma
