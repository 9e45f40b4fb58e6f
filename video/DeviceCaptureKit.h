// The capture kit over a list of camera sources: lists them, runs each set-up source
// into its own one-picture slot and opens its settings dialog. Sources that can keep a
// caller waiting (real cameras) are opened, stopped and asked for their settings on a
// thread of the kit's own, and a kit that scans the system lists its devices there too,
// again whenever they change; the results reach the main thread as queued calls.
#pragma once

#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "video/CaptureKit.h"
#include "video/CaptureSource.h"

class QWidget;

namespace vorma {

class DeviceWatcher;
class SampleGrabberCallback;

struct CaptureDeviceEntry {
    std::string name;
    std::function<std::unique_ptr<CaptureSource>()> open;
    std::string id;         // stays the same across unplugging; the name when empty
    bool mayBlock = false;  // opening or stopping it can take a while
};

// Finds the devices present now.
using CaptureDeviceEnumerator = std::function<std::vector<CaptureDeviceEntry>()>;

// Lives on the main thread; each queued Deliver() hands the kit's results over.
class CaptureKitWaker : public QObject {
    Q_OBJECT

  public:
    explicit CaptureKitWaker(std::function<void()> deliver) : deliver_(std::move(deliver)) {}
    Q_INVOKABLE void Deliver() { deliver_(); }

  private:
    std::function<void()> deliver_;
};

class DeviceCaptureKit : public CaptureKit {
  public:
    // Lists by calling `enumerate` on the caller's thread, at every ListDevices.
    explicit DeviceCaptureKit(CaptureDeviceEnumerator enumerate);
    // Lists by calling `scan` on the kit's thread, at once and whenever `watchDirectory`
    // (when not empty) sees video devices come or go; `fixed` follow the scanned ones.
    DeviceCaptureKit(CaptureDeviceEnumerator scan, std::vector<CaptureDeviceEntry> fixed,
                     const std::string& watchDirectory);
    ~DeviceCaptureKit() override;

    int ListDevices() override;
    std::string DeviceName(int index) const override;
    std::string DeviceId(int index) const override;
    bool SetupDevice(int index, int preferredWidth, int preferredHeight) override;
    void SetupDeviceLater(int index, int preferredWidth, int preferredHeight,
                          std::function<void(bool)> done) override;
    int SetUpIndex(const std::string& id) const override;
    int Width(int index) const override;
    int Height(int index) const override;
    int FrameSize(int index) const override;
    bool IsFrameNew(int index) override;
    bool CopyPixels(int index, std::uint8_t* buffer, std::size_t size) override;
    bool TakePixels(int index, std::vector<std::uint8_t>& buffer) override;
    void ShowSettings(int index, QWidget* parent) override;
    void StopDevice(int index) override;
    void SetFrameRate(int framesPerSecond) override;
    CaptureHealth DeviceHealth(int index) const override;
    void OnDevicesChanged(std::function<void()> changed) override;
    bool Listed() const override { return listed_; }

    // The open settings dialog of a device, if any.
    QWidget* SettingsWindow(int index) const;
    // Runs on the calling (main) thread whatever the kit's thread has finished; the
    // queued calls do the same, so only tests without an event loop need it.
    void DeliverResults();
    // Whether the kit's thread is idle with nothing left to deliver (for tests).
    bool Idle() const;

  private:
    struct Running {
        std::unique_ptr<SampleGrabberCallback> slot;  // outlives the source's thread
        std::unique_ptr<CaptureSource> source;
        QPointer<QWidget> settings;
        std::string name;
        std::string id;
        bool mayBlock = false;
        bool settingsAsked = false;  // main thread
    };
    using Job = std::function<void()>;

    std::shared_ptr<Running> Find(int index) const;
    static std::shared_ptr<Running> Open(const CaptureDeviceEntry& entry, int w, int h, int rate);
    void Post(Job job);
    void Work();
    void Deliver(Job done);
    void Rescan();
    void UseList(std::vector<CaptureDeviceEntry> scanned);

    CaptureDeviceEnumerator enumerate_;  // on the caller's thread
    CaptureDeviceEnumerator scan_;       // on the kit's thread
    std::vector<CaptureDeviceEntry> fixed_;
    std::vector<CaptureDeviceEntry> devices_;  // main thread
    bool listed_ = false;
    std::function<void()> devicesChanged_;
    int frameRate_ = 0;
    int nextDetached_ = -2;  // -1 is no device's  // keys for set-up devices that left the list

    mutable std::mutex runningMutex_;  // the map; the main thread alone changes it
    std::map<int, std::shared_ptr<Running>> running_;

    // The kit's thread and what it hands back.
    std::mutex jobMutex_;
    std::condition_variable jobReady_;
    std::deque<Job> jobs_;
    std::deque<Job> results_;
    bool busy_ = false;
    bool quit_ = false;
    std::thread worker_;
    CaptureKitWaker* waker_ = nullptr;
    QPointer<CaptureKitWaker> ownWaker_;
    std::unique_ptr<DeviceWatcher> watcher_;
};

}  // namespace vorma
