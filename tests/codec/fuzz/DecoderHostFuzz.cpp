// Fuzzes the decoder host as the media flow drives it: each input is a stream of frames in
// the frame stream layout (4-byte little-endian length, then the frame's bytes), decoded
// one after the other by one host, each followed by a copy of the picture. The seeds are
// valid streams from the encoder, so mutations give streams that start well and go wrong.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CodecExceptions.h"
#include "CodecSizes.h"
#include "VideoDecoder.h"

namespace {

using vorma::codec::VideoDecoder;

void Check(bool ok) {
    if (!ok) std::abort();
}

// Copies the picture into a buffer of exactly the size the host asks for, then checks
// that a buffer one byte short is refused instead of overrun.
void CopyPicture(VideoDecoder& decoder, std::vector<std::uint8_t>& picture) {
    std::int32_t width = 0, height = 0;
    decoder.GetFrameSize(width, height);
    // Key frames carry 16-bit sizes; the codec refuses more than 4096 x 4096 samples.
    Check(width > 0 && height > 0 && std::int64_t{width} * height <= std::int64_t{4096} * 4096);
    const std::int32_t size = vorma::codec::FrameBufferSize(width, height);
    picture.resize(static_cast<std::size_t>(size));
    decoder.GetPicture(picture.data(), size);
    bool refused = false;
    try {
        decoder.GetPicture(picture.data(), size - 1);
    } catch (const VideoDecoder::BufferOverflow&) {
        refused = true;
    }
    Check(refused);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    VideoDecoder decoder;
    std::vector<std::uint8_t> picture;
    std::size_t at = 0;
    while (size - at >= 4) {
        std::uint32_t length = 0;
        std::memcpy(&length, data + at, 4);
        at += 4;
        if (length > size - at) length = static_cast<std::uint32_t>(size - at);
        // A frame in its own heap block, so that reading past it is caught.
        const std::vector<std::uint8_t> frame(data + at, data + at + length);
        at += length;
        try {
            const std::int32_t used =
                decoder.Decode(frame.data(), static_cast<std::int32_t>(frame.size()));
            Check(used >= 0 && used <= static_cast<std::int32_t>(frame.size()));
            if (decoder.Started()) CopyPicture(decoder, picture);
        } catch (const vorma::codec::MExceptionBase&) {
        } catch (const vorma::codec::VideoExc::VideoException&) {
        } catch (const VideoDecoder::VideoDecoderException&) {
        }
    }
    return 0;
}
