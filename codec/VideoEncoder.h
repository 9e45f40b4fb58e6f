// How the application encodes its camera picture: owns the ContextEncoder, maps the user's
// quality and complexity onto codec settings and reports failures as the host exceptions.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/CodecSizes.h"
#include "codec/ContextEncoder.h"

namespace vorma::codec {

// What the application passes to VideoEncoder::Start.
struct EncoderParameters {
    int32_t width;
    int32_t height;
    int32_t formatSelector;  // 0: chroma format 3 (2x2 cells), 1: chroma format 5 (4x4 cells)
    int32_t keyFrameInterval;
    int32_t colour;      // 0 / 1
    int32_t quality;     // 0 ... 100
    int32_t complexity;  // 0 ... 100
    // Which encoder makes the choices; both write the same format.
    int32_t encoder = kCompatibleEncoder;
    static constexpr int32_t kCompatibleEncoder =
        0;                                           // ContextEncoder: the bytes phones always sent
    static constexpr int32_t kEfficientEncoder = 1;  // EfficientEncoder: fewer bits, same format
};

// Lagrange multiplier of a coding quality: trunc(5000^((100 - Q) / 100)), 0 for Q = 100.
int32_t LambdaOfQuality(int32_t quality);
// Early-acceptance factor of a complexity: (100 - K) / 50.
float ThresholdFactorOfComplexity(int32_t complexity);

class VideoEncoder {
  public:
    class VideoEncoderException {};
    class OutOfMemory : public VideoEncoderException {};
    class BufferOverflow : public VideoEncoderException {};
    class NotStarted : public VideoEncoderException {};

    VideoEncoder();
    ~VideoEncoder();

    // Replaces any earlier codec. False, leaving the host not started, for invalid
    // parameters or sizes the codec does not support; OutOfMemory if it cannot be created.
    bool Start(const EncoderParameters& parameters);
    // Hands over the next picture: a frame buffer of at least FrameBufferSize(W, H) bytes.
    void SetInput(const uint8_t* frameBuffer, int32_t size);
    // Compresses the picture; BufferOverflow when the frame does not fit capacity.
    int32_t Encode(uint8_t* buffer, int32_t capacity);
    // The encoder's reconstruction of the last picture, which the far side will show.
    void GetPicture(uint8_t* buffer, int32_t size);
    // Ignored when not started; values are clamped to 0 ... 100.
    void SetCodingQuality(int32_t quality);
    void SetComplexity(int32_t complexity);
    // The next picture is coded as a key frame, and the interval counts from it; for a
    // sender whose last frame never reached the far side. Ignored when not started.
    void RequestKeyFrame();

    bool Started() const { return started_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t FrameBufferBytes() const { return frameBufferSize_; }
    const ContextEncoder* Codec() const { return codec_.get(); }

  private:
    bool started_ = false;
    int32_t keyFrameInterval_ = 0;
    std::unique_ptr<ContextEncoder> codec_;
    int32_t width_ = 0, height_ = 0, frameBufferSize_ = 0;
};

}  // namespace vorma::codec
