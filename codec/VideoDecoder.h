// How the application decodes the partner's video: owns the ContextDecoder, creates it on
// the first frame and reports failures as the host exceptions below.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/CodecSizes.h"
#include "codec/ContextDecoder.h"

namespace vorma::codec {

class VideoDecoder {
  public:
    class VideoDecoderException {};
    class OutOfMemory : public VideoDecoderException {};
    class BufferOverflow : public VideoDecoderException {};
    class NotStarted : public VideoDecoderException {};

    VideoDecoder();
    ~VideoDecoder();

    // Decodes one compressed frame and returns the bytes it used (0: not a frame). A frame
    // cut short counts as fully used and keeps what was decoded. Raises OutOfMemory when
    // the codec cannot be created; MemoryException and other MException codes pass through.
    int32_t Decode(const uint8_t* data, int32_t length);
    // The last decoded picture as a frame buffer (blue, green, red; bottom line first).
    // Raises NotStarted before the first frame and BufferOverflow when size is too small.
    void GetPicture(uint8_t* buffer, int32_t size);
    // Size of the last decoded picture (0 x 0 before the first frame).
    void GetFrameSize(int32_t& width, int32_t& height) const;
    bool Started() const { return started_; }
    // Whether the last Decode absorbed a frame that ended before its contents did.
    bool LastFrameTruncated() const { return truncated_; }
    // The codec itself, for inspection tools; null before the first frame.
    const ContextDecoder* Codec() const { return codec_.get(); }

  private:
    bool started_ = false;
    bool truncated_ = false;
    std::unique_ptr<ContextDecoder> codec_;
};

}  // namespace vorma::codec
