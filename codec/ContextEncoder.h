// Encoder of compressed video frames: a rate-distortion coder that codes every 8x8 block as
// copy, motion or intra and reconstructs it in place exactly as a decoder will. The object,
// its settings and planes are in ContextEncoder.cpp; the frame loop, the intra search, the
// motion search and the mode decision of inter blocks each in the Encoder*.cpp file named so.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/BlockGeometry.h"
#include "codec/ContextBase.h"
#include "codec/IVideoCodec.h"
#include "codec/RangeCoder.h"
#include "codec/YUV_Arrays.h"
#include "codec/dsp/BlockDsp.h"

namespace vorma::codec {

// Costs of the blocks of one plane in the previous frame (and above, in this frame), from
// which each block's early-acceptance threshold is taken.
class BlockCostHistory {
  public:
    void Create(int32_t blocksPerRow, int32_t rows);
    void Zero();
    // trunc(factor x ((cost above + previous cost) >> 1)); 0 for factors at or below 0.
    int64_t Threshold(int32_t block) const;
    void SetCost(int32_t block, uint32_t cost) { costs_[bpr_ + block] = cost; }
    uint32_t Cost(int32_t block) const { return costs_[bpr_ + block]; }
    float factor = 1.0f;

  private:
    int32_t bpr_ = 0;
    // One extra leading row that always reads 0.
    std::vector<uint32_t> costs_;
};

class ContextEncoder : public IVideoEncoder, public YUV_Arrays, public ContextBase {
  public:
    // Raises MemoryException when the planes or tables cannot be allocated.
    ContextEncoder(int32_t width, int32_t height, int32_t chromaFormat, bool colour);
    ~ContextEncoder() override = default;

    bool GetYPlane(uint8_t* buffer, int32_t size) override {
        RestoreCurrent();
        return YUV_Arrays::GetYPlane(buffer, size);
    }
    bool GetUPlane(uint8_t* buffer, int32_t size) override {
        RestoreCurrent();
        return YUV_Arrays::GetUPlane(buffer, size);
    }
    bool GetVPlane(uint8_t* buffer, int32_t size) override {
        RestoreCurrent();
        return YUV_Arrays::GetVPlane(buffer, size);
    }
    int32_t GetFrameBufferSize(int32_t width, int32_t height) override;
    int32_t MaxFrameSize(int32_t width, int32_t height) override;
    void GetFrameSize(int32_t& width, int32_t& height) override {
        YUV_Arrays::GetFrameSize(width, height);
    }
    void Reserved8(int32_t value) override;
    void SetRgb(const uint8_t* frameBuffer) override;
    void GetRgb(uint8_t* frameBuffer) override;

    // n <= 0: only the next frame is a key frame. Always makes the next frame a key frame.
    void SetKeyFrameInterval(int32_t interval) override;
    void Reserved12() override;
    bool SupportsFormat(int32_t format) override;
    bool SupportsSize(int32_t width, int32_t height) override;
    bool SetPlaneY(const uint8_t* data, int32_t size) override;
    bool SetPlaneU(const uint8_t* data, int32_t size) override;
    bool SetPlaneV(const uint8_t* data, int32_t size) override;
    void Reserved18(int32_t value) override;
    void Reserved19() override;
    void Reserved20() override;
    bool SetColour(bool colour) override;
    void SetThresholdFactor(float factor) override;
    void Reserved23() override;
    void Reserved24() override;
    void Reserved25() override;
    void SetLambda(int32_t lambda) override;
    void Reserved27() override;
    // Codes the current planes as one frame into buffer and reconstructs them in place.
    // Raises MException 4 when the frame does not fit; the next frame is then a key frame.
    int32_t EncodeFrame(uint8_t* buffer, int32_t capacity) override;
    void Reserved29() override;

    int32_t Lambda() const { return lambda_; }
    int32_t ChromaLambda() const { return lambdaC_; }
    float ThresholdFactor() const { return histories_[0].factor; }

