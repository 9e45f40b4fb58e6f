// Whole-file reads with a size bound and whole-file writes that replace a file atomically
// (temporary file beside it, fsync, rename), for every file the phone keeps. No Qt here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

namespace vorma::files {

struct ReadResult {
    enum class Status {
        Read,     // `bytes` holds the file, or its first `maxBytes` bytes
        Missing,  // there is no file of that name
        Failed,   // it exists but could not be read (`error` says why)
    };
    Status status = Status::Missing;
    int error = 0;  // errno for Failed
    std::vector<std::uint8_t> bytes;
    bool longer = false;  // the file holds more than `maxBytes` bytes
};

// Reads the file, never more than `maxBytes` of it (one byte more tells `longer`). A
// directory, a pipe or a device in the file's place is Failed and never waited on.
ReadResult ReadWholeFile(const std::filesystem::path& file, std::size_t maxBytes);

// The file that a write to `file` must replace: `file` itself, or, where it is a symbolic
// link (or a chain of them), the file the link names, so that the link stays a link.
std::filesystem::path WriteTarget(const std::filesystem::path& file);

// Writes `bytes` to a new temporary file beside the target (`<name>.tmp-<pid>-<n>`),
// syncs it, keeps the old file's permissions (else `newMode` less the umask), and renames
// it over the
// old file; the old file stays whole when anything fails. `beforeReplace`, when given,
// runs once the new file is written and may refuse the replacement (tests fail there).
// Returns 0, or the errno of the step that failed (EIO where there is none).
int WriteWholeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                   unsigned newMode = 0666, const std::function<bool()>& beforeReplace = {});

// Removes temporary files that WriteWholeFile left beside `file` in a process that no
// longer runs (killed between writing and renaming). Returns how many were removed.
int RemoveStaleTemporaries(const std::filesystem::path& file);

}  // namespace vorma::files
