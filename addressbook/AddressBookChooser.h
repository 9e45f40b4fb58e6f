// Lets the connect command pick the partner to call from the address book.
#pragma once

#include <memory>
#include <optional>

#include "addressbook/AddressBook.h"
#include "addressbook/AddressEntry.h"

class QWidget;

namespace vorma {

class IMessageBoxes;

// Opens the "Address Book" dialog modally over `owner`; the chosen entry for "Connect",
// nothing for "Cancel" or closing. The book keeps the dialog's changes either way.
std::optional<AddressEntry> ChooseAddress(QWidget* owner, AddressBook& book, IMessageBoxes& prompt);
// The same with the message boxes on the screen.
std::optional<AddressEntry> ChooseAddress(QWidget* owner, AddressBook& book);

// The same as an object the call controller can hold: one per phone, over its book.
class AddressBookChooser {
  public:
    // With the message boxes on the screen.
    explicit AddressBookChooser(AddressBook& book);
    AddressBookChooser(AddressBook& book, IMessageBoxes& prompt);
    ~AddressBookChooser();

    std::optional<AddressEntry> ChooseAddress(QWidget* owner);

  private:
    AddressBook& book_;
    std::unique_ptr<IMessageBoxes> ownPrompt_;
    IMessageBoxes& prompt_;
};

}  // namespace vorma
