// The running phone as the preferences dialogs see it: the sound devices and cameras of
// its media, the camera restart, timer 1 and the encoder.
#pragma once

#include <functional>

#include "app/prefs/PreferencesHost.h"

namespace vorma {

class MediaFlow;

class PhonePreferences : public PreferencesHost {
  public:
    // `cameraStarted` runs after each camera start (the picture size may change).
    PhonePreferences(MediaFlow& media, std::function<void()> cameraStarted);

    bool CameraActive() const override;
    bool CameraLost() const override;
    void OnCameraChanged(std::function<void()> changed) override {
        cameraChanged_ = std::move(changed);
    }
    // The phone's media report a camera change.
    void CameraChanged() {
        if (cameraChanged_) cameraChanged_();
    }
    QStringList InputDeviceNames() const override;
    QStringList OutputDeviceNames() const override;
    QStringList VideoDeviceNames() const override;
    QStringList InputDeviceIds() const override;
    QStringList OutputDeviceIds() const override;
    void StopCamera() override;
    void StartCamera() override;
    void RestartGrabTimer(int periodMs) override;
    void SetCodingQuality(std::uint32_t quality) override;
    void SetComplexity(std::uint32_t complexity) override;

  private:
    MediaFlow& media_;
    std::function<void()> cameraStarted_;
    std::function<void()> cameraChanged_;
};

// The preferences of a phone whose media are not its own: no devices, no camera, and
// nothing to hand the settings to.
class NoMediaPreferences final : public PreferencesHost {
  public:
    bool CameraActive() const override { return false; }
    QStringList InputDeviceNames() const override { return {}; }
    QStringList OutputDeviceNames() const override { return {}; }
    QStringList VideoDeviceNames() const override { return {}; }
    void StopCamera() override {}
    void StartCamera() override {}
    void RestartGrabTimer(int) override {}
    void SetCodingQuality(std::uint32_t) override {}
    void SetComplexity(std::uint32_t) override {}
};

}  // namespace vorma
