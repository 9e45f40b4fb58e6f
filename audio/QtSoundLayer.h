// The machine's sound devices through Qt Multimedia (PulseAudio underneath): the devices
// Qt lists, each named by its description, opened for 8 kHz unsigned 8-bit mono.
// Needs a QCoreApplication; the sound server is looked up once, at the first use.
#pragma once

#include "audio/SoundLayer.h"

namespace vorma::audio {

class QtSoundLayer : public SoundLayer {
  public:
    bool InputDeviceName(int device, std::string& name) const override;
    bool OutputDeviceName(int device, std::string& name) const override;
    std::unique_ptr<SoundInput> OpenInput(int device, SoundInputListener& listener) override;
    std::unique_ptr<SoundOutput> OpenOutput(int device, SoundOutputListener& listener) override;
};

}  // namespace vorma::audio