    // Above the coefficient energy of any 8x8 block of samples, DC included: the transform
    // is orthonormal up to the rounding of its kernel (spectral norm below 1.0027) and of
    // each coefficient (less than 1), so the energy stays below (1.0027 x 2040 + 8)^2.
    static constexpr uint32_t kIntraDistortionBound = 4300000;

  protected:
    // The frame loop around the planes (header, range coder, the models' reset at key frames,
    // the reference update) is the format's and the same for every encoder of it; which mode
    // each block gets is the encoder's own. Codes every plane of the frame with Coder(); at key
    // frames the models are reset and the planes padded before.
    virtual void CodePlanes(bool key);
    RangeEncoder& Coder() { return encoder_; }
    BlockGeometry& Geometry() { return geometry_; }

  private:
    struct Candidate {
        // Natural order, then X[0] and X[1] of the coefficient context.
        alignas(32) int32_t levels[66];
        uint64_t nonzero;  // scan positions of the nonzero levels
        int32_t kept;      // how many of them the truncation keeps
        int32_t l0, dcSymbol;
    };

    // A coded frame's reconstruction becomes the reference by exchanging the current and
    // reference buffers instead of copying the planes: both are laid out alike and hold the
    // same bytes outside the picture, except the padding rows, which are moved across. The
    // picture area of the current planes is then stale until the next picture overwrites
    // it; the picture conversion reads the reconstruction from the reference, and whatever
    // else reads the planes or codes them without a new picture first copies it back, so
    // every caller sees the planes a copy would have left.
    void MatchPlaneBuffers();
    void SwapReference();
    void RestoreCurrent();
    bool staleLuma_ = false;
    bool staleChroma_ = false;

    // Frame loop (EncoderFrameLoop.cpp).
    void BeginPlane(int kind);
    // Codes every block of a plane, all intra in a key frame.
    void EncodePlane(int kind, bool key);

    // Mode decision of inter blocks (EncoderModeDecision.cpp).
    uint32_t EncodeLumaInterBlock(int32_t block, int64_t threshold);
    uint32_t EncodeChromaInterBlock(int32_t block, int64_t threshold);
    // The best motion candidate of a block: delta (dx, dy) from the predicted position,
    // the predictor (px, py) and its cost.
    struct MotionCandidate {
        int64_t predicted;
        int32_t dx, dy, px, py;
        uint32_t j;
    };
    // The last step of every inter block that no candidate settled early: the intra
    // candidates against the copy cost js and the motion candidate, then the choice among
    // the three, equal costs preferring copy, then motion.
    uint32_t ChooseInterMode(int64_t threshold, uint32_t js, const MotionCandidate& motion);
    void CodeCopy();
    void CodeMotion(int64_t predicted, int32_t dx, int32_t dy, int32_t px, int32_t py);

    // Intra search (EncoderIntraSearch.cpp).
    uint32_t EncodeIntraBlock(int32_t block, int64_t threshold);
    // Intra search over the four quantisers with early stop; true when it already coded.
    // bound: J of the best other mode (at or above the threshold); when no candidate comes
    // below it, best is some value at or above it and no candidate may be coded.
    bool SearchIntra(int64_t threshold, uint64_t bound, uint32_t& best, int& bestQ);
    void TransformCurrent();
    // True when every intra candidate provably fails its first rate check against bound,
    // judged from the block's DC alone.
    bool IntraRateLoses(uint64_t bound) const;
    // The models of the quantiser, run and level symbols change only when an intra block is
    // coded: what the candidates read of them is kept until then, model by model.
    void RefreshIntraBits();
    // J of candidate q, exact when below limit; kLosing when it cannot come below it.
    uint64_t IntraCandidate(int q, uint64_t limit);
    static constexpr uint64_t kLosing = uint64_t{1} << 40;
    static constexpr uint64_t kNone = UINT64_MAX;
    void CodeIntra(int q);
    // The coefficient context rows laid out over a candidate's levels.
    static const ContextRow* CandidateContextRows();

