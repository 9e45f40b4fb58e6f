// The machine's sound devices through Qt Multimedia (PulseAudio underneath): the devices
// Qt lists, each named by its description, opened for 8 kHz unsigned 8-bit mono.
// Everything that talks to the sound server runs on the sound thread: devices open in
// the background, and names come from a list that thread keeps up to date, so that no
// call here waits for the server. Needs a QCoreApplication.
#pragma once

#include <QAudioDevice>
#include <string>

#include "audio/SoundDeviceList.h"
#include "audio/SoundLayer.h"

namespace vorma::audio {

// The list the sound thread keeps (any thread).
SoundDeviceList CurrentSoundDevices();

// Sound thread only: the device of the platform's list (kDefaultSoundDevice: the
// default one) as the server has it now; null when there is none.
QAudioDevice FindSoundInput(int device);
QAudioDevice FindSoundOutput(int device);

class QtSoundLayer : public SoundLayer {
  public:
    QtSoundLayer();

    bool InputDeviceName(int device, std::string& name) const override;
    bool OutputDeviceName(int device, std::string& name) const override;
    std::unique_ptr<SoundInput> OpenInput(int device, SoundInputListener& listener) override;
    std::unique_ptr<SoundOutput> OpenOutput(int device, SoundOutputListener& listener) override;
    SoundDeviceList Devices() const override { return CurrentSoundDevices(); }
};

}  // namespace vorma::audio
