// vormabook: lists the partners of an address book file, or adds one.
//   vormabook [--file PATH] list
//   vormabook [--file PATH] add NAME ADDRESS [INFO]
// PATH defaults to "address.book" in the current folder, where the phone reads it.
#include <cstdio>
#include <cstring>
#include <string>

#include "addressbook/AddressBook.h"
#include "addressbook/AddressEntry.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: vormabook [--file PATH] list\n"
                 "       vormabook [--file PATH] add NAME ADDRESS [INFO]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string file = vorma::kAddressBookFileName;
    int at = 1;
    if (at + 1 < argc && std::strcmp(argv[at], "--file") == 0) {
        file = argv[at + 1];
        at += 2;
    }
    if (at >= argc) return Usage();
    const std::string command = argv[at++];
    vorma::AddressBook book;
    book.Load(file);
    if (command == "list" && at == argc) {
        for (const vorma::AddressEntry& e : book.valid())
            std::printf("%s\t%s\t%s\n", vorma::FieldText(e.Name).c_str(),
                        vorma::FieldText(e.Address).c_str(), vorma::FieldText(e.Info).c_str());
        return 0;
    }
    if (command == "add" && (argc - at == 2 || argc - at == 3)) {
        if (book.count >= vorma::AddressBook::kMaxEntries) {
            std::fprintf(stderr, "vormabook: the book is full\n");
            return 1;
        }
        book.entries[book.count] =
            vorma::MakeAddressEntry(argv[at], argv[at + 1], argc - at == 3 ? argv[at + 2] : "");
        book.selected = static_cast<std::int32_t>(book.count);
        ++book.count;
        if (!book.Save(file)) {
            std::fprintf(stderr, "vormabook: cannot write %s\n", file.c_str());
            return 1;
        }
        return 0;
    }
    return Usage();
}
