// The camera library the capture device talks to: exactly the operations a camera
// needs to offer, so real cameras, the built-in test device and test fakes can stand in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vorma {

// How a set-up device is doing: a lost device delivers nothing more until it is set up
// again; an unplugged one is gone from the system as well.
enum class CaptureHealth { Running, Lost, Unplugged };

class CaptureKit {
  public:
    static constexpr int kMaxDevices = 20;
    static constexpr std::size_t kMaxNameLength = 253;
    static constexpr int kCopyWaitMs = 1000;

    virtual ~CaptureKit() = default;

    // Re-reads the device list without printing anything; the number of devices, at
    // most kMaxDevices.
    virtual int ListDevices() = 0;
    // The friendly name of a listed device, at most kMaxNameLength characters; empty
    // for an index outside the list.
    virtual std::string DeviceName(int index) const = 0;
    // Starts the device with the size nearest to the preferred one it offers; true
    // when it runs and delivers 24-bit pictures.
    virtual bool SetupDevice(int index, int preferredWidth, int preferredHeight) = 0;
    virtual int Width(int index) const = 0;
    virtual int Height(int index) const = 0;
    // Width * height * 3 of the running device; 0 when it is not set up.
    virtual int FrameSize(int index) const = 0;
    // True when a picture arrived since the last copy.
    virtual bool IsFrameNew(int index) = 0;
    // Copies the newest picture into `buffer` bottom line first, blue-green-red,
    // waiting at most kCopyWaitMs for one. False when none came or `size` is too small.
    virtual bool CopyPixels(int index, std::uint8_t* buffer, std::size_t size) = 0;
    // CopyPixels into all of `buffer`; a kit may hand over its own buffer instead of
    // copying, leaving a buffer of the same size in its place.
    virtual bool TakePixels(int index, std::vector<std::uint8_t>& buffer) {
        return CopyPixels(index, buffer.data(), buffer.size());
    }
    // Opens the device's own settings in a window of its own; returns at once.
    virtual void ShowSettings(int index, QWidget* parent) = 0;
    // Releases the device so that it can be set up again.
    virtual void StopDevice(int index) = 0;

    // A name of the device that stays the same while it is plugged out and in again (its
    // bus position, or its friendly name); empty for an index outside the list.
    virtual std::string DeviceId(int index) const { return DeviceName(index); }
    // SetupDevice for a caller that must not wait: `done` gets the result on the calling
    // (main) thread, later when the device takes time, or before this returns.
    virtual void SetupDeviceLater(int index, int preferredWidth, int preferredHeight,
                                  std::function<void(bool)> done) {
        done(SetupDevice(index, preferredWidth, preferredHeight));
    }
    // The index of the set-up device with this id; -1 when none is set up. After the
    // list changed, a set-up device that left it has a negative index of its own.
    virtual int SetUpIndex(const std::string& id) const {
        for (int i = 0; i < kMaxDevices; ++i)
            if (FrameSize(i) > 0 && DeviceId(i) == id) return i;
        return -1;
    }
    // The pictures per second asked of devices set up from now on and of running ones.
    virtual void SetFrameRate(int /*framesPerSecond*/) {}
    virtual CaptureHealth DeviceHealth(int /*index*/) const { return CaptureHealth::Running; }
    // `changed` runs on the main thread whenever the device list changed (a camera was
    // plugged in or out); ListDevices then gives the new list.
    virtual void OnDevicesChanged(std::function<void()> /*changed*/) {}
    // False while the first list of devices is still being made.
    virtual bool Listed() const { return true; }
};

}  // namespace vorma
