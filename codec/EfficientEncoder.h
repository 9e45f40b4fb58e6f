// A second encoder of the same frame format that spends more search on fewer bits. Every
// block's mode is chosen by its whole rate-distortion cost with the rates the adaptive models
// give at that moment; motion is searched from the vectors of neighbouring blocks and of the
// previous frame over a wider range; intra levels are chosen by what they cost rather than
// rounded. Its streams decode in every decoder of the format. The frame loop, planes, models
// and kernels are ContextEncoder's; only the choices are its own. Deterministic: the same
// pictures and settings give the same bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/ContextEncoder.h"

namespace vorma::codec {

class EfficientEncoder : public ContextEncoder {
  public:
    // Raises MemoryException when the planes or tables cannot be allocated.
    EfficientEncoder(int32_t width, int32_t height, int32_t chromaFormat, bool colour);

  protected:
    void CodePlanes(bool key) override;

  private:
    struct Vector {
        int32_t x = 0, y = 0;
        bool valid = false;
    };
    // One intra candidate: the chosen levels in scan order (index p = 1 ... 63) and the last
    // scan position that codes one (0: none).
    struct IntraLevels {
        int32_t level[64];
        int32_t last;
    };

    void CopySource();
    void BeginPlane(int kind);
    void CodeKeyPlane();
    void CodeInterPlane();
    // The reference block at a plane offset when all of it lies in the reference buffer.
    bool Inside(int64_t referenceOffset) const {
        return referenceOffset >= refLow_ && referenceOffset <= refHigh_;
    }
    uint32_t Distortion(int64_t referenceOffset) const;
    uint32_t Bits(int slot, int32_t symbol) const { return models_[slot].SymbolCost(symbol); }
    uint32_t MotionBits(int32_t dx, int32_t dy);
    // The vector models have changed (a motion block was coded, or a plane begins).
    void NewVectorGeneration();
    // Least rate of the two vector symbols of the plane being coded.
    uint32_t NearVectorBits();
    // Least rate of the two luma vector symbols of a delta of 4 or more in some direction.
    uint32_t FarVectorBits();
    // Motion search of the block being coded around the vectors in candidates (absolute);
    // the best vector and its J, UINT64_MAX when no vector can cost less than the copy.
    // px, py: the predictor deltas are coded against.
    uint64_t SearchMotion(const Vector* candidates, int count, int32_t px, int32_t py,
                          uint64_t copyCost, uint32_t copyDistortion, int32_t& bestX,
                          int32_t& bestY);
    // Best intra candidate of the block; false (J untouched) when none can come below bound.
    bool SearchIntra(uint64_t bound, uint64_t& j, int& q);
    // The rounded levels of one quantiser (natural order), where they are nonzero (scan
    // order), and for pruning: the J to beat (UINT64_MAX: none), the least price of a kept
    // level's symbols and what the levels take off beyond it (QuantizeBlockGain).
    struct Rounded {
        const int32_t* levels;
        uint64_t mask;
        uint64_t limit;
        uint32_t price, gain;
    };
    // J of candidate q, or UINT64_MAX when it cannot come below the limit.
    uint64_t IntraCandidate(int q, const Rounded& in, IntraLevels& out);
    void Transform();

    void Emit(int slot, int32_t symbol);
    void CodeCopy();
    void CodeMotion(int32_t vx, int32_t vy, int32_t dx, int32_t dy);
    void CodeIntra(int q);

    // Where each plane's picture is read in this frame: the current plane, or for a plane
    // whose width is no whole number of blocks a copy of it, as the blocks at its right edge
    // are written linearly into the next rows of the current plane, so that plane stops
    // holding the picture as the frame goes on.
    std::vector<uint8_t> source_[3];
    const uint8_t* sourceRows_[3] = {nullptr, nullptr, nullptr};
    // Luma vectors of this frame and of the previous one, per block (copy: (0, 0)); chroma
    // vectors of this frame per chroma block.
    std::vector<Vector> vectors_, previous_, chromaVectors_;
    IntraLevels candidates_[4];
    // Positions of the motion search measured for the block being coded, by delta from the
    // predictor: the entry holds the block's stamp once measured.
    uint32_t visited_[64 * 64] = {};
    uint32_t stamp_ = 0;
    // How well the blocks of the previous frame matched their references, luma and chroma:
    // a block that matches as well as half of them did stops its search early, and the wide
    // rings pay only for blocks that match worse than the picture's noise lets every block.
    static constexpr int kFloorBins = 64, kFloorBinWidth = 32;
    struct MatchFloor {
        uint32_t counts[kFloorBins] = {};
        uint32_t median = 0;
    } floors_[2];
    uint32_t lastDistortion_ = 0;  // of the motion search's best
    // Ring offsets at the luma stride, radius by radius.
    static constexpr int kRings = 3;
    ptrdiff_t rings_[kRings][8] = {};
    ptrdiff_t square_[2][8] = {};  // the eight neighbours at the luma and the chroma stride
    struct VectorBits {
        uint32_t bits, generation;
    };
    VectorBits vectorBits_[2][64] = {};
    uint32_t vectorGeneration_ = 1;
    uint32_t farBits_ = 0, farGeneration_ = 0, nearBits_ = 0, nearGeneration_ = 0;
    uint32_t modeBits_ = 0;  // of a motion block, for the block being searched
    int lastQuantiser_ = 3;  // of the last intra block coded
    bool levelFloorsValid_ = false;
    uint32_t levelFloor_ = 0;    // cheapest run symbol plus cheapest nonzero level symbol
    alignas(32) int32_t f_[64];  // coefficients of the current block
    int32_t l0_ = 0, dcSymbol_ = 0;
    uint32_t dcError_ = 0, acEnergy_ = 0;

    // Working values of the plane being coded.
    int kind_ = PlaneY;
    bool keyFrame_ = false;
    const uint8_t* src_ = nullptr;
    uint8_t* cur_ = nullptr;
    const uint8_t* ref_ = nullptr;
    int32_t stride_ = 0, blocksPerRow_ = 0, rows_ = 0;
    const BlockOffsetTable* offsets_ = nullptr;
    DcPredictorLine* line_ = nullptr;
    uint64_t multiplier_ = 0;
    int64_t refLow_ = 0, refHigh_ = -1;
    const BlockDsp* dsp_ = nullptr;
    int32_t block_ = 0, offset_ = 0;
};

}  // namespace vorma::codec
