/*
 * Converts the book to and from its file form. Load reads a bounded number of bytes, rebuilds the
 * whole object with FromBytes and then reports how the read went; Save passes the result of
 * ToBytes to the file writer. The two header numbers are put together byte by byte and so do not
 * depend on the machine's byte order, while the entries are copied as raw memory, which works
 * because they consist of char arrays alone.
 */
#include "addressbook/AddressBook.h"

#include <cstring>

#include "files/AtomicFile.h"

namespace vorma {
namespace {

std::uint32_t ReadLittle32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

void AppendLittle32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

AddressBook AddressBook::FromBytes(std::span<const std::uint8_t> bytes) {
    AddressBook book;
    if (bytes.size() < kHeaderSize) return book;
    const std::uint32_t stored = ReadLittle32(bytes.data());
    // Taken as stored, without a range check; AddressList::Select turns an index that is not a row
    // into no selection.
    book.selected = static_cast<std::int32_t>(ReadLittle32(bytes.data() + 4));
    const std::size_t wanted = stored > kMaxEntries ? kMaxEntries : stored;
    // The size check above keeps this subtraction from wrapping. With a stored count of 5 in 1508
    // bytes, 1500 / 640 gives 2, so two entries are kept and the last 220 bytes are ignored.
    const std::size_t present = (bytes.size() - kHeaderSize) / sizeof(AddressEntry);
    book.count = static_cast<std::uint32_t>(wanted < present ? wanted : present);
    std::memcpy(book.entries.data(), bytes.data() + kHeaderSize, book.count * sizeof(AddressEntry));
    return book;
}

std::vector<std::uint8_t> AddressBook::ToBytes() const {
    // The count is a public field, so it is limited again here before it decides how much of the
    // array is read.
    const std::uint32_t n = count > kMaxEntries ? kMaxEntries : count;
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + n * sizeof(AddressEntry));
    AppendLittle32(out, n);
    AppendLittle32(out, static_cast<std::uint32_t>(selected));
    const auto* first = reinterpret_cast<const std::uint8_t*>(entries.data());
    out.insert(out.end(), first, first + n * sizeof(AddressEntry));
    return out;
}

AddressBook::LoadResult AddressBook::Load(const std::filesystem::path& file) {
    const files::ReadResult read = files::ReadWholeFile(file, kMaxFileSize);
    *this = FromBytes(read.bytes);
    switch (read.status) {
        case files::ReadResult::Status::Read: {
            const std::size_t size = read.bytes.size();
            // The order of the tests matters: the header is read only once 8 bytes are known to
            // exist. A count of 2 needs exactly 8 + 2 * 640 = 1288 bytes.
            const bool wellFormed =
                !read.longer &&
                (size == 0 || (size >= kHeaderSize &&
                               ReadLittle32(read.bytes.data()) <= kMaxEntries &&
                               size == kHeaderSize + ReadLittle32(read.bytes.data()) *
                                                         sizeof(AddressEntry)));
            return {LoadResult::Status::Loaded, 0, wellFormed};
        }
        case files::ReadResult::Status::Missing:
            return {LoadResult::Status::Missing, 0};
        case files::ReadResult::Status::Failed:
            break;
    }
    return {LoadResult::Status::Unreadable, read.error};
}

AddressBook::SaveResult AddressBook::Save(const std::filesystem::path& file,
                                          const std::function<bool()>& beforeReplace) const {
    const std::vector<std::uint8_t> bytes = ToBytes();
    return {files::WriteWholeFile(file, bytes, 0666, beforeReplace)};
}

}  // namespace vorma
