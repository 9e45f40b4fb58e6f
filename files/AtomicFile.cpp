#include "files/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

namespace vorma::files {
namespace {

constexpr char kTemporaryMark[] = ".tmp-";
constexpr int kMaxLinkHops = 40;  // as the kernel's own limit for a path

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A name beside `target` that no other writer uses, created exclusively.
int CreateTemporaryBeside(const std::filesystem::path& target, std::filesystem::path& temp,
                          unsigned mode) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = target;
        temp += kTemporaryMark + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        const int fd =
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Makes the rename itself durable; a folder that cannot be synced is not an error.
void SyncFolderOf(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

int ErrnoOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

}  // namespace

ReadResult ReadWholeFile(const std::filesystem::path& file, std::size_t maxBytes) {
    ReadResult result;
    // Non-blocking, so that a pipe or device in the file's place cannot hang the start.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.error = errno;
        result.status = errno == ENOENT ? ReadResult::Status::Missing : ReadResult::Status::Failed;
        return result;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        result.status = ReadResult::Status::Failed;
        ::close(fd);
        return result;
    }
    // Room for what the file holds now (one byte more tells that it is longer), never
    // beyond the bound; a file that grows while it is read gets more, up to the bound.
    const std::size_t limit = maxBytes + 1;
    const auto size = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
    std::vector<std::uint8_t> bytes(std::min(limit, size + 1));
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() == limit) break;
            bytes.resize(std::min(limit, std::max<std::size_t>(bytes.size() * 2, 4096)));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.error = errno;
            result.status = ReadResult::Status::Failed;
            ::close(fd);
            return result;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    result.longer = got > maxBytes;
    bytes.resize(std::min(got, maxBytes));
    result.bytes = std::move(bytes);
    result.status = ReadResult::Status::Read;
    return result;
}

std::filesystem::path WriteTarget(const std::filesystem::path& file) {
    std::filesystem::path target = file;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(target, error)))
            return target;
        const std::filesystem::path link = std::filesystem::read_symlink(target, error);
        if (error) return target;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

int WriteWholeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                   unsigned newMode, const std::function<bool()>& beforeReplace) {
    const std::filesystem::path target = WriteTarget(file);
    std::filesystem::path temp;
    errno = 0;
    const int fd = CreateTemporaryBeside(target, temp, newMode);
    if (fd < 0) return ErrnoOr(EIO);
    int error = 0;
    // Keep the permissions the user gave the old file; a new one gets `newMode` less the
    // umask, as open() made it.
    struct stat old;
    if (::stat(target.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0)
        error = ErrnoOr(EIO);
    if (error == 0 && (!WriteAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0))
        error = ErrnoOr(EIO);
    if (::close(fd) != 0 && error == 0) error = ErrnoOr(EIO);
    if (error == 0 && beforeReplace && !beforeReplace()) error = EIO;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = ErrnoOr(EIO);
    if (error != 0) {
        ::unlink(temp.c_str());
        return error;
    }
    SyncFolderOf(target);
    return 0;
}

int RemoveStaleTemporaries(const std::filesystem::path& file) {
    const std::filesystem::path target = WriteTarget(file);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    const std::string prefix = target.filename().string() + kTemporaryMark;
    int removed = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // <prefix><pid>-<serial>
        const std::string rest = name.substr(prefix.size());
        const std::size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos) continue;
        if (rest.find_first_not_of("0123456789-") != std::string::npos) continue;
        const std::string digits = rest.substr(0, dash);
        if (digits.size() > 9) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        if (pid <= 0 || pid == ::getpid()) continue;  // ours may be being written
        // A process of that number still runs (EPERM: another user's).
        if (::kill(pid, 0) == 0 || errno == EPERM) continue;
        std::error_code ignored;
        if (std::filesystem::remove(entry.path(), ignored)) ++removed;
    }
    return removed;
}

}  // namespace vorma::files
