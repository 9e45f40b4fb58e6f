// Recorded-sound patterns shared by the audio tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/AudioTypes.h"

namespace vorma::audio::testing {

// A full block whose samples alternate between a and b.
inline std::vector<std::uint8_t> Alternating(std::uint8_t a, std::uint8_t b,
                                             std::size_t count = kPcmBlockBytes) {
    std::vector<std::uint8_t> block(count);
    for (std::size_t i = 0; i < count; ++i) block[i] = (i % 2 == 0) ? a : b;
    return block;
}

inline std::vector<std::uint8_t> Constant(std::uint8_t value, std::size_t count = kPcmBlockBytes) {
    return std::vector<std::uint8_t>(count, value);
}

// A sine of the given frequency and amplitude (in 8-bit steps) starting at sample first.
inline std::vector<std::uint8_t> Tone(double frequency, double amplitude, std::size_t first,
                                      std::size_t count = kPcmBlockBytes) {
    std::vector<std::uint8_t> block(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(first + i) / 8000.0;
        block[i] = static_cast<std::uint8_t>(
            std::lround(128.0 + amplitude * std::sin(2.0 * M_PI * frequency * t)));
    }
    return block;
}

// The level (RMS, in 8-bit steps) of the part of n samples that lies at frequency.
inline double ToneLevel(const std::uint8_t* samples, std::size_t n, double frequency) {
    const double w = 2.0 * M_PI * frequency / 8000.0;
    double re = 0, im = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = samples[i] - 128.0;
        re += x * std::cos(w * static_cast<double>(i));
        im -= x * std::sin(w * static_cast<double>(i));
    }
    return std::sqrt(2.0 * (re * re + im * im)) / static_cast<double>(n);
}

}  // namespace vorma::audio::testing
