/*
 * Answers the preferences dialogs by asking the phone's media afresh on each call; no device list
 * is kept here. Sound devices come as two parallel lists, names and ids, whose positions match
 * when the layer knows its devices by id; otherwise the names are collected one by one and the id
 * list is empty. Camera and encoder requests pass straight through to the media, and a camera
 * start also runs the callback given at construction.
 */
#include "app/PhonePreferences.h"

#include <string>
#include <vector>

#include "app/media/MediaFlow.h"
#include "audio/SoundLayer.h"

namespace vorma {

namespace {

// More choices than any sound system offers; stops a layer that never says "no more".
constexpr unsigned kMaxSoundChoices = 64;

// Calls getName with 0, 1, 2 and so on until it returns false, so a name's position in the list is
// its choice number. At most choices 0 to 63 are asked for.
template <typename GetName>
QStringList SoundNames(GetName getName) {
    QStringList names;
    std::string name;
    for (unsigned choice = 0; choice < kMaxSoundChoices && getName(choice, name); ++choice)
        names << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    return names;
}

QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Where the layer knows its devices by id: "Default (<name>)" first, then every device
// by its full name.
QStringList FullNames(bool hasDefault, const audio::SoundDeviceInfo& defaultDevice,
                      const std::vector<audio::SoundDeviceInfo>& devices, const char* fallback) {
    QStringList names;
    names << (hasDefault ? QStringLiteral("Default (%1)").arg(Utf8(defaultDevice.name))
                         : QString::fromLatin1(fallback));
    for (const audio::SoundDeviceInfo& device : devices) names << Utf8(device.name);
    return names;
}

// The extra first entry stands where FullNames puts the default, keeping both lists in step: two
// devices give three names and three ids, and the first device is at index 1 in each.
QStringList Ids(const std::vector<audio::SoundDeviceInfo>& devices) {
    QStringList ids{QString()};
    for (const audio::SoundDeviceInfo& device : devices) ids << Utf8(device.id);
    return ids;
}

}  // namespace

PhonePreferences::PhonePreferences(MediaFlow& media, std::function<void()> cameraStarted)
    : media_(media), cameraStarted_(std::move(cameraStarted)) {}

bool PhonePreferences::CameraLost() const {
    return media_.Camera().IsLost();
}

bool PhonePreferences::CameraActive() const {
    return media_.Camera().IsActive();
}

QStringList PhonePreferences::InputDeviceNames() const {
    const audio::SoundLayer& layer = media_.Sound();
    const audio::SoundDeviceList list = layer.Devices();
    if (list.known)
        return FullNames(list.hasDefaultInput, list.defaultInput, list.inputs,
                         "Default Wave Input Mapper");
    // Without a known device list, the choices are numbered by the layer and no default entry is
    // added in front.
    return SoundNames([&layer](unsigned choice, std::string& name) {
        return audio::GetInputDeviceName(layer, choice, name);
    });
}

QStringList PhonePreferences::OutputDeviceNames() const {
    const audio::SoundLayer& layer = media_.Sound();
    const audio::SoundDeviceList list = layer.Devices();
    if (list.known)
        return FullNames(list.hasDefaultOutput, list.defaultOutput, list.outputs,
                         "Default Wave Output Mapper");
    return SoundNames([&layer](unsigned choice, std::string& name) {
        return audio::GetOutputDeviceName(layer, choice, name);
    });
}

QStringList PhonePreferences::InputDeviceIds() const {
    const audio::SoundDeviceList list = media_.Sound().Devices();
    // An empty list, without even the default's entry, tells the caller that there are no ids to
    // go with the names.
    return list.known ? Ids(list.inputs) : QStringList();
}

QStringList PhonePreferences::OutputDeviceIds() const {
    const audio::SoundDeviceList list = media_.Sound().Devices();
    return list.known ? Ids(list.outputs) : QStringList();
}

QStringList PhonePreferences::VideoDeviceNames() const {
    QStringList names;
    CaptureKit* kit = media_.Camera().Kit();
    // No capture kit means no cameras to offer, so the list stays empty.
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
    // Runs after the start request without checking whether the camera came up; an empty callback
    // is skipped.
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