    // Motion search (EncoderMotionSearch.h and .cpp).
    void BuildPatterns();
    uint32_t Distortion(int64_t referenceOffset) const;
    // Reference offsets of one search pattern at its plane's stride, and their extremes.
    struct Pattern {
        ptrdiff_t offsets[8];
        ptrdiff_t low, high;
    };
    // Measures the pattern around base: the index of its first smallest distortion when
    // that is below best, which it then becomes; 8 when none is.
    int SearchPattern(const Pattern& pattern, int64_t base, uint32_t& best) const;
    uint32_t MotionBits(int32_t dx, int32_t dy) const;
    // True when no candidate of the luma stages C and D can come below j, the J of a motion
    // candidate whose distortion is at least the one given; zeroBits: MotionBits(0, 0).
    bool WideLoses(uint32_t j, uint32_t distortion, uint32_t zeroBits) const;

    // A symbol's estimated cost in the model's current state, and coding it.
    uint32_t Bits(int slot, int32_t symbol) const { return models_[slot].SymbolCost(symbol); }
    void Emit(int slot, int32_t symbol) {
        encoder_.EncodeSymbol(symbol, models_[slot]);
        models_[slot].Update(symbol);
    }

    RangeEncoder encoder_;
    int32_t interval_ = 50;
    int32_t frameCounter_ = 0;  // kept modulo the interval
    bool forceKey_ = false;
    bool colourSetting_ = true;
    int32_t lambda_ = 40;
    int32_t lambdaC_ = 12;
    BlockGeometry geometry_;
    BlockCostHistory histories_[3];
    Candidate candidates_[4];
    Pattern patterns_[8];                      // luma A, B, C, D; chroma E in four parts of eight
    const ContextRow* contextRows_ = nullptr;  // the coefficient context over candidate levels
    alignas(32) int32_t f_[64];                // coefficients of the current block
    struct IntraShared {
        int32_t l0, dcSymbol;
        int32_t leftDifference, aboveDifference;  // X[0] and X[1]
        uint32_t rate, end, dcError, distortion;
    } intra_{};
    struct IntraBits {
        uint32_t quant[4];     // the quantiser symbols
        uint32_t quantLowest;  // the cheapest of them
        uint32_t end[5];       // the end symbol on run slots 1 ... 4
        uint32_t run;          // floor of a run symbol
        uint32_t level;        // floor of a run symbol and a nonzero level symbol together
        uint32_t runFloor[4], levelFloor[4];  // the floors of each run and level model
    } intraBits_{};
    // Bit s set: the quantiser, run or level model s has counted a symbol since the intra
    // bits were read (coded intra blocks and key frames mark them).
    static constexpr uint32_t kAllModels = (1u << SlotCount) - 1;
    uint32_t changedModels_ = kAllModels;

    // Working values of the plane being coded.
    int kind_ = PlaneY;
    uint8_t* cur_ = nullptr;
    int32_t stride_ = 0;
    const BlockOffsetTable* offsets_ = nullptr;
    DcPredictorLine* line_ = nullptr;
    uint32_t multiplier_ = 0;
    const uint8_t* ref_ = nullptr;  // row 0 of its reference plane
    // Reference offsets whose whole block lies inside the allocated reference buffer.
    int64_t refLow_ = 0, refHigh_ = -1;
    BlockDistortionFn distortion_ = nullptr;     // SSD for luma, quadrant maximum for chroma
    BlockDistortionx8Fn distortions_ = nullptr;  // the same at eight positions
    const BlockDsp* dsp_ = nullptr;              // kernel table, looked up once per plane
    int32_t block_ = 0;                          // block being coded
    int32_t offset_ = 0;                         // its offset
    bool wideAhead_ = true;                      // the previous luma block needed stages C and D
    bool motionExact_ = false;                   // no motion J of this plane wraps
};

}  // namespace vorma::codec
