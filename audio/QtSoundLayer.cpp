/*
 * Keeps a copy of Qt's device list that any thread can read, and answers name lookups and early
 * open checks from it. The sound thread fills the copy once at the start and again on each change
 * notice from Qt, and a mutex guards the handover. Opening a device uses the copy only to turn
 * down an unknown one early. The open task on the sound thread then asks Qt afresh by the same
 * index.
 */
#include "audio/QtSoundLayer.h"

#include <QList>
#include <QMediaDevices>
#include <mutex>

#include "audio/QtSoundInput.h"
#include "audio/QtSoundOutput.h"
#include "audio/SoundThread.h"

namespace vorma::audio {

namespace {

QAudioDevice FindDevice(int device, const QAudioDevice& defaultDevice,
                        const QList<QAudioDevice>& devices) {
    if (device == kDefaultSoundDevice) return defaultDevice;
    // Checked first because QList::at requires a valid index; the null device returned here makes
    // the open task report failure.
    if (device < 0 || device >= devices.size()) return {};
    return devices.at(device);
}

SoundDeviceInfo InfoOf(const QAudioDevice& device) {
    return {device.id().toStdString(), device.description().toStdString()};
}

std::vector<SoundDeviceInfo> InfosOf(const QList<QAudioDevice>& devices) {
    std::vector<SoundDeviceInfo> infos;
    for (const QAudioDevice& device : devices) infos.push_back(InfoOf(device));
    return infos;
}

// The list of devices, refreshed on the sound thread whenever the server's list changes.
class DeviceWatch {
  public:
    // Made on first use and never deleted, so the tasks and signal handlers that hold its pointer
    // stay valid until the process ends.
    static DeviceWatch& Instance() {
        static DeviceWatch* const watch = new DeviceWatch();
        return *watch;
    }

    // Hands out a copy, so callers can read it without the lock while Refresh replaces the
    // original.
    SoundDeviceList Current() {
        const std::lock_guard lock(mutex_);
        return list_;
    }

  private:
    DeviceWatch() {
        SoundThread::Instance().Post([this] {
            // Created here, so that Qt's connection to the server belongs to this thread.
            devices_ = new QMediaDevices();
            QObject::connect(devices_, &QMediaDevices::audioInputsChanged, [this] { Refresh(); });
            QObject::connect(devices_, &QMediaDevices::audioOutputsChanged, [this] { Refresh(); });
            Refresh();
        });
    }

    // Asks Qt for everything before taking the lock, so readers wait only for the final move and
    // never see a half-filled list.
    void Refresh() {
        SoundDeviceList list;
        const QAudioDevice defaultInput = QMediaDevices::defaultAudioInput();
        const QAudioDevice defaultOutput = QMediaDevices::defaultAudioOutput();
        list.inputs = InfosOf(QMediaDevices::audioInputs());
        list.outputs = InfosOf(QMediaDevices::audioOutputs());
        list.hasDefaultInput = !defaultInput.isNull();
        list.hasDefaultOutput = !defaultOutput.isNull();
        if (list.hasDefaultInput) list.defaultInput = InfoOf(defaultInput);
        if (list.hasDefaultOutput) list.defaultOutput = InfoOf(defaultOutput);
        // Set even when no device was found, which tells an empty machine from a list not yet
        // read.
        list.known = true;
        const std::lock_guard lock(mutex_);
        list_ = std::move(list);
    }

    std::mutex mutex_;
    SoundDeviceList list_;
    QMediaDevices* devices_ = nullptr;
};

// On false, name keeps its old value. With two devices listed, 0 and 1 give a name and 2 gives
// false.
bool NameOf(int device, bool hasDefault, const SoundDeviceInfo& defaultDevice,
            const std::vector<SoundDeviceInfo>& devices, std::string& name) {
    if (device == kDefaultSoundDevice) {
        if (!hasDefault) return false;
        name = defaultDevice.name;
        return true;
    }
    if (device < 0 || static_cast<std::size_t>(device) >= devices.size()) return false;
    name = devices[static_cast<std::size_t>(device)].name;
    return true;
}

}  // namespace

SoundDeviceList CurrentSoundDevices() {
    return DeviceWatch::Instance().Current();
}

QAudioDevice FindSoundInput(int device) {
    return FindDevice(device, QMediaDevices::defaultAudioInput(), QMediaDevices::audioInputs());
}

QAudioDevice FindSoundOutput(int device) {
    return FindDevice(device, QMediaDevices::defaultAudioOutput(), QMediaDevices::audioOutputs());
}

QtSoundLayer::QtSoundLayer() {
    // Starts watching the server's devices, so that names are there when asked for.
    DeviceWatch::Instance();
}

bool QtSoundLayer::InputDeviceName(int device, std::string& name) const {
    const SoundDeviceList list = CurrentSoundDevices();
    return NameOf(device, list.hasDefaultInput, list.defaultInput, list.inputs, name);
}

bool QtSoundLayer::OutputDeviceName(int device, std::string& name) const {
    const SoundDeviceList list = CurrentSoundDevices();
    return NameOf(device, list.hasDefaultOutput, list.defaultOutput, list.outputs, name);
}

// Once the list is known, a device that is not on it fails at once; otherwise the sound
// thread finds out.
std::unique_ptr<SoundInput> QtSoundLayer::OpenInput(int device, SoundInputListener& listener) {
    std::string name;
    // The two calls may see different lists, but known never goes back to false once a refresh has
    // set it. The name itself is not used.
    if (CurrentSoundDevices().known && !InputDeviceName(device, name)) return nullptr;
    return QtSoundInput::Open(device, listener);
}

std::unique_ptr<SoundOutput> QtSoundLayer::OpenOutput(int device, SoundOutputListener& listener) {
    std::string name;
    // A null return comes before any output exists, so the listener gets no failure notice for it.
    if (CurrentSoundDevices().known && !OutputDeviceName(device, name)) return nullptr;
    return QtSoundOutput::Open(device, listener);
}

}  // namespace vorma::audio
