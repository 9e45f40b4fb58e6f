// Recorded-sound patterns shared by the audio tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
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

// A voice-like sound across the band, block by block: noise of the given amplitude (in
// 8-bit steps) that swells and fades twice a second. A block number gives the same
// samples every time.
inline std::vector<std::uint8_t> SwellingNoise(std::size_t block, double amplitude,
                                               std::size_t count = kPcmBlockBytes) {
    std::minstd_rand random(static_cast<unsigned>(block) + 1);
    std::uniform_real_distribution<double> sample(-1.0, 1.0);
    std::vector<std::uint8_t> pcm(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(block * count + i) / 8000.0;
        const double swell = 0.6 + 0.4 * std::sin(2.0 * M_PI * 2.0 * t);
        pcm[i] = static_cast<std::uint8_t>(std::lround(128.0 + amplitude * swell * sample(random)));
    }
    return pcm;
}

// The energy per sample of n samples (their mean square about the middle, 128).
inline double Power(const std::uint8_t* samples, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += (samples[i] - 128.0) * (samples[i] - 128.0);
    return n > 0 ? sum / static_cast<double>(n) : 0.0;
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
