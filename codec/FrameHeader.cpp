/*
 * Turns a frame header into its 2 to 7 leading bytes and back. Both directions put the size fields
 * before the format code, so the place of the code depends on whether a size is present. Reading
 * fills a local header and assigns the outputs only on success, so a failed read leaves the
 * caller's values as they were.
 */
#include "codec/FrameHeader.h"

namespace vorma::codec {

int32_t FrameHeader::Write(uint8_t* out) const {
    out[0] = kMarker;
    out[1] = colour ? kColour : 0;
    int32_t length = 2;
    if (!key) return length;
    out[1] |= kKeyFrame;
    if (width != kImplicitWidth || height != kImplicitHeight) {
        out[1] |= kExplicitSize;
        out[2] = static_cast<uint8_t>(width);
        out[3] = static_cast<uint8_t>(width >> 8);
        out[4] = static_cast<uint8_t>(height);
        out[5] = static_cast<uint8_t>(height >> 8);
        length = 6;
    }
    if (chromaFormat == 3) {
        out[1] |= kExplicitFormat;
        // Lands at offset 2 without size fields and at offset 6 after them, giving lengths 3 and
        // 7.
        out[length++] = kFormat3Code;
    }
    return length;
}

FrameHeader::ReadStatus FrameHeader::Read(const uint8_t* data, int32_t size, FrameHeader& header,
                                          int32_t& length) {
    if (data == nullptr || size < 1 || data[0] != kMarker) return ReadStatus::NotAFrame;
    if (size < 2) return ReadStatus::Short;
    const uint8_t flags = data[1];
    FrameHeader h;
    h.key = (flags & kKeyFrame) != 0;
    h.colour = (flags & kColour) != 0;
    int32_t n = 2;
    if (h.key && (flags & kExplicitSize)) {
        if (size < 6) return ReadStatus::Short;
        h.width = data[2] | (data[3] << 8);
        h.height = data[4] | (data[5] << 8);
        n = 6;
    }
    if (h.key && (flags & kExplicitFormat)) {
        if (size < n + 1) return ReadStatus::Short;
        h.chromaFormat = data[n] == kFormat3Code ? 3 : 5;
        n += 1;
    }
    header = h;
    length = n;
    return ReadStatus::Read;
}

}  // namespace vorma::codec
