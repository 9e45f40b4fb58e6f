// Wave files of GSM 06.10 sound (format 0x0031) for the tests that check our blocks
// against another program: writing one from our blocks, reading one that program wrote.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioTypes.h"

namespace vorma::audio::testing {

// Writes a RIFF wave file: "fmt " with the GSM format record, "fact", "data".
bool WriteGsmWave(const std::string& path, const std::vector<GsmBlock>& blocks);

struct WaveContents {
    WaveFormat format{};
    std::vector<std::uint8_t> data;
};

// Reads a RIFF wave file's format record and data chunk; empty when malformed.
std::optional<WaveContents> ReadWave(const std::string& path);

}  // namespace vorma::audio::testing
