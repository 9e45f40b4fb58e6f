// The "Address Book" dialog: shows the partners, lets the user add, edit, delete and sort
// them and pick one to call. The book receives the list's state whenever it closes.
#pragma once

#include <QDialog>
#include <functional>

#include "addressbook/AddressBook.h"
#include "addressbook/AddressList.h"

class QPushButton;
class QTableWidget;

namespace vorma {

class IMessageBoxes;

// Edits an entry in place over `owner`; true when the user confirmed.
using AddressEditor = std::function<bool(QWidget* owner, AddressEntry& entry)>;

class AddressBookDialog : public QDialog {
    Q_OBJECT
  public:
    // `book` and `prompt` must outlive the dialog. Without an editor the "Edit Address"
    // dialog is used.
    AddressBookDialog(AddressBook& book, IMessageBoxes& prompt, QWidget* owner,
                      AddressEditor editor = {});

    // The entry the user chose with "Connect" or a double click.
    const AddressEntry& chosen() const { return chosen_; }

    void done(int result) override;
    void setVisible(bool visible) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnNew();
    void OnEdit();
    void OnDelete();
    void OnConnect();
    void OnSortBy(int column);
    void OnSelectionChanged();
    void Refill();
    void UpdateButtons();

    AddressBook& book_;
    IMessageBoxes& prompt_;
    AddressEditor editor_;
    AddressList list_;
    AddressEntry chosen_;
    bool refilling_ = false;
    QTableWidget* table_;
    QPushButton* new_;
    QPushButton* edit_;
    QPushButton* delete_;
    QPushButton* connect_;
};

}  // namespace vorma
