// The connect command's chooser over the phone's address book: opens the "Address Book"
// dialog over the main window and hands the chosen entry to the call controller.
#pragma once

#include <functional>

#include "addressbook/AddressBookChooser.h"
#include "app/call/CallPorts.h"

class QWidget;

namespace vorma {

class AddressBookCallChooser : public IAddressChooser {
  public:
    explicit AddressBookCallChooser(AddressBook& book) : chooser_(book) {}
    AddressBookCallChooser(AddressBook& book, IMessageBoxes& prompt) : chooser_(book, prompt) {}

    // The window the dialog is placed over; set once the main window exists.
    void SetOwner(QWidget* owner) { owner_ = owner; }

    std::optional<AddressChoice> ChooseAddress() override;
    // Runs each time the dialog has closed, whatever the user did in it.
    void SetOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }

  private:
    std::function<void()> onClosed_;
    AddressBookChooser chooser_;
    QWidget* owner_ = nullptr;
};

// The entry's texts as the controller takes them (they are stored as UTF-8).
AddressChoice ToAddressChoice(const AddressEntry& entry);

}  // namespace vorma
