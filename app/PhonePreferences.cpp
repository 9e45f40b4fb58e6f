#include "app/PhonePreferences.h"

#include <string>

#include "app/media/MediaFlow.h"
#include "audio/SoundLayer.h"

namespace vorma {

namespace {

// More choices than any sound system offers; stops a layer that never says "no more".
constexpr unsigned kMaxSoundChoices = 64;

template <typename GetName>
QStringList SoundNames(GetName getName) {
    QStringList names;
    std::string name;
    for (unsigned choice = 0; choice < kMaxSoundChoices && getName(choice, name); ++choice)
        names << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    return names;
}

}  // namespace

PhonePreferences::PhonePreferences(MediaFlow& media, std::function<void()> cameraStarted)
    : media_(media), cameraStarted_(std::move(cameraStarted)) {}

bool PhonePreferences::CameraActive() const {
    return media_.Camera().IsActive();
}

QStringList PhonePreferences::InputDeviceNames() const {
    const audio::SoundLayer& layer = media_.Sound();
    return SoundNames([&layer](unsigned choice, std::string& name) {
        return audio::GetInputDeviceName(layer, choice, name);
    });
}

QStringList PhonePreferences::OutputDeviceNames() const {
    const audio::SoundLayer& layer = media_.Sound();
    return SoundNames([&layer](unsigned choice, std::string& name) {
        return audio::GetOutputDeviceName(layer, choice, name);
    });
}

QStringList PhonePreferences::VideoDeviceNames() const {
    QStringList names;
    CaptureKit* kit = media_.Camera().Kit();
    if (!kit) return names;
    const int count = kit->ListDevices();
    for (int i = 0; i < count; ++i) names << QString::fromStdString(kit->DeviceName(i));
    return names;
}

void PhonePreferences::StopCamera() {
    media_.StopCamera();
}

void PhonePreferences::StartCamera() {
    media_.StartCamera();
    if (cameraStarted_) cameraStarted_();
}

void PhonePreferences::RestartGrabTimer(int periodMs) {
    media_.RestartCaptureTimer(periodMs);
}

void PhonePreferences::SetCodingQuality(std::uint32_t quality) {
    media_.SetCodingQuality(static_cast<std::int32_t>(quality));
}

void PhonePreferences::SetComplexity(std::uint32_t complexity) {
    media_.SetComplexity(static_cast<std::int32_t>(complexity));
}

}  // namespace vorma
