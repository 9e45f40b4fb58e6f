#include "audio/SoundLayer.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace vorma::audio {

namespace {

constexpr std::size_t kMaxNameCharacters = 31;

// Cuts at a character boundary so that a name never ends in half a UTF-8 sequence.
std::string CutName(const std::string& name) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool startsCharacter = (static_cast<unsigned char>(name[i]) & 0xC0) != 0x80;
        if (startsCharacter && ++characters > kMaxNameCharacters) return name.substr(0, i);
    }
    return name;
}

template <typename Query>
bool DeviceName(unsigned choice, std::string& name, const char* fallback, Query query) {
    std::string found;
    if (query(DeviceFromChoice(choice), found)) {
        name = CutName(found);
        return true;
    }
    if (choice != 0) return false;
    name = fallback;
    return true;
}

bool Listed(const std::vector<SoundDeviceInfo>& devices, const std::string& id) {
    return std::any_of(devices.begin(), devices.end(),
                       [&](const SoundDeviceInfo& device) { return device.id == id; });
}

// A remembered device that the layer does not list is gone: the default one takes its
// place. A layer that has not listed its devices yet is asked for the id all the same.
template <typename Open, typename OpenId>
auto OpenChosen(const std::vector<SoundDeviceInfo>& devices,
                const std::vector<SoundDeviceInfo>& alsoById, bool known, const std::string& id,
                unsigned choice, bool& fellBack, Open open, OpenId openId) {
    fellBack = false;
    if (id.empty()) return open(DeviceFromChoice(choice));
    if (!known || Listed(devices, id) || Listed(alsoById, id)) {
        if (auto device = openId(id)) return device;
    }
    fellBack = true;
    return open(kDefaultSoundDevice);
}

}  // namespace

std::unique_ptr<SoundInput> OpenChosenInput(SoundLayer& layer, const std::string& id,
                                            unsigned choice, SoundInputListener& listener,
                                            bool& fellBack) {
    const SoundDeviceList list = layer.Devices();
    return OpenChosen(
        list.inputs, list.monitors, list.known, id, choice, fellBack,
        [&](int device) { return layer.OpenInput(device, listener); },
        [&](const std::string& deviceId) { return layer.OpenInputById(deviceId, listener); });
}

std::unique_ptr<SoundOutput> OpenChosenOutput(SoundLayer& layer, const std::string& id,
                                              unsigned choice, SoundOutputListener& listener,
                                              bool& fellBack) {
    const SoundDeviceList list = layer.Devices();
    return OpenChosen(
        list.outputs, {}, list.known, id, choice, fellBack,
        [&](int device) { return layer.OpenOutput(device, listener); },
        [&](const std::string& deviceId) { return layer.OpenOutputById(deviceId, listener); });
}

int DeviceFromChoice(unsigned choice) {
    if (choice == 0) return kDefaultSoundDevice;
    // A choice beyond any list stays beyond it rather than wrapping to a real device.
    return choice - 1 > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(choice - 1);
}

bool GetInputDeviceName(const SoundLayer& layer, unsigned choice, std::string& name) {
    return DeviceName(choice, name, "Default Wave Input Mapper",
                      [&](int device, std::string& n) { return layer.InputDeviceName(device, n); });
}

bool GetOutputDeviceName(const SoundLayer& layer, unsigned choice, std::string& name) {
    return DeviceName(choice, name, "Default Wave Output Mapper", [&](int device, std::string& n) {
        return layer.OutputDeviceName(device, n);
    });
}

}  // namespace vorma::audio
