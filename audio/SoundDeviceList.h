// The sound devices a sound layer knows, with the ids that stay the same across runs.
#pragma once

#include <string>
#include <vector>

namespace vorma::audio {

struct SoundDeviceInfo {
    std::string id;    // stable across runs (the server's device name)
    std::string name;  // the full description shown to users
};

// The devices as last seen; `known` stays false until the server has been asked.
struct SoundDeviceList {
    bool known = false;
    std::vector<SoundDeviceInfo> inputs, outputs;
    // What the outputs play, as inputs; not offered to users, but opened by id.
    std::vector<SoundDeviceInfo> monitors;
    bool hasDefaultInput = false, hasDefaultOutput = false;
    SoundDeviceInfo defaultInput, defaultOutput;
};

}  // namespace vorma::audio
