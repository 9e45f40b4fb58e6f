// Decoder of compressed video frames: turns each frame into the picture its encoder
// reconstructed, and survives damaged or hostile input without leaving its buffers.
#pragma once

#include <cstdint>

#include "codec/BlockGeometry.h"
#include "codec/ContextBase.h"
#include "codec/IVideoCodec.h"
#include "codec/RangeCoder.h"
#include "codec/YUV_Arrays.h"

namespace vorma::codec {

class ContextDecoder : public IVideoDecoder, public YUV_Arrays, public ContextBase {
  public:
    // Raises MemoryException when the planes or tables cannot be allocated.
    ContextDecoder(int32_t width, int32_t height, int32_t chromaFormat);
    ~ContextDecoder() override = default;

    bool GetYPlane(uint8_t* buffer, int32_t size) override {
        return YUV_Arrays::GetYPlane(buffer, size);
    }
    bool GetUPlane(uint8_t* buffer, int32_t size) override {
        return YUV_Arrays::GetUPlane(buffer, size);
    }
    bool GetVPlane(uint8_t* buffer, int32_t size) override {
        return YUV_Arrays::GetVPlane(buffer, size);
    }
    int32_t GetFrameBufferSize(int32_t width, int32_t height) override;
    int32_t MaxFrameSize(int32_t width, int32_t height) override;
    void GetFrameSize(int32_t& width, int32_t& height) override {
        YUV_Arrays::GetFrameSize(width, height);
    }
    void Reserved8(int32_t value) override;
    void SetRgb(const uint8_t* frameBuffer) override;
    void GetRgb(uint8_t* frameBuffer) override { YUV_Arrays::GetRgb(frameBuffer); }

    // Returns header plus consumed span bytes, or 0 when data is not a frame. Raises
    // MException 4 when the frame is shorter than its contents and MemoryException when a
    // key frame announces more than 4096 x 4096 samples or its planes cannot be allocated.
    int32_t DecodeFrame(const uint8_t* data, int32_t length) override;
    void Reserved12() override;
    void Reserved13() override;

    // Blocks of the last frame per plane (Y, U, V) and mode (copy, motion, intra, damaged).
    struct ModeCounts {
        int32_t blocks[3][4];
    };
    const ModeCounts& LastModeCounts() const { return counts_; }
    bool LastFrameWasKey() const { return lastKey_; }
    bool Colour() const { return colour_ != 0; }
    int32_t ChromaFormat() const { return format_; }
    // Whether a frame that writes a whole plane exchanges it with the reference instead of
    // copying it (the default); off only to check that both give the same pictures.
    void SetReferenceSwap(bool on) { swapReference_ = on; }

  private:
    void SetGeometry(int32_t width, int32_t height, int32_t chromaFormat);
    // False when the frame's block layer must stop (a bad mode or vector symbol). The
    // block loop works on a local copy of the range decoder, which the model updates cannot
    // alias, so its state stays in registers; decoder_ holds it between planes.
    bool DecodePlane(int kind);
    // False when the block was damaged and left as it was. Inlined into the block loop so
    // that the decoder copy never leaves it.
    [[gnu::always_inline]] inline bool DecodeIntraBlock(RangeDecoder& d, uint8_t* destination,
                                                        int32_t stride, DcPredictorLine& line);
    // Inlined into the block loops, which keep the range decoder in registers.
    [[gnu::always_inline]] inline int32_t Symbol(RangeDecoder& d, int slot);

    BlockGeometry geometry_;
    // Clears what an intra block wrote into the two arrays below.
    [[gnu::always_inline]] inline void ClearIntraContext();
    // Coefficients and coefficient context of an intra block: all zero between blocks, so
    // that each intra block starts from a clear context. A block clears what it wrote when
    // it ends; when the frame runs out of bytes inside a block, the frame clears them.
    alignas(32) int32_t coefficients_[64] = {};
    CoefficientContext context_{};
    ModeCounts counts_{};
    bool lastKey_ = false;
    bool swapReference_ = true;
    RangeDecoder decoder_;
};

}  // namespace vorma::codec
