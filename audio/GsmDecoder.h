// GSM 06.10 decompression of 65-byte wave format 0x0031 blocks into 320 samples. One
// decoder serves one call: the coder state runs on from block to block.
#pragma once

#include <cstdint>

#include "audio/AudioTypes.h"
#include "audio/GsmEncoder.h"

namespace vorma::audio {

class GsmDecoder {
  public:
    // Check IsValid(): creating the coder state can fail.
    GsmDecoder();

    bool IsValid() const { return state_ != nullptr; }
    // Decompresses one block into 320 16-bit samples; false when a frame is rejected.
    bool DecodeBlock(const std::uint8_t* block, std::int16_t* samples);
    // Decompresses one block into unsigned 8-bit samples; false when a frame is rejected.
    bool DecodePcm(const std::uint8_t* block, PcmBlock& out);

  private:
    GsmStatePtr state_;
};

}  // namespace vorma::audio
