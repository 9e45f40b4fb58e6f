// A capture kit whose devices, sizes and pictures a test sets directly.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "video/CaptureKit.h"

namespace vorma::test {

// Runs at most one device at a time and does nothing on its own: pictures, health and failures
// appear only when a test sets the fields. The counters tell how often the code under test reached
// a device.
class FakeCaptureKit : public CaptureKit {
  public:
    struct Device {
        std::string name;
        int width;  // the size the device answers with, whatever is asked
        int height;
    };

    std::vector<Device> devices;
    // Index of the device that is set up, or -1 for none. Most answers below depend on it.
    int setUpIndex = -1;
    int setups = 0;
    int stops = 0;
    int settingsShown = 0;
    int askedWidth = 0, askedHeight = 0;
    bool frameNew = false;
    bool copySucceeds = true;
    std::vector<std::uint8_t> picture;              // what a copy delivers
    CaptureHealth health = CaptureHealth::Running;  // of the set-up device
    int frameRate = 0;                              // as last asked for

    int ListDevices() override { return static_cast<int>(devices.size()); }
    std::string DeviceName(int i) const override { return Valid(i) ? devices[i].name : ""; }
    bool SetupDevice(int i, int w, int h) override {
        // Noted before the checks, so the size of a refused request can be read as well.
        askedWidth = w;
        askedHeight = h;
        // A second setup without a stop in between fails, which exposes callers that forget to
        // release the device first.
        if (!Valid(i) || setUpIndex >= 0) return false;
        setUpIndex = i;
        ++setups;
        return true;
    }
    int Width(int i) const override { return i == setUpIndex ? devices[i].width : 0; }
    int Height(int i) const override { return i == setUpIndex ? devices[i].height : 0; }
    int FrameSize(int i) const override { return Width(i) * Height(i) * 3; }
    bool IsFrameNew(int i) override { return i == setUpIndex && frameNew; }
    bool CopyPixels(int i, std::uint8_t* buffer, std::size_t size) override {
        if (i != setUpIndex) return false;
        // Cleared before the checks, so a failed copy uses up the picture too, and the buffer is
        // then left as it was.
        frameNew = false;
        if (!copySucceeds || picture.size() > size) return false;
        std::memcpy(buffer, picture.data(), picture.size());
        return true;
    }
    void ShowSettings(int i, QWidget*) override {
        if (i == setUpIndex) ++settingsShown;
    }
    CaptureHealth DeviceHealth(int i) const override {
        return i == setUpIndex ? health : CaptureHealth::Running;
    }
    void SetFrameRate(int framesPerSecond) override { frameRate = framesPerSecond; }
    void StopDevice(int i) override {
        // After a stop the index no longer matches, so stopping the same device twice counts once.
        if (i != setUpIndex) return;
        setUpIndex = -1;
        ++stops;
    }

  private:
    bool Valid(int i) const { return i >= 0 && i < static_cast<int>(devices.size()); }
};

}  // namespace vorma::test
