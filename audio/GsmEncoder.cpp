#include "audio/GsmEncoder.h"

#include <gsm.h>

#include <array>
#include <cstring>

namespace vorma::audio {

void GsmStateDeleter::operator()(gsm_state* state) const {
    gsm_destroy(state);
}

GsmStatePtr CreateWav49State() {
    GsmStatePtr state(gsm_create());
    if (!state) return state;
    int on = 1;
    if (gsm_option(state.get(), GSM_OPT_WAV49, &on) < 0) state.reset();
    return state;
}

GsmEncoder::GsmEncoder() : state_(CreateWav49State()) {}

bool GsmEncoder::EncodeBlock(const std::int16_t* samples, GsmBlock& out) {
    if (!state_) return false;
    // The packing puts the first frame in 32.5 bytes: the first call writes 32 whole bytes
    // (and needs room for a 33rd), the second call starts at byte 32 and fills 33 bytes.
    // The libgsm prototypes take non-const sample pointers but only read them.
    std::array<gsm_signal, kGsmFrameSamples * 2> frames;
    std::memcpy(frames.data(), samples, sizeof(frames));
    gsm_encode(state_.get(), frames.data(), out.data());
    gsm_encode(state_.get(), frames.data() + kGsmFrameSamples, out.data() + 32);
    return true;
}

std::size_t GsmEncoder::EncodePcm(const std::uint8_t* samples, std::size_t count, GsmBlock& out) {
    if (count < kPcmBlockBytes) return 0;
    std::array<std::int16_t, kPcmBlockBytes> wide;
    for (std::size_t i = 0; i < kPcmBlockBytes; ++i) wide[i] = SampleToCoder(samples[i]);
    return EncodeBlock(wide.data(), out) ? kGsmBlockBytes : 0;
}

}  // namespace vorma::audio
