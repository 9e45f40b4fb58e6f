#include "addressbook/AddressBook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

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

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A name beside `file` that no other writer uses, created exclusively.
int CreateTemporaryBeside(const std::filesystem::path& file, std::filesystem::path& temp) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = file;
        temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

AddressBook AddressBook::FromBytes(std::span<const std::uint8_t> bytes) {
    AddressBook book;
    if (bytes.size() < kHeaderSize) return book;
    const std::uint32_t stored = ReadLittle32(bytes.data());
    book.selected = static_cast<std::int32_t>(ReadLittle32(bytes.data() + 4));
    const std::size_t wanted = stored > kMaxEntries ? kMaxEntries : stored;
    const std::size_t present = (bytes.size() - kHeaderSize) / sizeof(AddressEntry);
    book.count = static_cast<std::uint32_t>(wanted < present ? wanted : present);
    std::memcpy(book.entries.data(), bytes.data() + kHeaderSize, book.count * sizeof(AddressEntry));
    return book;
}

std::vector<std::uint8_t> AddressBook::ToBytes() const {
    const std::uint32_t n = count > kMaxEntries ? kMaxEntries : count;
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + n * sizeof(AddressEntry));
    AppendLittle32(out, n);
    AppendLittle32(out, static_cast<std::uint32_t>(selected));
    const auto* first = reinterpret_cast<const std::uint8_t*>(entries.data());
    out.insert(out.end(), first, first + n * sizeof(AddressEntry));
    return out;
}

void AddressBook::Load(const std::filesystem::path& file) {
    std::vector<std::uint8_t> bytes(kMaxFileSize);
    std::size_t got = 0;
    // Non-blocking, so that a pipe in the file's place cannot hang the start.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    *this = FromBytes(std::span(bytes.data(), got));
}

bool AddressBook::Save(const std::filesystem::path& file,
                       const std::function<bool()>& beforeReplace) const {
    std::filesystem::path temp;
    const int fd = CreateTemporaryBeside(file, temp);
    if (fd < 0) return false;
    // Keep the permissions the user gave the old file.
    struct stat old;
    if (::stat(file.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    const std::vector<std::uint8_t> bytes = ToBytes();
    bool ok = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && (!beforeReplace || beforeReplace());
    ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace vorma
