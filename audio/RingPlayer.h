// Plays the ring of an incoming call on a sound output: a short sound repeated without a
// gap until it is stopped, a few blocks ahead of what has been played. A plain class of
// the main thread; without a sound output it rings silently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioTypes.h"
#include "audio/SoundLayer.h"

namespace vorma::audio {

// The samples of a wave file (PCM, 8 or 16 bits, mono or stereo, 1 to 192 kHz, at most a
// minute) as 8 kHz unsigned 8-bit mono; empty when the bytes are no such file.
std::vector<std::uint8_t> WaveTo8kHz(const std::uint8_t* bytes, std::size_t size);

class RingPlayer : public SoundOutputListener {
  public:
    // Blocks kept queued while ringing: 160 ms.
    static constexpr int kAheadBlocks = 4;

    explicit RingPlayer(std::vector<std::uint8_t> ring);
    ~RingPlayer() override;
    RingPlayer(const RingPlayer&) = delete;
    RingPlayer& operator=(const RingPlayer&) = delete;

    // Rings on the output remembered by deviceId, or that of the choice, as the call's
    // sound would play; false when no output opens (it then rings silently).
    bool Start(SoundLayer& layer, const std::string& deviceId, unsigned outputDriver);
    void Stop();
    bool Ringing() const { return output_ != nullptr; }

    void OnPlayedBlock(SoundOutput* device, std::unique_ptr<PlayBuffer> buffer) override;
    void OnOutputFailed(SoundOutput* device) override;

  private:
    void Fill();

    std::vector<std::uint8_t> ring_;
    std::size_t next_ = 0;
    int outstanding_ = 0;
    std::unique_ptr<SoundOutput> output_;
    // A device that failed; freed at the next start or stop, never inside its notice.
    std::unique_ptr<SoundOutput> retired_;
};

}  // namespace vorma::audio
