// Notices video devices coming and going in a device directory while the program runs:
// through udev's monitor for the system's /dev, and through inotify on the directory
// itself (where udev does not run, as in many containers, and for any other directory).
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace vorma {

class DeviceWatcher {
  public:
    // `changed` runs on the watcher's own thread, once for a burst of events that come
    // close together.
    DeviceWatcher(std::string directory, std::function<void()> changed);
    ~DeviceWatcher();
    DeviceWatcher(const DeviceWatcher&) = delete;
    DeviceWatcher& operator=(const DeviceWatcher&) = delete;

    // Whether anything is watched at all (neither source may be available).
    bool Watching() const { return udevFd_ >= 0 || inotifyFd_ >= 0; }

  private:
    void Run();

    std::function<void()> changed_;
    void* udev_ = nullptr;
    void* monitor_ = nullptr;
    int udevFd_ = -1;
    int inotifyFd_ = -1;
    int stopFd_ = -1;
    std::thread thread_;
};

}  // namespace vorma
