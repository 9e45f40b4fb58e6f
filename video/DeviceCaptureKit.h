// The capture kit over a list of camera sources: lists them, runs each set-up source
// into its own one-picture slot and opens its settings dialog.
#pragma once

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "video/CaptureKit.h"

class QWidget;

namespace vorma {

class CaptureSource;
class SampleGrabberCallback;

struct CaptureDeviceEntry {
    std::string name;
    std::function<std::unique_ptr<CaptureSource>()> open;
};

// Finds the devices present now; called by every listing.
using CaptureDeviceEnumerator = std::function<std::vector<CaptureDeviceEntry>()>;

class DeviceCaptureKit : public CaptureKit {
  public:
    explicit DeviceCaptureKit(CaptureDeviceEnumerator enumerate);
    ~DeviceCaptureKit() override;

    int ListDevices() override;
    std::string DeviceName(int index) const override;
    bool SetupDevice(int index, int preferredWidth, int preferredHeight) override;
    int Width(int index) const override;
    int Height(int index) const override;
    int FrameSize(int index) const override;
    bool IsFrameNew(int index) override;
    bool CopyPixels(int index, std::uint8_t* buffer, std::size_t size) override;
    bool TakePixels(int index, std::vector<std::uint8_t>& buffer) override;
    void ShowSettings(int index, QWidget* parent) override;
    void StopDevice(int index) override;

    // The open settings dialog of a device, if any.
    QWidget* SettingsWindow(int index) const;

  private:
    struct Running {
        std::unique_ptr<SampleGrabberCallback> slot;  // outlives the source's thread
        std::unique_ptr<CaptureSource> source;
        QPointer<QWidget> settings;
        std::string name;
    };

    const Running* Find(int index) const;

    CaptureDeviceEnumerator enumerate_;
    std::vector<CaptureDeviceEntry> devices_;
    bool listed_ = false;
    std::map<int, Running> running_;
};

}  // namespace vorma
