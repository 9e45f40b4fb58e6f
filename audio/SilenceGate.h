// The silence gate's test of one recorded block: does it carry sound worth sending?
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorma::audio {

inline constexpr std::uint8_t kMaxGateSensitivity = 4;
// Indexed by sensitivity; higher thresholds treat more sound as silence.
inline constexpr std::array<int, 5> GateStepThreshold{1, 1, 2, 2, 4};
inline constexpr std::array<int, 5> GateLevelThreshold{4, 8, 8, 16, 16};

// True when some sample both jumps by more than the step threshold from its predecessor
// and lies outside the quiet band around the mid level. sensitivity must be at most 4.
bool IsVoicedBlock(const std::uint8_t* samples, std::size_t count, std::uint8_t sensitivity);

}  // namespace vorma::audio
