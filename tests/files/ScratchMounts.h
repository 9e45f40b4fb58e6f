// Small file systems of a test's own, in a private mount namespace: a tiny tmpfs that
// fills up, a read-only one. Needs the right to make mount namespaces (root, as in CI);
// elsewhere Make() says why not, and the test skips.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace vorma::test {

class ScratchMounts {
  public:
    // Empty when the mounts can be made, else the reason.
    static std::string Prepare() {
        static const std::string reason = [] {
            if (::unshare(CLONE_NEWNS) != 0)
                return std::string("no private mount namespace: ") + std::strerror(errno);
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return std::string("mounts not private: ") + std::strerror(errno);
            return std::string();
        }();
        return reason;
    }

    // Mounts a tmpfs of `kib` KiB at `dir` (created); read-only when asked. Empty on
    // success, else the reason.
    static std::string Mount(const std::filesystem::path& dir, int kib, bool readOnly = false) {
        if (std::string reason = Prepare(); !reason.empty()) return reason;
        std::filesystem::create_directories(dir);
        const std::string options = "size=" + std::to_string(kib) + "k";
        if (::mount("tmpfs", dir.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) != 0)
            return std::string("tmpfs not mounted: ") + std::strerror(errno);
        return {};
    }

    static void Unmount(const std::filesystem::path& dir) { ::umount2(dir.c_str(), MNT_DETACH); }
};

}  // namespace vorma::test
