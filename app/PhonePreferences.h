// The running phone as the preferences dialogs see it: the sound devices and cameras of
// its media, the camera restart, timer 1 and the encoder.
#pragma once

#include <functional>

#include "app/prefs/PreferencesHost.h"

namespace vorma {

class MediaFlow;

class PhonePreferences : public PreferencesHost {
  public:
    // `media` null: a phone whose media are not its own; it lists no devices and has no
    // camera. `cameraStarted` runs after each camera start (the picture size may change).
    PhonePreferences(MediaFlow* media, std::function<void()> cameraStarted);

    bool CameraActive() const override;
    QStringList InputDeviceNames() const override;
    QStringList OutputDeviceNames() const override;
    QStringList VideoDeviceNames() const override;
    void StopCamera() override;
    void StartCamera() override;
    void RestartGrabTimer(int periodMs) override;
    void SetCodingQuality(std::uint32_t quality) override;
    void SetComplexity(std::uint32_t complexity) override;

  private:
    MediaFlow* media_;
    std::function<void()> cameraStarted_;
};

}  // namespace vorma
