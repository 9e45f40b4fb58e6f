/*
 * Runs the address book dialog over the owner window and turns the entry picked there into the
 * controller's QString form, or nullopt.
 */
#include "app/AddressBookCallChooser.h"

namespace vorma {

AddressChoice ToAddressChoice(const AddressEntry& entry) {
    return AddressChoice{QString::fromStdString(FieldText(entry.Name)),
                         QString::fromStdString(FieldText(entry.Address))};
}

std::optional<AddressChoice> AddressBookCallChooser::ChooseAddress() {
    const std::optional<AddressEntry> entry = chooser_.ChooseAddress(owner_);
    // Runs before the entry is tested, so a cancelled dialog reports its closing too.
    if (onClosed_) onClosed_();
    if (!entry) return std::nullopt;
    return ToAddressChoice(*entry);
}

}  // namespace vorma
