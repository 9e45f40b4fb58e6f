// Cleans the own sound before it is sent: removes the partner's voice that the
// microphone picks up from the loudspeaker (echo cancellation, SpeexDSP's adaptive
// filter), then steady background noise, low hum, and evens out the level (gain
// control), with WebRTC's audio processing. The echo is taken out by subtraction alone,
// without a suppressor, so the user's voice passes whole while both talk at once. It is
// fed with exactly the samples played (the far end), as they begin to be heard, and the
// samples recorded (the near end), as 8 kHz mono, in 10 ms frames. One per phone; used
// on the main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vorma::audio {

class EchoCanceller {
  public:
    // The parts of the processing that run; a phone runs them all, a measurement may
    // look at one at a time.
    struct Stages {
        bool echo = true;
        bool noise = true;
        bool gain = true;
        bool highPass = true;
    };

    EchoCanceller() : EchoCanceller(Stages{}) {}
    explicit EchoCanceller(Stages stages);
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller&) = delete;
    EchoCanceller& operator=(const EchoCanceller&) = delete;

    // False when the processing could not be set up; then Near() leaves sound as it is.
    bool IsValid() const { return impl_ != nullptr; }

    // Sound just played, unsigned 8-bit; any count, taken 10 ms at a time.
    void Far(const std::uint8_t* samples, std::size_t count);
    // Sound just recorded, cleaned in place, 10 ms at a time, and 20 ms later than it came
    // (the first 20 ms after the start are silence); a rest shorter than 10 ms (only a
    // block cut short has one) stays as it is.
    void Near(std::uint8_t* samples, std::size_t count);

    // Starts afresh, for a new call: the echo path of the last one is forgotten.
    void Reset();

  private:
    struct Impl;
    Stages stages_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vorma::audio
