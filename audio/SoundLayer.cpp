#include "audio/SoundLayer.h"

#include <climits>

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

}  // namespace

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
