/*
 * Converts headers and fixed payloads between structures and bytes. All integers go through the
 * four helpers below, which shift instead of copying memory, so neither the host's byte order nor
 * structure padding reaches the wire. Decoding a header judges nothing: MessageStreamParser checks
 * marker and length, using MaxPayloadLength.
 */
#include "net/MessageFormat.h"

#include <algorithm>
#include <cstring>

namespace vorma {
namespace {

void PutU16(std::uint8_t* out, std::uint16_t v) {
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::uint8_t* out, std::uint32_t v) {
    // Lowest byte first: 300 is 0x12C and becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint16_t GetU16(const std::uint8_t* in) {
    return static_cast<std::uint16_t>(in[0] | (in[1] << 8));
}

std::uint32_t GetU32(const std::uint8_t* in) {
    // Each byte is widened before the shift, since a top byte of 0x80 or more would not fit a
    // signed int after moving 24 bits.
    return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
           (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

}  // namespace

void EncodeHeader(const MessageHeader& header, std::uint8_t* out) {
    out[0] = header.marker;
    out[1] = header.type;
    PutU16(out + 2, header.reserved);
    PutU32(out + 4, static_cast<std::uint32_t>(header.length));
}

// Needs kMessageHeaderSize readable bytes. A length with the top bit set comes out negative, which
// the parser refuses.
MessageHeader DecodeHeader(const std::uint8_t* in) {
    MessageHeader header;
    header.marker = in[0];
    header.type = in[1];
    header.reserved = GetU16(in + 2);
    header.length = static_cast<std::int32_t>(GetU32(in + 4));
    return header;
}

std::int32_t MaxPayloadLength(std::uint8_t type) {
    return type == static_cast<std::uint8_t>(MessageType::VideoFrame) ? kMaxPayloadLength
                                                                       : kMaxSmallPayloadLength;
}

// The payload size must fit the signed 32-bit length field.
std::vector<std::uint8_t> BuildMessage(MessageType type, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> message(kMessageHeaderSize + payload.size());
    MessageHeader header;
    header.type = static_cast<std::uint8_t>(type);
    header.length = static_cast<std::int32_t>(payload.size());
    EncodeHeader(header, message.data());
    // An empty span may have a null pointer, which memcpy must not be given even for zero bytes.
    if (!payload.empty()) {
        std::memcpy(message.data() + kMessageHeaderSize, payload.data(), payload.size());
    }
    return message;
}

std::array<std::uint8_t, kCallOfferNameSize> EncodeCallOfferName(const std::string& name) {
    std::array<std::uint8_t, kCallOfferNameSize> payload{};
    const std::size_t n = std::min(name.size(), kCallOfferNameSize - 1);
    // The array starts zeroed and at most 255 bytes are copied, so the rest is already terminator
    // and padding.
    std::memcpy(payload.data(), name.data(), n);
    return payload;
}

std::string DecodeCallOfferName(std::span<const std::uint8_t> payload) {
    const auto end = std::find(payload.begin(), payload.end(), std::uint8_t{0});
    return std::string(payload.begin(), end);
}

std::array<std::uint8_t, kMediaParametersSize> EncodeMediaParameters(const MediaParameters& p) {
    std::array<std::uint8_t, kMediaParametersSize> payload{};
    PutU32(payload.data() + 0, p.sendsAudio ? 1 : 0);
    PutU32(payload.data() + 4, p.sendsVideo ? 1 : 0);
    PutU32(payload.data() + 8, static_cast<std::uint32_t>(p.width));
    PutU32(payload.data() + 12, static_cast<std::uint32_t>(p.height));
    // The fields end at byte 18; the last two of the 20 bytes stay zero.
    PutU16(payload.data() + 16, p.bitsPerPixel);
    return payload;
}

bool DecodeMediaParameters(std::span<const std::uint8_t> payload, MediaParameters& out) {
    // A longer payload is accepted and its tail ignored.
    if (payload.size() < kMediaParametersSize) return false;
    // Any non-zero value counts as true, though the encoder writes only 1.
    out.sendsAudio = GetU32(payload.data() + 0) != 0;
    out.sendsVideo = GetU32(payload.data() + 4) != 0;
    out.width = static_cast<std::int32_t>(GetU32(payload.data() + 8));
    out.height = static_cast<std::int32_t>(GetU32(payload.data() + 12));
    out.bitsPerPixel = GetU16(payload.data() + 16);
    return true;
}

}  // namespace vorma
