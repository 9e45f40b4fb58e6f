#include "codec/ContextEncoder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codec/CodecExceptions.h"
#include "codec/CodecSizes.h"
#include "codec/dsp/BlockDsp.h"
#include "codec/dsp/CodecTables.h"

namespace vorma::codec {

namespace {

constexpr uint8_t kFrameMarker = 11;

// A symbol costs at most 6144: 3328 for a frequency of 1 in a total of 8192 plus 2816 for
// the uniform choice among 2048 raw values after an escape. A motion candidate codes three.
constexpr uint64_t kMaxSymbolBits = 6144;
constexpr uint64_t kMaxMotionRate = 3 * kMaxSymbolBits;
constexpr uint32_t kMaxBlockSSD = 64 * 255 * 255;

struct Offset {
    int8_t x, y;
};

// Luma: A around the predicted position, B around the best of A, C a wide ring (its first
// entry is the unconditional start), D around the best of C. Chroma: E around the block.
// The predicted position itself is A's start value: it can never win and is not measured
// again. The last entry of A, B, D and E, (0, 0), is where the search stays when none of
// the others improves on the start.
constexpr Offset kPatternA[] = {{-2, -2}, {0, -2}, {2, -2}, {-2, 0}, {2, 0},
                                {-2, 2},  {0, 2},  {2, 2},  {0, 0}};
constexpr Offset kPatternB[] = {{1, 0},   {1, 1},  {0, 1},  {-1, 1}, {-1, 0},
                                {-1, -1}, {0, -1}, {1, -1}, {0, 0}};
constexpr Offset kPatternC[] = {{8, 0},  {6, 6},   {0, 8},  {-6, 6},
                                {-8, 0}, {-6, -6}, {0, -8}, {6, -6}};
constexpr Offset kPatternD[] = {{3, 0},   {2, 2},  {0, 3},  {-2, 2}, {-3, 0},
                                {-2, -2}, {0, -3}, {2, -2}, {0, 0}};
constexpr Offset kPatternE[] = {{1, 0},  {-1, 0},  {0, -1}, {0, 1},  {1, 1},   {-1, 1}, {-1, -1},
                                {1, -1}, {-2, 0},  {2, 0},  {0, 2},  {0, -2},  {2, -1}, {-2, -1},
                                {-2, 1}, {2, 1},   {1, 2},  {-1, 2}, {-1, -2}, {1, -2}, {-3, 0},
                                {-3, 1}, {-3, -1}, {3, 0},  {3, 1},  {3, -1},  {-2, 2}, {-2, -2},
                                {2, 2},  {2, -2},  {4, 0},  {-4, 0}, {0, 0}};

// The context rows over a candidate's levels, which stay in natural order with X[0] and
// X[1] after them: every entry of X read where that layout keeps it.
struct NaturalContextRows {
    ContextRow rows[64];
    NaturalContextRows() {
        const auto at = [](int8_t j) {
            return static_cast<int8_t>(j < 2 ? 64 + j : Zigzag[j - 1]);
        };
        for (int p = 0; p < 64; ++p) {
            rows[p] = kContextRows[p];
            rows[p].ja = at(rows[p].ja);
            rows[p].jb = at(rows[p].jb);
            rows[p].jc = at(rows[p].jc);
        }
    }
};

const ContextRow* CandidateContextRows() {
    static const NaturalContextRows table;
    return table.rows;
}

// The coefficient context over a candidate: its levels stay within +-2054 (the largest
// coefficient) and X[0], X[1] within +-255, so the weighted sum stays far inside 32 bits
// and needs neither ContextOf's widening nor its clamps.
inline int32_t CandidateContext(const ContextRow& r, const int32_t* x) {
    return r.w0 + std::abs(x[r.ja]) * r.w1 + std::abs(x[r.jb]) * r.w2 + std::abs(x[r.jc]) * r.w3;
}

// Coefficient errors stay far below 65536, so their squares fit in 32 bits; a multiply is
// cheaper than a table lookup and lets the energy sum vectorise.
inline uint32_t Square(int32_t d) {
    const uint32_t u = static_cast<uint32_t>(d);
    return u * u;
}

}  // namespace

void BlockCostHistory::Create(int32_t blocksPerRow, int32_t rows) {
    bpr_ = blocksPerRow;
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

ContextEncoder::ContextEncoder(int32_t width, int32_t height, int32_t chromaFormat, bool colour) {
    if (!AllocatePlanes(width, height, chromaFormat)) throw MemoryException();
    try {
        MatchPlaneBuffers();
        geometry_.Create(width_, height_, chromaWidth_, chromaHeight_);
        CreateLines(geometry_.lumaBlocksPerRow, geometry_.chromaBlocksPerRow);
        histories_[0].Create(geometry_.lumaBlocksPerRow, geometry_.lumaRows);
        histories_[1].Create(geometry_.chromaBlocksPerRow, geometry_.chromaRows);
        histories_[2].Create(geometry_.chromaBlocksPerRow, geometry_.chromaRows);
    } catch (const std::bad_alloc&) {
        throw MemoryException();
    }
    // Luma A, B, C, D, then chroma E in four parts.
    const Offset* const shapes[] = {kPatternA, kPatternB,     kPatternC,      kPatternD,
                                    kPatternE, kPatternE + 8, kPatternE + 16, kPatternE + 24};
    for (int n = 0; n < 8; ++n) {
        Pattern& p = patterns_[n];
        const ptrdiff_t stride = n < 4 ? width_ : chromaWidth_;
        for (int k = 0; k < 8; ++k) p.offsets[k] = shapes[n][k].y * stride + shapes[n][k].x;
        p.low = *std::min_element(p.offsets, p.offsets + 8);
        p.high = *std::max_element(p.offsets, p.offsets + 8);
    }
    contextRows_ = CandidateContextRows();
    colourSetting_ = colour;
    SetLambda(40);
    SetThresholdFactor(1.0f);
    SetKeyFrameInterval(50);
}

int32_t ContextEncoder::GetFrameBufferSize(int32_t width, int32_t height) {
    return FrameBufferSize(width, height);
}

int32_t ContextEncoder::MaxFrameSize(int32_t width, int32_t height) {
    return MaxCompressedFrameSize(width, height);
}

void ContextEncoder::Reserved8(int32_t) {
    throw UnsupportedFunction();
}
void ContextEncoder::Reserved12() {
    throw UnsupportedFunction();
}
void ContextEncoder::Reserved18(int32_t) {
    throw UnsupportedFunction();
}
void ContextEncoder::Reserved19() {
    throw UnsupportedFunction();
}
void ContextEncoder::Reserved20() {
    throw UnsupportedFunction();
}
void ContextEncoder::Reserved23() {
    throw UnsupportedFunction();
}
void ContextEncoder::Reserved24() {
    throw UnsupportedFunction();
}
void ContextEncoder::Reserved25() {
    throw UnsupportedFunction();
}
void ContextEncoder::Reserved27() {
    throw UnsupportedFunction();
}
void ContextEncoder::Reserved29() {
    throw UnsupportedFunction();
}

void ContextEncoder::SetKeyFrameInterval(int32_t interval) {
    interval_ = interval > 0 ? interval : INT32_MAX;
    frameCounter_ = 0;
    for (auto& h : histories_) h.Zero();
}

bool ContextEncoder::SupportsFormat(int32_t format) {
    return format == 3 || format == 5;
}

bool ContextEncoder::SupportsSize(int32_t width, int32_t height) {
    return width % (2 * HorizontalDivisor(format_)) == 0 &&
           height % VerticalDivisor(format_) == 0 && width <= 65535 && height <= 65535;
}

namespace {

bool CopyIntoPlane(uint8_t* plane, int32_t count, const uint8_t* data, int32_t size) {
    if (data == nullptr || size != count) return false;
    if (size > 0) std::memcpy(plane, data, static_cast<size_t>(size));
    return true;
}

}  // namespace

bool ContextEncoder::SetPlaneY(const uint8_t* data, int32_t size) {
    RestoreCurrent();
    return CopyIntoPlane(curY_, lumaCount_, data, size);
}

bool ContextEncoder::SetPlaneU(const uint8_t* data, int32_t size) {
    RestoreCurrent();
    return CopyIntoPlane(curU_, chromaCount_, data, size);
}

bool ContextEncoder::SetPlaneV(const uint8_t* data, int32_t size) {
    RestoreCurrent();
    return CopyIntoPlane(curV_, chromaCount_, data, size);
}

void ContextEncoder::SetRgb(const uint8_t* frameBuffer) {
    // A grey picture writes the whole luma picture; a colour one every plane's.
    if (lumaCount_ > 0 && !colour_) staleLuma_ = false;
    if (lumaCount_ > 0 && colour_ && (format_ == 3 || format_ == 5))
        staleLuma_ = staleChroma_ = false;
    RestoreCurrent();
    YUV_Arrays::SetRgb(frameBuffer);
}

void ContextEncoder::GetRgb(uint8_t* frameBuffer) {
    // The picture is read where the reconstruction is: a stale plane's picture is in the
    // reference, and reading it there spares copying it back for each shown picture.
    uint8_t* const current[3] = {curY_, curU_, curV_};
    if (staleLuma_) curY_ = refY_;
    if (staleChroma_) curU_ = refU_, curV_ = refV_;
    YUV_Arrays::GetRgb(frameBuffer);
    curY_ = current[0], curU_ = current[1], curV_ = current[2];
}

void ContextEncoder::MatchPlaneBuffers() {
    // The current buffers get the reference buffers' size, guard and fill.
    const int64_t sizes[3] = {refYSize_, refCSize_, refCSize_};
    uint8_t** const rows[3] = {&curY_, &curU_, &curV_};
    for (int i = 0; i < 3; ++i) {
        if (sizes[i] == 0) continue;
        auto buffer = std::make_unique<uint8_t[]>(static_cast<size_t>(sizes[i]));
        std::memcpy(buffer.get(), buffers_[3 + i].get(), static_cast<size_t>(sizes[i]));
        *rows[i] = buffer.get() + (i == 0 ? refYGuard_ : refCGuard_);
        buffers_[i] = std::move(buffer);
    }
}

void ContextEncoder::SwapReference() {
    // The reference holds its fill outside the picture area. Below the picture the
    // current planes hold their padding rows and, where a row is no whole number of blocks,
    // the overhang of the last block into the row after them: that stretch changes sides
    // before the buffers do.
    auto swap = [](uint8_t*& cur, uint8_t*& ref, std::unique_ptr<uint8_t[]>& curBuffer,
                   std::unique_ptr<uint8_t[]>& refBuffer, int32_t count, int32_t padRows,
                   int32_t stride, uint8_t fill) {
        const size_t below = static_cast<size_t>(padRows + 1) * static_cast<size_t>(stride);
        std::memcpy(ref + count, cur + count, below);
        std::memset(cur + count, fill, below);
        std::swap(cur, ref);
        curBuffer.swap(refBuffer);
    };
    if (lumaCount_ > 0) {
        swap(curY_, refY_, buffers_[0], buffers_[3], lumaCount_, lumaPadRows_, width_, 0);
        staleLuma_ = true;
    }
    if (colour_ && chromaCount_ > 0) {
        const int32_t rows = chromaPadRows_, stride = chromaWidth_;
        swap(curU_, refU_, buffers_[1], buffers_[4], chromaCount_, rows, stride, 128);
        swap(curV_, refV_, buffers_[2], buffers_[5], chromaCount_, rows, stride, 128);
        staleChroma_ = true;
    }
}

void ContextEncoder::RestoreCurrent() {
    if (staleLuma_) std::memcpy(curY_, refY_, static_cast<size_t>(lumaCount_));
    if (staleChroma_) {
        std::memcpy(curU_, refU_, static_cast<size_t>(chromaCount_));
        std::memcpy(curV_, refV_, static_cast<size_t>(chromaCount_));
    }
    staleLuma_ = staleChroma_ = false;
}

bool ContextEncoder::SetColour(bool colour) {
    colourSetting_ = colour;
    return colour;
}

void ContextEncoder::SetThresholdFactor(float factor) {
    for (auto& h : histories_) h.factor = factor;
}

void ContextEncoder::SetLambda(int32_t lambda) {
    lambda_ = lambda;
    lambdaC_ = static_cast<int32_t>(0.3 * static_cast<double>(lambda));
}

int32_t ContextEncoder::EncodeFrame(uint8_t* buffer, int32_t capacity) {
    RestoreCurrent();
    try {
        colour_ = colourSetting_ ? 1 : 0;
        const bool key = frameCounter_ == 0 || forceKey_;
        frameCounter_ = frameCounter_ + 1 == interval_ ? 0 : frameCounter_ + 1;
        forceKey_ = false;
        uint8_t header[7] = {kFrameMarker, static_cast<uint8_t>(colour_ ? 0x02 : 0x00)};
        int32_t h = 2;
        if (key) {
            header[1] |= 0x01;
            if (width_ != 320 || height_ != 240) {
                header[1] |= 0x04;
                header[2] = static_cast<uint8_t>(width_);
                header[3] = static_cast<uint8_t>(width_ >> 8);
                header[4] = static_cast<uint8_t>(height_);
                header[5] = static_cast<uint8_t>(height_ >> 8);
                h = 6;
            }
            if (format_ == 3) {
                header[1] |= 0x08;
                header[h++] = 2;
            }
        }
        if (buffer == nullptr || capacity < h) throw MException(MException::Overflow);
        std::memcpy(buffer, header, static_cast<size_t>(h));
        encoder_.StartEncoding(buffer + h, capacity - h, 0);
        if (key) {
            PadPlanes();
            ResetModels();
            changedModels_ = kAllModels;
            EncodeKeyPlane(PlaneY);
            if (colour_) {
                EncodeKeyPlane(PlaneU);
                EncodeKeyPlane(PlaneV);
            } else {
                ClearReferenceChroma();
            }
        } else {
            EncodeInterPlane(PlaneY);
            if (colour_) {
                EncodeInterPlane(PlaneU);
                EncodeInterPlane(PlaneV);
            }
        }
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
    refHigh_ = (luma ? refYSize_ : refCSize_) - guard - 7 * int64_t{stride_} - 8;
    dsp_ = &Dsp();
    distortion_ = luma ? dsp_->BlockSSD8x8 : dsp_->QuadrantMaxSSD8x8;
    distortions_ = luma ? dsp_->BlockSSD8x8x8 : dsp_->QuadrantMaxSSD8x8x8;
    motionExact_ =
        uint64_t{multiplier_} * kMaxMotionRate + 256 * uint64_t{kMaxBlockSSD} < (uint64_t{1} << 32);
    line_->ResetLine();
    if (luma) geometry_.field.Clear();
    wideAhead_ = true;
}

void ContextEncoder::EncodeKeyPlane(int kind) {
    BeginPlane(kind);
    BlockCostHistory& history = histories_[kind];
    const int32_t blocks = offsets_->Count();
    for (int32_t i = 0; i < blocks; ++i) {
        block_ = i;
        offset_ = (*offsets_)[i];
        history.SetCost(i, EncodeIntraBlock(i, history.Threshold(i)));
    }
}

void ContextEncoder::EncodeInterPlane(int kind) {
    BeginPlane(kind);
    BlockCostHistory& history = histories_[kind];
    const int32_t blocks = offsets_->Count();
    for (int32_t i = 0; i < blocks; ++i) {
        block_ = i;
        offset_ = (*offsets_)[i];
        const int64_t t = history.Threshold(i);
        history.SetCost(i,
                        kind == PlaneY ? EncodeLumaInterBlock(i, t) : EncodeChromaInterBlock(i, t));
    }
}

inline void ContextEncoder::Emit(int slot, int32_t symbol) {
    encoder_.EncodeSymbol(symbol, models_[slot]);
    models_[slot].Update(symbol);
}

void ContextEncoder::TransformCurrent() {
    const BlockDsp& dsp = *dsp_;
    alignas(32) int32_t samples[64];
    dsp.LoadBlock8x8(cur_ + offset_, stride_, samples);
    dsp.ForwardTransform8x8(samples, f_);
    uint32_t energy = 0;
    for (int k = 1; k < 64; ++k) energy += Square(f_[k]);
    // What the four candidates share: the DC level and its symbol, their costs, the
    // distortion with every AC coefficient dropped, and the DC terms of the context.
    const int32_t l0 = (f_[0] + 4) >> 3;
    const int32_t above = line_->Above(), left = line_->Left();
    intra_.l0 = l0;
    intra_.dcSymbol = l0 - ((above + left) >> 1) + 256;
    intra_.rate = Bits(SlotMode, 3) + Bits(SlotDc, intra_.dcSymbol);
    intra_.end = intraBits_.end[SlotRun1];
    intra_.dcError = Square(f_[0] - 8 * l0);
    intra_.distortion = intra_.dcError + energy;
    intra_.leftDifference = l0 - left;
    intra_.aboveDifference = l0 - above;
}

uint64_t ContextEncoder::IntraCandidate(int q, uint64_t limit) {
    Candidate& c = candidates_[q];
    const uint32_t m = multiplier_;
    // Every J of the candidate is at least m x the rate of its first symbols and of the run
    // symbol that follows the DC in every truncation (the end symbol's when none is kept).
    const uint32_t startRate = intra_.rate + intraBits_.quant[q];
    if (uint64_t{m} * (startRate + intraBits_.run) >= limit) return kLosing;
    // A truncation that keeps n levels codes n run and level symbols more, each pair at
    // least the price, and takes 256 x (c^2 - (c - r)^2) off 256 x the distortion for each
    // of them: no truncation gets below 256 x the distortion with every level dropped minus
    // what the levels take off beyond their price. gain: that surplus of the nonzero levels
    // not yet walked. Without a limit nothing is pruned and the gain is never read; with
    // one, J cannot wrap and neither can the price or the gain. Most candidates that are
    // measured go on to be walked, so the levels come in the same pass as their gain.
    const uint32_t price = m * intraBits_.level;
    uint32_t gain = 0;
    int32_t* levels = c.levels;
    uint64_t nonzero;  // most levels are zero: walk the nonzero ones only
    if (limit != kNone) {
        nonzero = dsp_->QuantizeBlockGain(f_, levels, q, price, &gain);
        if (uint64_t{m} * startRate + 256 * uint64_t{intra_.distortion} - gain >= limit)
            return kLosing;
    } else {
        nonzero = dsp_->QuantizeBlock(f_, levels, q);
    }
    levels[64] = intra_.leftDifference;
    levels[65] = intra_.aboveDifference;
    c.l0 = intra_.l0;
    c.dcSymbol = intra_.dcSymbol;
    c.nonzero = nonzero;
    const uint8_t* shift = QuantShift[q];
    const ContextRow* rows = contextRows_;
    // symbols: the rate without the end symbol, which a truncation at 63 does without.
    uint32_t symbols = startRate;
    uint32_t distortion = intra_.distortion;
    uint32_t best = m * (symbols + intra_.end) + 256 * distortion;
    int runSlot = SlotRun1, previous = 0, walked = 0, kept = 0;
    for (uint64_t mask = nonzero; mask != 0;) {
        const int p = __builtin_ctzll(mask);
        mask &= mask - 1;
        const int z = Zigzag[p];
        const int32_t level = levels[z];
        const int32_t context = CandidateContext(rows[p], levels);
        symbols += Bits(runSlot, p - previous - 1) + Bits(LevelSlot(context), level + 1024);
        previous = p;
        runSlot = NextRunSlot(context);
        const uint32_t rate = symbols + (p < 63 ? intraBits_.end[runSlot] : 0);
        const int32_t r = level * (1 << shift[z]);
        const uint32_t dropped = Square(f_[z]), held = Square(f_[z] - r);
        distortion += held - dropped;
        const int32_t surplus = static_cast<int32_t>((dropped - held) * 256u - price);
        gain -= surplus > 0 ? static_cast<uint32_t>(surplus) : 0u;
        ++walked;
        const uint32_t j = m * rate + 256 * distortion;
        if (j < best) {
            best = j;
            kept = walked;
        }
        // Later truncations add at least a price per level and take off at most the gain.
        if (mask != 0 && best >= limit &&
            uint64_t{m} * symbols + 256 * uint64_t{distortion} - gain >= limit)
            return kLosing;
    }
    c.kept = kept;
    return best;
}

namespace {

// A candidate can only matter while its J stays below both the best J of the other modes
// and the best candidate so far; one that cannot is left unfinished. That needs J without
// wrapping: m x the largest possible rate (130 symbols of at most 6144) plus 256 x the
// largest distortion (quantisation never moves a coefficient further from its value than
// dropping it) must stay inside 32 bits.
constexpr uint64_t kMaxRate = 130 * 8192;

}  // namespace

void ContextEncoder::RefreshIntraBits() {
    const uint32_t changed = changedModels_;
    if (changed == 0) return;
    // A coded intra block changes the quantiser model and only the run and level models
    // its symbols used: the others keep what was read of them.
    IntraBits& b = intraBits_;
    if (changed & 1u << SlotQuant) {
        for (int q = 0; q < 4; ++q) b.quant[q] = Bits(SlotQuant, q);
        b.quantLowest = *std::min_element(b.quant, b.quant + 4);
    }
    for (int k = 0; k < 4; ++k) {
        if (changed & 1u << (SlotRun1 + k)) {
            b.end[SlotRun1 + k] = Bits(SlotRun1 + k, 63);
            // The symbol at position 1 is the cheapest (see CostFloorOf).
            const Model& runs = models_[SlotRun1 + k];
            b.runFloor[k] = runs.SymbolCost(runs.SymbolAt(1));
        }
        if (changed & 1u << (SlotLevel5 + k)) {
            // Level symbol 1024 stands for level 0, which is never coded.
            const CostFloor f = CostFloorOf(models_[SlotLevel5 + k]);
            b.levelFloor[k] = f.first == 1024 ? f.others : f.lowest;
        }
    }
    b.run = *std::min_element(b.runFloor, b.runFloor + 4);
    b.level = b.run + *std::min_element(b.levelFloor, b.levelFloor + 4);
    changedModels_ = 0;
}

bool ContextEncoder::IntraRateLoses(uint64_t bound) const {
    // Exact for every block at this multiplier, so the candidates would check their rates.
    constexpr uint64_t kAnyBlock = 256 * uint64_t{kIntraDistortionBound};
    if (uint64_t{multiplier_} * kMaxRate + kAnyBlock >= (uint64_t{1} << 32)) return false;
    // The transform's DC is (sum + 4) >> 3; the level, symbol and rate as TransformCurrent
    // finds them.
    const int32_t l0 = (((dsp_->BlockSum8x8(cur_ + offset_, stride_) + 4) >> 3) + 4) >> 3;
    const int32_t dcSymbol = l0 - ((line_->Above() + line_->Left()) >> 1) + 256;
    const uint32_t rate = Bits(SlotMode, 3) + Bits(SlotDc, dcSymbol);
    // Every candidate fails when the cheapest quantiser does.
    return uint64_t{multiplier_} * (rate + intraBits_.quantLowest + intraBits_.run) >= bound;
}

bool ContextEncoder::SearchIntra(int64_t threshold, uint64_t bound, uint32_t& best, int& bestQ) {
    RefreshIntraBits();
    // Most inter blocks that get here lose on the rate of their DC: then no candidate
    // starts, and the transform is not needed either.
    if (bound != kNone && IntraRateLoses(bound)) {
        best = UINT32_MAX;
        bestQ = 0;
        return false;
    }
    TransformCurrent();
    const bool exact =
        uint64_t{multiplier_} * kMaxRate + 256 * uint64_t{intra_.distortion} < (uint64_t{1} << 32);
    uint64_t bestCost = kNone;
    for (int q = 0; q < 4; ++q) {
        const uint64_t limit = exact ? std::min(bound, bestCost) : kNone;
        const uint64_t j = IntraCandidate(q, limit);
        if (j < bestCost) {
            if (static_cast<int64_t>(j) < threshold) {
                CodeIntra(q);
                best = static_cast<uint32_t>(j);
                bestQ = q;
                return true;
            }
            bestCost = j;
            bestQ = q;
        }
    }
    // Left unfinished: some value at or above the bound, which the caller never takes.
    best = bestCost > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bestCost);
    return false;
}

uint32_t ContextEncoder::EncodeIntraBlock(int32_t, int64_t threshold) {
    uint32_t best = 0;
    int q = 0;
    if (!SearchIntra(threshold, kNone, best, q)) CodeIntra(q);
    return best;
}

inline uint32_t ContextEncoder::Distortion(int64_t referenceOffset) const {
    // The search measures about fifty blocks per block: plane, bounds and kernel are looked
    // up once per plane.
    if (referenceOffset >= refLow_ && referenceOffset <= refHigh_)
        return distortion_(cur_ + offset_, ref_ + referenceOffset, stride_);
    // The search patterns stay inside the guard rows of every supported geometry; this
    // path only keeps the rule of endless guard rows should that ever change.
    uint8_t block[64], ref[64];
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            block[8 * i + j] = cur_[offset_ + i * stride_ + j];
            ref[8 * i + j] = ReferenceSample(kind_, referenceOffset + i * int64_t{stride_} + j);
        }
    return distortion_(block, ref, 8);
}

inline int ContextEncoder::SearchPattern(const Pattern& pattern, int64_t base,
                                         uint32_t& best) const {
    alignas(32) uint32_t d[8];
    int k;
    if (base + pattern.low >= refLow_ && base + pattern.high <= refHigh_) {
        k = distortions_(cur_ + offset_, ref_ + base, stride_, pattern.offsets, d);
    } else {
        for (int n = 0; n < 8; ++n) d[n] = Distortion(base + pattern.offsets[n]);
        k = FirstSmallestOf8(d);
    }
    // The first smallest wins as in a scan, when it improves on the start. Which one that
    // is, is data noise to a branch predictor: select without branches.
    const bool lower = d[k] < best;
    const uint32_t lowest = lower ? d[k] : best;
    const int index = lower ? k : 8;
    best = lowest;
    return index;
}

bool ContextEncoder::WideLoses(uint32_t j, uint32_t distortion, uint32_t zeroBits) const {
    // J = m x rate + 256 x distortion, unwrapped, and a wide candidate costs at least m x its
    // rate. That rate floor exceeds the floor of any motion rate by at most one symbol's
    // cost, so a candidate whose distortion weighs more is not worth reading the models for.
    const uint64_t m = multiplier_;
    if (!motionExact_ || 256 * uint64_t{distortion} > m * kMaxSymbolBits) return j == 0;
    // Where the zero delta is the most frequent symbol of both vector models, no vector
    // codes cheaper than (0, 0), and a still block's J is just that.
    const Model &mx = models_[SlotLumaDx], &my = models_[SlotLumaDy];
    if (mx.SymbolAt(1) == 32 && my.SymbolAt(1) == 32 && j <= m * zeroBits) return true;
    // No delta of C and D is (0, 0): one of its two symbols is not the zero delta 32.
    const CostFloor x = CostFloorOf(mx), y = CostFloorOf(my);
    const uint32_t movedX = x.first == 32 ? x.others : x.lowest;
    const uint32_t movedY = y.first == 32 ? y.others : y.lowest;
    const uint32_t vector = std::min(movedX + y.lowest, x.lowest + movedY);
    return m * (Bits(SlotMode, 1) + vector) >= j;
}

inline uint32_t ContextEncoder::MotionBits(int32_t dx, int32_t dy) const {
    if (kind_ == PlaneY)
        return Bits(SlotMode, 1) + Bits(SlotLumaDx, dx + 32) + Bits(SlotLumaDy, dy + 32);
    return Bits(SlotMode, 1) + Bits(SlotChromaDx, dx + 8) + Bits(SlotChromaDy, dy + 8);
}

void ContextEncoder::CodeCopy() {
    const BlockDsp& dsp = *dsp_;
    Emit(SlotMode, 0);
    if (kind_ == PlaneY) geometry_.field.Set(block_, 0, 0);
    const uint8_t* ref = kind_ == PlaneY ? refY_ : (kind_ == PlaneU ? refU_ : refV_);
    uint8_t* dst = cur_ + offset_;
    line_->Advance(dsp.CopyBlockMean8x8(dst, ref + offset_, stride_));
}

void ContextEncoder::CodeMotion(int64_t predicted, int32_t dx, int32_t dy, int32_t px, int32_t py) {
    Emit(SlotMode, 1);
    if (kind_ == PlaneY) {
        Emit(SlotLumaDx, dx + 32);
        Emit(SlotLumaDy, dy + 32);
        geometry_.field.Set(block_, px + dx, py + dy);
    } else {
        Emit(SlotChromaDx, dx + 8);
        Emit(SlotChromaDy, dy + 8);
    }
    uint8_t* dst = cur_ + offset_;
    const int64_t source = predicted + int64_t{dy} * stride_ + dx;
    // Inside the reference buffer, as the search patterns always are, a plain block copy.
    if (source >= refLow_ && source <= refHigh_) {
        line_->Advance(dsp_->CopyBlockMean8x8(dst, ref_ + source, stride_));
    } else {
        CopyReferenceBlock(kind_, source, dst);
        line_->Advance(dsp_->BlockMean8x8(dst, stride_));
    }
}

void ContextEncoder::CodeIntra(int q) {
    const Candidate& c = candidates_[q];
    Emit(SlotMode, 3);
    Emit(SlotQuant, q);
    Emit(SlotDc, c.dcSymbol);
    line_->Advance(c.l0);
    // The symbols of the kept levels, walked as the candidate found them.
    const uint8_t* shift = QuantShift[q];
    alignas(32) int32_t r[64] = {};
    r[0] = 8 * c.l0;
    int runSlot = SlotRun1, previous = 0;
    uint32_t changed = 1u << SlotQuant;  // the models this block's symbols change
    uint64_t mask = c.nonzero;
    for (int32_t t = 0; t < c.kept; ++t) {
        const int p = __builtin_ctzll(mask);
        mask &= mask - 1;
        const int z = Zigzag[p];
        const int32_t context = CandidateContext(contextRows_[p], c.levels);
        const int levelSlot = LevelSlot(context);
        Emit(runSlot, p - previous - 1);
        Emit(levelSlot, c.levels[z] + 1024);
        changed |= 1u << runSlot | 1u << levelSlot;
        runSlot = NextRunSlot(context);
        previous = p;
        r[z] = c.levels[z] * (1 << shift[z]);
    }
    if (previous < 63) {
        Emit(runSlot, 63);
        changed |= 1u << runSlot;
    }
    changedModels_ |= changed;
    if (c.kept == 0) {
        // DC and end symbol only: the block is L0 in every sample.
        FillBlock8x8(cur_ + offset_, stride_, static_cast<uint8_t>(c.l0));
        return;
    }
    const BlockDsp& dsp = *dsp_;
    alignas(32) int32_t values[64];
    dsp.InverseTransform8x8(r, values);
    dsp.StoreBlock8x8(values, cur_ + offset_, stride_);
}

uint32_t ContextEncoder::EncodeLumaInterBlock(int32_t block, int64_t threshold) {
    const uint32_t m = multiplier_;
    const int64_t w = stride_;
    int32_t px = 0, py = 0;
    geometry_.field.Predict(block, offset_, px, py);
    const int64_t predicted = offset_ + py * w + px;

    // Measurements do not change the coder, decisions only read them. The chains A-B and
    // C-D do not depend on each other: issued together their work overlaps in the
    // processor. That pays while blocks need C and D, which the previous block tells.
    const uint32_t dPredicted = Distortion(predicted);
    const uint32_t zeroBits = MotionBits(0, 0);
    const uint32_t jp = m * zeroBits + 256 * dPredicted;
    // A pattern only moves to a distortion below its start: from 0 it stays where it is,
    // at its last entry (0, 0), and need not be measured. A still predicted block, common
    // in flat and in exactly moving content, then decides on its own whether C and D are
    // needed.
    const bool moving = dPredicted != 0;
    // Stages C and D only matter where they can undercut the motion candidate, which is
    // never dearer than Jp.
    const bool speculate = wideAhead_ && moving;
    const bool wideAhead = speculate && !WideLoses(jp, dPredicted, zeroBits);
    uint32_t best = dPredicted;
    Offset a{}, b{};
    if (moving) a = kPatternA[SearchPattern(patterns_[0], predicted, best)];
    // Every distortion is below the start value, so C always picks one of its entries.
    uint32_t bestWide = UINT32_MAX;
    Offset c{}, e{};
    if (wideAhead) c = kPatternC[SearchPattern(patterns_[2], predicted, bestWide)];
    if (best != 0) b = kPatternB[SearchPattern(patterns_[1], predicted + a.y * w + a.x, best)];
    if (wideAhead && bestWide != 0)
        e = kPatternD[SearchPattern(patterns_[3], predicted + c.y * w + c.x, bestWide)];

    // Stages A and B around the predicted position.
    const int32_t ax = a.x + b.x, ay = a.y + b.y;
    // A and B only move where they improve on the start: no move, no change.
    const uint32_t ja = (ax | ay) == 0 ? jp : m * MotionBits(ax, ay) + 256 * best;
    int32_t mx = 0, my = 0;
    uint32_t jm = jp;
    if (!(jp < ja)) mx = ax, my = ay, jm = ja;
    wideAhead_ = !(jm < threshold);
    if (jm < threshold) {
        CodeMotion(predicted, mx, my, px, py);
        return jm;
    }

    // Stages C and D: the wide ring, then its refinement.
    // The motion candidate's distortion is at least the best of A and B.
    if (wideAhead || (!speculate && !WideLoses(jm, best, zeroBits))) {
        if (!wideAhead) {
            c = kPatternC[SearchPattern(patterns_[2], predicted, bestWide)];
            if (bestWide != 0)
                e = kPatternD[SearchPattern(patterns_[3], predicted + c.y * w + c.x, bestWide)];
        }
        const int32_t cx = c.x + e.x, cy = c.y + e.y;
        const uint32_t jw = m * MotionBits(cx, cy) + 256 * bestWide;
        if (jw < jm) {
            if (jw < threshold) {
                CodeMotion(predicted, cx, cy, px, py);
                return jw;
            }
            mx = cx, my = cy, jm = jw;
        }
    }

    // With a zero prediction the copy source is the predicted block.
    const uint32_t dCopy = px == 0 && py == 0 ? dPredicted : Distortion(offset_);
    const uint32_t js = m * Bits(SlotMode, 0) + 256 * dCopy;
    if (js < threshold) {
        CodeCopy();
        return js;
    }
    uint32_t ji = 0;
    int qi = 0;
    if (SearchIntra(threshold, std::min(js, jm), ji, qi)) return ji;
    if (js > jm) {
        if (jm <= ji) {
            CodeMotion(predicted, mx, my, px, py);
            return jm;
        }
    } else if (js <= ji) {
        CodeCopy();
        return js;
    }
    CodeIntra(qi);
    return ji;
}

uint32_t ContextEncoder::EncodeChromaInterBlock(int32_t, int64_t threshold) {
    const uint32_t m = multiplier_;
    const uint32_t dCopy = Distortion(offset_);
    const uint32_t js = m * Bits(SlotMode, 0) + 256 * dCopy;
    if (js < threshold) {
        CodeCopy();
        return js;
    }
    uint32_t best = dCopy;
    int at = 32;  // E's last entry, (0, 0): no part improved on the copy
    // From a distortion of 0 nothing moves the search (see the luma search).
    for (int part = 0; part < 4 && best != 0; ++part) {
        const int k = SearchPattern(patterns_[4 + part], offset_, best);
        at = k < 8 ? 8 * part + k : at;
    }
    const int32_t vx = kPatternE[at].x, vy = kPatternE[at].y;
    const uint32_t jm = m * MotionBits(vx, vy) + 256 * best;
    if (jm < threshold) {
        CodeMotion(offset_, vx, vy, 0, 0);
        return jm;
    }
    uint32_t ji = 0;
    int qi = 0;
    if (SearchIntra(threshold, std::min(js, jm), ji, qi)) return ji;
    if (js > jm) {
        if (jm <= ji) {
            CodeMotion(offset_, vx, vy, 0, 0);
            return jm;
        }
    } else if (js <= ji) {
        CodeCopy();
        return js;
    }
    CodeIntra(qi);
    return ji;
}

}  // namespace vorma::codec
