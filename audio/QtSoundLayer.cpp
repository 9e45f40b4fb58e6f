#include "audio/QtSoundLayer.h"

#include <QAudioDevice>
#include <QList>
#include <QMediaDevices>

#include "audio/QtSoundInput.h"
#include "audio/QtSoundOutput.h"

namespace vorma::audio {

namespace {

QAudioDevice FindDevice(int device, const QAudioDevice& defaultDevice,
                        const QList<QAudioDevice>& devices) {
    if (device == kDefaultSoundDevice) return defaultDevice;
    if (device < 0 || device >= devices.size()) return {};
    return devices.at(device);
}

QAudioDevice FindInput(int device) {
    return FindDevice(device, QMediaDevices::defaultAudioInput(), QMediaDevices::audioInputs());
}

QAudioDevice FindOutput(int device) {
    return FindDevice(device, QMediaDevices::defaultAudioOutput(), QMediaDevices::audioOutputs());
}

bool NameOf(const QAudioDevice& device, std::string& name) {
    if (device.isNull()) return false;
    name = device.description().toStdString();
    return true;
}

}  // namespace

bool QtSoundLayer::InputDeviceName(int device, std::string& name) const {
    return NameOf(FindInput(device), name);
}

bool QtSoundLayer::OutputDeviceName(int device, std::string& name) const {
    return NameOf(FindOutput(device), name);
}

std::unique_ptr<SoundInput> QtSoundLayer::OpenInput(int device, SoundInputListener& listener) {
    const QAudioDevice found = FindInput(device);
    if (found.isNull()) return nullptr;
    return QtSoundInput::Open(found, listener);
}

std::unique_ptr<SoundOutput> QtSoundLayer::OpenOutput(int device, SoundOutputListener& listener) {
    const QAudioDevice found = FindOutput(device);
    if (found.isNull()) return nullptr;
    return QtSoundOutput::Open(found, listener);
}

}  // namespace vorma::audio
