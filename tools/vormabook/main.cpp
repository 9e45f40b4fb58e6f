// vormabook: lists the partners of an address book file, or adds one.
//   vormabook [--file PATH] list
//   vormabook [--file PATH] add NAME ADDRESS [INFO]
// Options may come before or after the command. PATH defaults to the phone's own book,
// $XDG_DATA_HOME/vormaphone/address.book (~/.local/share/vormaphone/address.book).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "addressbook/AddressBook.h"
#include "addressbook/AddressCheck.h"
#include "addressbook/AddressEntry.h"

namespace {

// Exit status for a wrong command line; main returns 1 when the book or the address is at fault.
constexpr int kUsage = 2;

const char kUsageText[] =
    "usage: vormabook [--file PATH] list\n"
    "       vormabook [--file PATH] add NAME ADDRESS [INFO]\n"
    "Lists the partners of the phone's address book, or adds one.\n"
    "  --file PATH  the book to use (default: $XDG_DATA_HOME/vormaphone/address.book)\n"
    "  -h, --help   shows this text\n"
    "ADDRESS is a host name or IPv4 address, optionally followed by :PORT (1-65535).\n";

// Returns the exit status as well as printing, so main can report and leave in one statement. A
// null problem prints the usage text alone.
int Usage(const char* problem) {
    if (problem) std::fprintf(stderr, "vormabook: %s\n", problem);
    std::fputs(kUsageText, stderr);
    return kUsage;
}

// A relative or empty XDG_DATA_HOME is ignored, as the XDG rules ask, and HOME takes over. Without
// HOME the path starts at the current directory.
std::filesystem::path DefaultBook() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (data && *data == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home ? home : ".") / ".local" / "share";
    }
    return base / "vormaphone" / vorma::kAddressBookFileName;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path file = DefaultBook();
    std::vector<std::string> words;
    bool onlyWords = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An empty argument counts as a word, so INFO may be given as "". After "--" even a word
        // with a leading dash, such as a name "-x", lands here.
        if (onlyWords || a.empty() || a[0] != '-') {
            words.push_back(a);
        } else if (a == "--") {
            onlyWords = true;
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsageText, stdout);
            return 0;
        } else if (a == "--file" && i + 1 < argc) {
            file = argv[++i];
        } else if (a.rfind("--file=", 0) == 0) {
            file = a.substr(7);
        } else {
            // The temporary string lives until Usage has returned, so its c_str() stays valid for
            // the print.
            return Usage(("unknown option " + a).c_str());
        }
    }
    if (words.empty()) return Usage("no command");
    const std::string command = words[0];
    const std::size_t args = words.size() - 1;
    const bool list = command == "list" && args == 0;
    const bool add = command == "add" && (args == 2 || args == 3);
    if (!list && !add) return Usage(("wrong use of the command " + command).c_str());

    vorma::AddressBook book;
    const vorma::AddressBook::LoadResult loaded = book.Load(file);
    using Status = vorma::AddressBook::LoadResult::Status;
    // Both checks on the load result come before the add: going on would let Save replace a file
    // whose contents never reached the book.
    if (loaded.status == Status::Unreadable) {
        std::fprintf(stderr, "vormabook: cannot read %s: %s\n", file.c_str(),
                     std::strerror(loaded.error));
        return 1;
    }
    if (!loaded.wellFormed) {
        std::fprintf(stderr, "vormabook: %s is not an address book\n", file.c_str());
        return 1;
    }
    if (list) {
        for (const vorma::AddressEntry& e : book.valid())
            std::printf("%s\t%s\t%s\n", vorma::FieldText(e.Name).c_str(),
                        vorma::FieldText(e.Address).c_str(), vorma::FieldText(e.Info).c_str());
        return 0;
    }
    // The add command guarantees at least two arguments, so words[1] and words[2] exist here.
    if (const auto problem = vorma::AddressProblem(words[2])) {
        std::fprintf(stderr, "vormabook: cannot add \"%s\": %s\n", words[2].c_str(),
                     problem->c_str());
        return 1;
    }
    // Must precede the store below, which uses count as an index.
    if (book.count >= vorma::AddressBook::kMaxEntries) {
        std::fprintf(stderr, "vormabook: the book is full\n");
        return 1;
    }
    // The new entry goes into the first free slot and becomes the selected one. With 3 entries it
    // takes index 3, selected becomes 3 and count then 4, so selected has to be set before the
    // increment.
    book.entries[book.count] =
        vorma::MakeAddressEntry(words[1], words[2], args == 3 ? words[3] : std::string());
    book.selected = static_cast<std::int32_t>(book.count);
    ++book.count;
    // A failure to create the directory is not reported here, because Save then fails and names
    // the path. A bare file name has no parent and needs no directory.
    std::error_code ignored;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
    if (const auto saved = book.Save(file); !saved) {
        std::fprintf(stderr, "vormabook: cannot write %s: %s\n", file.c_str(),
                     std::strerror(saved.error));
        return 1;
    }
    return 0;
}
