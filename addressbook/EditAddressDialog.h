// The "Edit Address" dialog: edits one entry's name, address and note in place.
#pragma once

#include <QDialog>

#include "addressbook/AddressEntry.h"

class QLineEdit;

namespace vorma {

// The caption of the address book's message boxes.
inline constexpr char kAddressWarningCaption[] = "Warning";

class IMessageBoxes;

class EditAddressDialog : public QDialog {
    Q_OBJECT
  public:
    // Fills the fields from `entry`, which must outlive the dialog.
    EditAddressDialog(AddressEntry& entry, IMessageBoxes& prompt, QWidget* owner);

    // "OK": stores the fields into the entry (cut to fit) and closes only when both a
    // name and an address are given; otherwise says which is missing and stays open.
    void accept() override;
    void setVisible(bool visible) override;

  private:
    AddressEntry& entry_;
    IMessageBoxes& prompt_;
    QLineEdit* name_;
    QLineEdit* address_;
    QLineEdit* info_;
};

// Runs the dialog modally over `owner`; true for "OK".
bool EditAddress(QWidget* owner, AddressEntry& entry, IMessageBoxes& prompt);

}  // namespace vorma
