// The encoder's frame loop: the frame header, key and inter frames plane by plane, and the
// block cost histories whose thresholds let each block stop searching early.
#include <algorithm>
#include <cstring>

#include "codec/CodecExceptions.h"
#include "codec/ContextEncoder.h"
#include "codec/EncoderMotionSearch.h"
#include "codec/FrameHeader.h"
#include "codec/dsp/BlockDsp.h"

namespace vorma::codec {

using namespace motion_search;

void BlockCostHistory::Create(int32_t blocksPerRow, int32_t rows) {
    bpr_ = blocksPerRow;
    // The extra row keeps the index bpr_ + block that Threshold reads in range for the last row of
    // blocks.
    costs_.assign(static_cast<size_t>(blocksPerRow) * (rows + 1), 0);
}

void BlockCostHistory::Zero() {
    std::fill(costs_.begin(), costs_.end(), 0u);
}

int64_t BlockCostHistory::Threshold(int32_t block) const {
    const uint32_t average = (costs_[block] + costs_[bpr_ + block]) >> 1;
    const double t = static_cast<double>(factor) * static_cast<double>(average);
    return t > 0 ? static_cast<int64_t>(t) : 0;
}

int32_t ContextEncoder::EncodeFrame(uint8_t* buffer, int32_t capacity) {
    RestoreCurrent();
    try {
        colour_ = colourSetting_ ? 1 : 0;
        const bool key = frameCounter_ == 0 || forceKey_;
        // With an interval of 3 the counter runs 0, 1, 2, 0, so every third frame is a key frame.
        // A forced key frame does not restart that count.
        frameCounter_ = frameCounter_ + 1 == interval_ ? 0 : frameCounter_ + 1;
        forceKey_ = false;
        FrameHeader header;
        header.key = key;
        header.colour = colour_ != 0;
        header.width = width_;
        header.height = height_;
        header.chromaFormat = format_;
        uint8_t bytes[FrameHeader::kMaxLength];
        const int32_t h = header.Write(bytes);
        if (buffer == nullptr || capacity < h) throw MException(MException::Overflow);
        std::memcpy(buffer, bytes, static_cast<size_t>(h));
        encoder_.StartEncoding(buffer + h, capacity - h, 0);
        if (key) {
            PadPlanes();
            ResetModels();
            // The reset makes every cached symbol cost stale; RefreshIntraBits rereads only the
            // models marked here.
            changedModels_ = kAllModels;
        }
        CodePlanes(key);
        // A grey key frame leaves grey chroma behind it.
        if (key && !colour_) ClearReferenceChroma();
        // Finish before the reference changes: a frame that does not fit leaves it as it was.
        encoder_.FinishEncoding();
        SwapReference();
        return h + encoder_.Length();
    } catch (const MException&) {
        // The models have counted symbols no decoder will see.
        forceKey_ = true;
        throw;
    }
}

void ContextEncoder::CodePlanes(bool key) {
    EncodePlane(PlaneY, key);
    if (colour_) {
        EncodePlane(PlaneU, key);
        EncodePlane(PlaneV, key);
    }
}

void ContextEncoder::BeginPlane(int kind) {
    kind_ = kind;
    const bool luma = kind == PlaneY;
    cur_ = luma ? curY_ : (kind == PlaneU ? curU_ : curV_);
    stride_ = luma ? width_ : chromaWidth_;
    offsets_ = luma ? &geometry_.lumaOffsets : &geometry_.chromaOffsets;
    line_ = luma ? &lumaLine_ : &chromaLine_;
    multiplier_ = static_cast<uint32_t>(luma ? lambda_ : lambdaC_);
    ref_ = luma ? refY_ : (kind == PlaneU ? refU_ : refV_);
    const int64_t guard = luma ? refYGuard_ : refCGuard_;
    refLow_ = -guard;
    // The last offset at which a whole 8x8 block fits, its final sample lying 7 rows and 7 samples
    // further on. With size 1024, guard 128 and stride 16 this is 776, and that block ends at 895,
    // just before the guard.
    refHigh_ = (luma ? refYSize_ : refCSize_) - guard - 7 * int64_t{stride_} - 8;
    dsp_ = &Dsp();
    distortion_ = luma ? dsp_->BlockSSD8x8 : dsp_->QuadrantMaxSSD8x8;
    distortions_ = luma ? dsp_->BlockSSD8x8x8 : dsp_->QuadrantMaxSSD8x8x8;
    // True while no motion cost can wrap 32 bits, which holds for multipliers up to 175216.
    // Otherwise WideLoses gives up its proof unless the cost is already 0.
    motionExact_ =
        uint64_t{multiplier_} * kMaxMotionRate + 256 * uint64_t{kMaxBlockSSD} < (uint64_t{1} << 32);
    line_->ResetLine();
    if (luma) geometry_.field.Clear();
    // The first block has no predecessor to tell whether the wide stages pay.
    wideAhead_ = true;
}

void ContextEncoder::EncodePlane(int kind, bool key) {
    BeginPlane(kind);
    BlockCostHistory& history = histories_[kind];
    const int32_t blocks = offsets_->Count();
    for (int32_t i = 0; i < blocks; ++i) {
        block_ = i;
        offset_ = (*offsets_)[i];
        // Read before SetCost records this block's own cost.
        const int64_t t = history.Threshold(i);
        const uint32_t cost = key              ? EncodeIntraBlock(i, t)
                              : kind == PlaneY ? EncodeLumaInterBlock(i, t)
                                               : EncodeChromaInterBlock(i, t);
        history.SetCost(i, cost);
    }
}

}  // namespace vorma::codec
