// The two sound formats of a call (raw 40 ms blocks and their GSM 06.10 form) and the
// result codes of every recorder and player operation.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace vorma::audio {

// 40 ms of 8 kHz unsigned 8-bit mono sound.
inline constexpr std::size_t kPcmBlockBytes = 320;
// The same 320 samples as two GSM 06.10 frames in the 65-byte packing of wave format 0x0031.
inline constexpr std::size_t kGsmBlockBytes = 65;
inline constexpr std::size_t kGsmFrameSamples = 160;
// The mid level of unsigned 8-bit sound: silence.
inline constexpr std::uint8_t kSilentSample = 128;

using PcmBlock = std::array<std::uint8_t, kPcmBlockBytes>;
using GsmBlock = std::array<std::uint8_t, kGsmBlockBytes>;

// A block of silence, used for the playback delay and in place of undecodable blocks.
inline constexpr PcmBlock SilentPcmBlock() {
    PcmBlock block{};
    block.fill(kSilentSample);
    return block;
}

enum class AudioStatus : int {
    AudioOk = 0,
    AudioNoMemory = 2,
    AudioDeviceFailed = 3,
    AudioAlreadyOpen = 4,
    AudioNotOpen = 5,
    AudioCodecFailed = 10,
    AudioBadLength = 12,
    AudioRecording = 20,
    AudioNotRecording = 21,
    AudioPlaying = 30,
    AudioNotPlaying = 31,
};

// The wave format record of a sound stream, as it stands in a wave file's "fmt " chunk.
// samplesPerBlock is the two-byte extra part that only compressed formats carry.
struct WaveFormat {
    std::uint16_t formatTag;
    std::uint16_t channels;
    std::uint32_t samplesPerSecond;
    std::uint32_t averageBytesPerSecond;
    std::uint16_t blockAlign;
    std::uint16_t bitsPerSample;
    std::uint16_t extraSize;
    std::uint16_t samplesPerBlock;
};

inline constexpr WaveFormat PcmFormat{1, 1, 8000, 8000, 1, 8, 0, 0};
inline constexpr WaveFormat GsmFormat{0x0031, 1, 8000, 1625, 65, 0, 2, 320};

// The coder works on 16-bit samples; these are the two directions of the mapping.
inline constexpr std::int16_t SampleToCoder(std::uint8_t sample) {
    return static_cast<std::int16_t>((sample - 128) * 256);
}
inline constexpr std::uint8_t SampleFromCoder(std::int16_t sample) {
    // An arithmetic right shift rounds towards minus infinity, like the division below.
    const int shifted = (sample + 128) >> 8;
    return static_cast<std::uint8_t>(std::clamp(shifted, -128, 127) + 128);
}

}  // namespace vorma::audio
