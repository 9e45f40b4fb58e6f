#include "audio/SilenceGate.h"

namespace vorma::audio {

namespace {
// Bytes differences wrap: a jump of exactly 128 reads as -128 both ways and is no step.
int WrappedDifference(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(a - b));
}
}  // namespace

bool IsVoicedBlock(const std::uint8_t* samples, std::size_t count, std::uint8_t sensitivity) {
    if (count < 2) return false;
    const int step = GateStepThreshold[sensitivity];
    const int level = GateLevelThreshold[sensitivity];
    for (std::size_t i = 1; i < count; ++i) {
        const std::uint8_t c = samples[i];
        const std::uint8_t p = samples[i - 1];
        if (WrappedDifference(c, p) > step || WrappedDifference(p, c) > step) {
            const int v = static_cast<std::int8_t>(c);
            if (level - 128 < v && v < 127 - level) return true;
        }
    }
    return false;
}

}  // namespace vorma::audio
