// The message format of the call connection: the 8-byte header, the message types and
// the fixed payloads (call offer name, media parameters), all little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorma {

inline constexpr std::uint8_t kMessageMarker = 2;
inline constexpr std::size_t kMessageHeaderSize = 8;
inline constexpr std::size_t kCallOfferNameSize = 256;
inline constexpr std::size_t kMediaParametersSize = 20;
inline constexpr std::int32_t kMaxSmallPayloadLength = 4096;

// Largest payload the receiver accepts. A conforming sender's largest message is a video
// frame of width x height x 6 bytes; anything above this bound ends the connection.
inline constexpr std::int32_t kMaxPayloadLength = 64 * 1024 * 1024;

enum class MessageType : std::uint8_t {
    CallOffer = 0x20,
    CallReject = 0x21,
    CallAccept = 0x22,
    MediaParameters = 0x23,
    VideoFrame = 0x24,
    AudioBlock = 0x25,
};

// Largest payload the receiver accepts for a message of this type: kMaxPayloadLength for
// video, kMaxSmallPayloadLength for every other type, known or not. The call messages and
// the sound block are a few hundred bytes at most (a longer one is still read, and its
// reader takes what it needs), so a header announcing more ends the connection before
// anything of the payload is buffered.
std::int32_t MaxPayloadLength(std::uint8_t type);

// The header as it travels: marker, type, two reserved bytes, signed 32-bit length.
struct MessageHeader {
    std::uint8_t marker = kMessageMarker;
    std::uint8_t type = 0;
    std::uint16_t reserved = 0;
    std::int32_t length = 0;
};

// What a side announces it will send once its media are running.
struct MediaParameters {
    bool sendsAudio = false;
    bool sendsVideo = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bitsPerPixel = 24;
};

void EncodeHeader(const MessageHeader& header, std::uint8_t* out);
MessageHeader DecodeHeader(const std::uint8_t* in);

// One whole message (header and payload) in a single buffer, ready for the wire.
std::vector<std::uint8_t> BuildMessage(MessageType type, std::span<const std::uint8_t> payload);

// The 256-byte offer payload: the name NUL-terminated and zero-padded. A name of 256
// bytes or more is cut to 255 so that the terminator always fits.
std::array<std::uint8_t, kCallOfferNameSize> EncodeCallOfferName(const std::string& name);
// The bytes up to the first NUL, or all of them when there is none.
std::string DecodeCallOfferName(std::span<const std::uint8_t> payload);

std::array<std::uint8_t, kMediaParametersSize> EncodeMediaParameters(const MediaParameters& p);
// Reads a 20-byte payload; false (and `out` unchanged) when the payload is shorter.
bool DecodeMediaParameters(std::span<const std::uint8_t> payload, MediaParameters& out);

}  // namespace vorma
