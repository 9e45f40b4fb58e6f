// The ring of an incoming call: the program's short ring sound repeated without a gap
// until it is stopped, on the output the call's sound would use. Without a sound output
// it rings silently.
#pragma once

#include <functional>
#include <memory>

#include "app/call/CallPorts.h"
#include "app/settings/Settings.h"

namespace vorma {

namespace audio {
class RingPlayer;
class SoundLayer;
}  // namespace audio

class RingSound : public IRing {
  public:
    // layer gives the phone's sound layer when it rings (null: none yet); settings names
    // the chosen output.
    RingSound(std::function<audio::SoundLayer*()> layer, const Settings& settings);
    ~RingSound() override;

    void Start() override;
    void Stop() override;
    bool Ringing() const { return ringing_; }

  private:
    std::function<audio::SoundLayer*()> layer_;
    const Settings& settings_;
    std::unique_ptr<audio::RingPlayer> player_;
    bool ringing_ = false;
};

}  // namespace vorma
