// What the preferences dialogs need from the running phone: the device lists, the camera,
// the grab timer and the encoder. PhonePreferences implements it; tests use a fake.
#pragma once

#include <QStringList>
#include <cstdint>
#include <functional>

namespace vorma {

class PreferencesHost {
  public:
    virtual ~PreferencesHost() = default;

    virtual bool CameraActive() const = 0;
    // The camera was lost while it ran (unplugged or failing).
    virtual bool CameraLost() const { return false; }
    // `changed` runs whenever the camera started late, was lost, came back or the device
    // list changed; none stops that.
    virtual void OnCameraChanged(std::function<void()> changed) { (void)changed; }
    // Names for the choices 0, 1, 2, ... up to the first that has none; choice 0 is the
    // system's default device.
    virtual QStringList InputDeviceNames() const = 0;
    virtual QStringList OutputDeviceNames() const = 0;
    virtual QStringList VideoDeviceNames() const = 0;
    // The stable ids of the sound choices, beside the names (empty for the default
    // choice 0); empty lists where the sound layer has none.
    virtual QStringList InputDeviceIds() const { return {}; }
    virtual QStringList OutputDeviceIds() const { return {}; }

    // The camera is restarted on the stored "VideoDriver" between these two.
    virtual void StopCamera() = 0;
    virtual void StartCamera() = 0;
    // Stops the camera grab timer and starts it again with `periodMs`.
    virtual void RestartGrabTimer(int periodMs) = 0;
    // Hand a new coding quality or complexity to the running encoder, between two frames.
    virtual void SetCodingQuality(std::uint32_t quality) = 0;
    virtual void SetComplexity(std::uint32_t complexity) = 0;
};

}  // namespace vorma
