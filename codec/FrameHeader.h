// The plain header in front of every compressed frame: the frame marker, the flags and, in
// key frames, the picture size and chroma format where they differ from the implicit ones.
// Encoders write it and the decoder reads it through this one definition.
#pragma once

#include <cstdint>

namespace vorma::codec {

struct FrameHeader {
    static constexpr uint8_t kMarker = 11;
    // Flag bits of the second byte; the size and format bits count in key frames only.
    static constexpr uint8_t kKeyFrame = 0x01;
    static constexpr uint8_t kColour = 0x02;
    static constexpr uint8_t kExplicitSize = 0x04;    // width and height follow
    static constexpr uint8_t kExplicitFormat = 0x08;  // a chroma format code follows
    // What a key frame without the explicit bits announces.
    static constexpr int32_t kImplicitWidth = 320;
    static constexpr int32_t kImplicitHeight = 240;
    static constexpr int32_t kImplicitFormat = 5;
    // The format code written for chroma format 3; every other code reads as format 5.
    static constexpr uint8_t kFormat3Code = 2;
    static constexpr int32_t kMaxLength = 7;

    bool key = false;
    bool colour = true;
    // The geometry a key frame announces; the last key frame's applies to the frames after.
    int32_t width = kImplicitWidth;
    int32_t height = kImplicitHeight;
    int32_t chromaFormat = kImplicitFormat;

    // Writes the header into out (room for kMaxLength bytes) and returns its length: 2, 3,
    // 6 or 7. The size fields are written exactly when the size is not the implicit one
    // (width and height are 16-bit fields), the format code exactly when the format is 3.
    int32_t Write(uint8_t* out) const;

    enum class ReadStatus {
        Read,       // header and length are set
        NotAFrame,  // no frame marker: the data is no frame at all
        Short,      // the data ends inside the header
    };
    // Reads the header at the start of length bytes of data; length receives its length.
    static ReadStatus Read(const uint8_t* data, int32_t size, FrameHeader& header, int32_t& length);
};

}  // namespace vorma::codec
