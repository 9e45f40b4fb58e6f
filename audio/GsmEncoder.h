// GSM 06.10 compression of 320-sample blocks into the 65-byte packing of wave format
// 0x0031. One encoder serves one call: the coder state runs on from block to block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "audio/AudioTypes.h"

struct gsm_state;

namespace vorma::audio {

struct GsmStateDeleter {
    void operator()(gsm_state* state) const;
};
using GsmStatePtr = std::unique_ptr<gsm_state, GsmStateDeleter>;

// A coder state with the 65-byte (WAV49) packing switched on; empty when libgsm fails.
GsmStatePtr CreateWav49State();

class GsmEncoder {
  public:
    // Check IsValid(): creating the coder state can fail.
    GsmEncoder();

    bool IsValid() const { return state_ != nullptr; }
    // Compresses one block of 16-bit samples.
    bool EncodeBlock(const std::int16_t* samples, GsmBlock& out);
    // Compresses count unsigned 8-bit samples. Only whole blocks are coded, so a short
    // block yields nothing; returns the number of bytes written to out (0 or 65).
    std::size_t EncodePcm(const std::uint8_t* samples, std::size_t count, GsmBlock& out);

  private:
    GsmStatePtr state_;
};

}  // namespace vorma::audio
