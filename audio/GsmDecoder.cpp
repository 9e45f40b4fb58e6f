#include "audio/GsmDecoder.h"

#include <gsm.h>

#include <array>

namespace vorma::audio {

GsmDecoder::GsmDecoder() : state_(CreateWav49State()) {}

bool GsmDecoder::DecodeBlock(const std::uint8_t* block, std::int16_t* samples) {
    if (!state_) return false;
    // The first frame takes 33 bytes (its last half byte belongs to the second frame,
    // which the coder keeps from this call), the second frame is read from byte 33.
    // libgsm wants writable input pointers but only reads them.
    std::array<gsm_byte, kGsmBlockBytes> bytes;
    std::copy(block, block + kGsmBlockBytes, bytes.begin());
    const bool first = gsm_decode(state_.get(), bytes.data(), samples) == 0;
    const bool second =
        gsm_decode(state_.get(), bytes.data() + 33, samples + kGsmFrameSamples) == 0;
    return first && second;
}

bool GsmDecoder::DecodePcm(const std::uint8_t* block, PcmBlock& out) {
    std::array<std::int16_t, kPcmBlockBytes> wide;
    if (!DecodeBlock(block, wide.data())) return false;
    for (std::size_t i = 0; i < kPcmBlockBytes; ++i) out[i] = SampleFromCoder(wide[i]);
    return true;
}

}  // namespace vorma::audio
