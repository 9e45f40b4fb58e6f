/*
 * Runs the address book dialog and turns its result into an optional entry. The overload that
 * takes a prompt does the work; the other one and the class forward to it.
 */
#include "addressbook/AddressBookChooser.h"

#include "addressbook/AddressBookDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/OwnerModal.h"

namespace vorma {

std::optional<AddressEntry> ChooseAddress(QWidget* owner, AddressBook& book,
                                          IMessageBoxes& prompt) {
    AddressBookDialog dialog(book, prompt, owner);
    if (ExecOverOwner(dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.chosen();
}

std::optional<AddressEntry> ChooseAddress(QWidget* owner, AddressBook& book) {
    MessageBoxes boxes;
    return ChooseAddress(owner, book, boxes);
}

// The member ownPrompt_ is declared before prompt_ and so is initialised first; the reference
// needs the object to exist.
AddressBookChooser::AddressBookChooser(AddressBook& book)
    : book_(book), ownPrompt_(std::make_unique<MessageBoxes>()), prompt_(*ownPrompt_) {}

AddressBookChooser::AddressBookChooser(AddressBook& book, IMessageBoxes& prompt)
    : book_(book), prompt_(prompt) {}

// Defined here because the header only forward-declares IMessageBoxes, which unique_ptr must see
// whole to delete.
AddressBookChooser::~AddressBookChooser() = default;

std::optional<AddressEntry> AddressBookChooser::ChooseAddress(QWidget* owner) {
    return vorma::ChooseAddress(owner, book_, prompt_);
}

}  // namespace vorma
