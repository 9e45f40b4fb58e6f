// Fuzzes the address book file reader and the list built from it: nothing in a file may
// make them read or write outside an entry, and what they write must read back the same.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "addressbook/AddressBook.h"
#include "addressbook/AddressList.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vorma::AddressBook;
    const AddressBook book = AddressBook::FromBytes(std::span(data, size));
    Check(book.count <= AddressBook::kMaxEntries);
    Check(size >= AddressBook::kHeaderSize || (book.count == 0 && book.selected == 0));
    Check(size < AddressBook::kHeaderSize ||
          book.count <= (size - AddressBook::kHeaderSize) / sizeof(vorma::AddressEntry));

    const auto bytes = book.ToBytes();
    Check(bytes.size() == AddressBook::kHeaderSize + book.count * sizeof(vorma::AddressEntry));
    Check(AddressBook::FromBytes(bytes).ToBytes() == bytes);

    vorma::AddressList list(book);
    for (const vorma::AddressRow& row : list.rows())
        Check(row.name.size() <= 127 && row.address.size() <= 255 && row.info.size() <= 255);
    const int column = size > 0 ? data[0] % 3 : 0;
    list.SortBy(column);
    for (std::size_t i = 1; i < list.rows().size(); ++i) {
        const auto text = [&](std::size_t r) -> const std::string& {
            const vorma::AddressRow& row = list.rows()[r];
            return column == 0 ? row.name : column == 1 ? row.address : row.info;
        };
        Check(!(text(i) < text(i - 1)));
    }
    list.DeleteSelected();
    AddressBook copy = book;
    list.CopyBackTo(copy);
    Check(copy.count == list.rows().size());
    Check(copy.selected == -1);
    return 0;
}
