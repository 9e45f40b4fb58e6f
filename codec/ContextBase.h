// Coding contexts shared by encoder and decoder: the 15 adaptive model slots, the DC
// predictor lines, the coefficient context, the luma motion vector field and block tables.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/AdaptiveModel.h"

namespace vorma::codec {

// Model slots of the frame format.
enum Slot : int {
    SlotDc = 0,
    SlotRun1 = 1,    // run slots 1 ... 4
    SlotLevel5 = 5,  // level slots 5 ... 8
    SlotMode = 9,
    SlotQuant = 10,
    SlotLumaDx = 11,
    SlotLumaDy = 12,
    SlotChromaDx = 13,
    SlotChromaDy = 14,
    SlotCount = 15
};

// DC value of the block above and the block to the left, per block column of a plane.
class DcPredictorLine {
  public:
    void Create(int32_t blocksPerRow);
    void ResetLine();
    int32_t Above() const { return entries_[position_]; }
    int32_t Left() const { return left_; }
    int32_t Predict() const { return (Above() + left_) >> 1; }
    // Once per block in the block loops, so kept inline.
    void Advance(int32_t value) {
        entries_[position_] = value;
        position_ += 1;
        if (position_ < bpr_) {
            left_ = value;
        } else {
            position_ = 0;
            left_ = entries_[0];
        }
    }

  private:
    std::vector<int32_t> entries_;
    int32_t bpr_ = 0;
    int32_t position_ = 0;
    int32_t left_ = 128;
};

// Offsets of the top-left sample of every block of a plane, raster order.
class BlockOffsetTable {
  public:
    void Create(int32_t blocksPerRow, int32_t rows, int32_t stride);
    int32_t operator[](int32_t i) const { return offsets_[i]; }
    int32_t Count() const { return static_cast<int32_t>(offsets_.size()); }

  private:
    std::vector<int32_t> offsets_;
};

struct MotionVector {
    int32_t present;
    int32_t vx;
    int32_t vy;
};

// Luma motion vectors of the frame being coded, with absent entries left of column 0 and
// above row 0, and the predictor that clamps the predicted block into the plane.
class MotionVectorField {
  public:
    void Create(int32_t blocksPerRow, int32_t rows, int32_t stride);
    void Clear();
    void Set(int32_t block, int32_t vx, int32_t vy) {
        entries_[Index(block)] = MotionVector{1, vx, vy};
    }
    void Predict(int32_t block, int32_t offset, int32_t& px, int32_t& py) const;
    int32_t MaxOffset() const { return maxOffset_; }

  private:
    // One border column at the left and one border row at the top; looked up because
    // every coded luma block asks for it and a division per call shows in the block loops.
    int32_t Index(int32_t block) const { return index_[static_cast<size_t>(block)]; }

    std::vector<MotionVector> entries_;
    std::vector<int32_t> index_;
    int32_t bpr_ = 1;
    int32_t stride_ = 0;
    int32_t maxOffset_ = 0;
};

// Which three entries of X weigh into the context of a scan position, and their weights.
struct ContextRow {
    int8_t ja, jb, jc;
    int32_t w0, w1, w2, w3;
};
extern const ContextRow kContextRows[64];

// C of one row over the entries of X wherever they are kept; inline because every coded
// level and every rate estimate asks for it.
inline int32_t ContextOf(const ContextRow& r, const int32_t* x) {
    // 64-bit so that the DC differences of a damaged stream cannot overflow; valid streams
    // stay far inside 32 bits.
    const int64_t c =
        r.w0 + std::llabs(x[r.ja]) * r.w1 + std::llabs(x[r.jb]) * r.w2 + std::llabs(x[r.jc]) * r.w3;
    return c > INT32_MAX ? INT32_MAX : (c < INT32_MIN ? INT32_MIN : static_cast<int32_t>(c));
}

// X of the coefficient context: DC differences and the levels in scan order.
struct CoefficientContext {
    int32_t x[65];
    // C for scan position pos (1 ... 63).
    int32_t Context(int pos) const { return ContextOf(kContextRows[pos], x); }
};

// Floors of a model's symbol costs, read off its order of decreasing frequency (a higher
// frequency never costs more): every symbol costs at least `lowest`, every symbol other than
// `first` at least `others`. The encoder proves with them that a search cannot pay.
struct CostFloor {
    uint32_t lowest, others;
    int32_t first;
};
CostFloor CostFloorOf(const Model& model);

// Level slot 8 up to C = 8519, 7 up to 21299, 6 up to 53248, else 5; run slot 4 up to 7372,
// then 3, 2, 1 likewise. Counted rather than branched: the decoder cannot predict C.
inline int LevelSlot(int32_t c) {
    return 5 + (c <= 53248) + (c <= 21299) + (c <= 8519);
}
inline int NextRunSlot(int32_t c) {
    return 1 + (c <= 53248) + (c <= 21299) + (c <= 7372);
}

class ContextBase {
  public:
    ContextBase();
    virtual ~ContextBase() = default;

    // Resets every slot and seeds the signed-value models (key frames).
    void ResetModels();
    // Sizes the DC predictor lines for a geometry.
    void CreateLines(int32_t lumaBlocksPerRow, int32_t chromaBlocksPerRow);

  protected:
    AdaptiveModel models_[SlotCount];
    DcPredictorLine lumaLine_;
    DcPredictorLine chromaLine_;
};

}  // namespace vorma::codec
