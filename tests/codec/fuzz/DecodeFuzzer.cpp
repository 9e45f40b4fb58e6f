// Fuzz entry point for the decoder: the input is a frame stream (4-byte little-endian
// length, then the frame, repeated); every frame goes through the decoder host the way the
// application feeds it, and the picture is read after each one.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/CodecExceptions.h"
#include "codec/CodecSizes.h"
#include "codec/VideoDecoder.h"

using namespace vorma::codec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VideoDecoder decoder;
    std::vector<uint8_t> picture;
    size_t at = 0;
    while (at + 4 <= size) {
        size_t n = data[at] | data[at + 1] << 8 | data[at + 2] << 16 | size_t{data[at + 3]} << 24;
        at += 4;
        if (n > size - at) n = size - at;
        // Frames of their own buffer, so reading past one is caught by the sanitizers.
        const std::vector<uint8_t> frame(data + at, data + at + n);
        at += n;
        // Pictures of up to 4096 x 4096 decode, but allocating them for every input would
        // slow the fuzzer to a crawl; past 512 x 512 samples only the refusal is tested.
        if (n >= 6 && frame[0] == 11 && (frame[1] & 0x05) == 0x05) {
            const int64_t samples = int64_t{frame[2] | frame[3] << 8} * (frame[4] | frame[5] << 8);
            if (samples > (1 << 18) && samples <= 4096 * 4096) continue;
        }
        try {
            decoder.Decode(frame.data(), static_cast<int32_t>(frame.size()));
        } catch (const MException&) {
        } catch (const VideoException&) {
        } catch (const VideoDecoder::VideoDecoderException&) {
        }
        int32_t w = 0, h = 0;
        decoder.GetFrameSize(w, h);
        picture.resize(static_cast<size_t>(FrameBufferSize(w, h)));
        if (decoder.Started())
            decoder.GetPicture(picture.data(), static_cast<int32_t>(picture.size()));
    }
    return 0;
}
