/*
 * Waits on a stop event, udev and inotify in one poll loop and turns a burst of device events into
 * one callback. The constructor opens the descriptors first and starts the thread last, so the
 * loop sees them in their final state. Without a stop descriptor or any event source, no thread
 * starts and the callback never runs. The destructor signals the stop descriptor, joins the thread
 * and only then releases what the loop reads.
 */
#include "video/DeviceWatcher.h"

#include <libudev.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace vorma {
namespace {

// Events this close together are one change: a camera brings several nodes at once.
constexpr int kSettleMs = 150;

// Whether an inotify event names a video<N> node.
bool NamesVideoNode(const inotify_event* e) {
    // Events on the directory itself carry no name, so len is tested before the name is read.
    return e->len > 0 && std::strncmp(e->name, "video", 5) == 0;
}

}  // namespace

DeviceWatcher::DeviceWatcher(std::string directory, std::function<void()> changed)
    : changed_(std::move(changed)) {
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (directory == "/dev") {
        if (udev* u = udev_new()) {
            udev_monitor* m = udev_monitor_new_from_netlink(u, "udev");
            if (m &&
                udev_monitor_filter_add_match_subsystem_devtype(m, "video4linux", nullptr) == 0 &&
                udev_monitor_enable_receiving(m) == 0) {
                udev_ = u;
                monitor_ = m;
                udevFd_ = udev_monitor_get_fd(m);
            } else {
                if (m) udev_monitor_unref(m);
                udev_unref(u);
            }
        }
    }
    inotifyFd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotifyFd_ >= 0 && inotify_add_watch(inotifyFd_, directory.c_str(),
                                             IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM |
                                                 IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        ::close(inotifyFd_);
        inotifyFd_ = -1;
    }
    if (stopFd_ >= 0 && Watching()) thread_ = std::thread(&DeviceWatcher::Run, this);
}

DeviceWatcher::~DeviceWatcher() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        if (::write(stopFd_, &one, sizeof one) != sizeof one) {
        }
        // The join waits for a callback still running, so the watcher must not be destroyed from
        // inside its own callback.
        thread_.join();
    }
    if (monitor_) udev_monitor_unref(static_cast<udev_monitor*>(monitor_));
    if (udev_) udev_unref(static_cast<udev*>(udev_));
    if (inotifyFd_ >= 0) ::close(inotifyFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
}

void DeviceWatcher::Run() {
    pthread_setname_np(pthread_self(), "vorma devices");
    bool pending = false;
    for (;;) {
        // poll skips entries whose descriptor is negative, so a source that did not open needs no
        // special case.
        pollfd p[3] = {{stopFd_, POLLIN, 0}, {udevFd_, POLLIN, 0}, {inotifyFd_, POLLIN, 0}};
        // Each wake-up while a change is pending starts the 150 ms afresh, so the callback comes
        // only after a quiet gap.
        const int r = ::poll(p, 3, pending ? kSettleMs : -1);
        if (r < 0) continue;
        // Stopping comes before the timeout case, so a change still settling is dropped.
        if (p[0].revents) return;
        if (r == 0) {
            pending = false;
            changed_();
            continue;
        }
        if (p[1].revents & POLLIN) {
            // The device is taken only to empty the queue; which one it was does not matter, since
            // the callback carries no details.
            if (udev_device* d =
                    udev_monitor_receive_device(static_cast<udev_monitor*>(monitor_))) {
                udev_device_unref(d);
                pending = true;
            }
        }
        if (p[2].revents & POLLIN) {
            alignas(inotify_event) char buf[4096];
            ssize_t n;
            while ((n = ::read(inotifyFd_, buf, sizeof buf)) > 0) {
                for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                    if (NamesVideoNode(e)) pending = true;
                    // Records vary in length: len counts the name with its padding, so the next
                    // header starts right after it.
                    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                }
            }
        }
    }
}

}  // namespace vorma
