// The machine's sound devices through the PulseAudio client library, which speaks to
// PulseAudio and to PipeWire's pulse server alike. Every stream names the phone to the
// server (application name and icon, media role "phone"), devices are known by their
// stable server names, and a block counts as played when the server says it has been
// heard. The library's own thread does all the talking to the server; the main thread
// only hands it requests and gets notices back, so it never waits for the server. When
// the server goes away, open devices fail once and the layer connects again as soon as
// the server is back.
#pragma once

#include <memory>
#include <string>

#include "audio/SoundDeviceList.h"
#include "audio/SoundLayer.h"

namespace vorma::audio {

class PulseConnection;

class PulseSoundLayer : public SoundLayer {
  public:
    // Starts connecting in the background; never waits for the server.
    PulseSoundLayer();
    ~PulseSoundLayer() override;
    PulseSoundLayer(const PulseSoundLayer&) = delete;
    PulseSoundLayer& operator=(const PulseSoundLayer&) = delete;

    bool InputDeviceName(int device, std::string& name) const override;
    bool OutputDeviceName(int device, std::string& name) const override;
    std::unique_ptr<SoundInput> OpenInput(int device, SoundInputListener& listener) override;
    std::unique_ptr<SoundOutput> OpenOutput(int device, SoundOutputListener& listener) override;
    SoundDeviceList Devices() const override;
    std::unique_ptr<SoundInput> OpenInputById(const std::string& id,
                                              SoundInputListener& listener) override;
    std::unique_ptr<SoundOutput> OpenOutputById(const std::string& id,
                                                SoundOutputListener& listener) override;

  private:
    std::shared_ptr<PulseConnection> connection_;
};

}  // namespace vorma::audio
