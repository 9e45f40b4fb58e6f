#include "codec/EfficientEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codec/CodecExceptions.h"
#include "codec/dsp/BlockDsp.h"
#include "codec/dsp/CodecTables.h"

namespace vorma::codec {

namespace {

// The wide search: eight directions at growing radii around the predicted position.
struct Step {
    int32_t x, y;
};
constexpr Step kRing[8] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr int32_t kRingRadius[] = {4, 8, 16};

// Nearest integer of a / b for b > 0, halves away from zero.
int32_t RoundedQuotient(int32_t a, int32_t b) {
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

}  // namespace

EfficientEncoder::EfficientEncoder(int32_t width, int32_t height, int32_t chromaFormat, bool colour)
    : ContextEncoder(width, height, chromaFormat, colour) {
    try {
        // A plane whose width is no whole number of blocks is read from a copy that holds its
        // padding rows and one row more with a block's width of slack, where its last block
        // reads on. Other planes are read where they are: each block writes its own samples
        // only, after it has been measured.
        const int32_t strides[3] = {width_, chromaWidth_, chromaWidth_};
        const int32_t rows[3] = {height_ + lumaPadRows_, chromaHeight_ + chromaPadRows_,
                                 chromaHeight_ + chromaPadRows_};
        for (int k = 0; k < 3; ++k) {
            if (strides[k] % 8 == 0 || rows[k] == 0) continue;
            source_[k].assign(static_cast<size_t>(strides[k]) * (rows[k] + 1) + 8, 0);
        }
        const BlockGeometry& g = Geometry();
        const size_t lumaBlocks = static_cast<size_t>(g.lumaOffsets.Count());
        vectors_.assign(lumaBlocks, Vector{});
        previous_.assign(lumaBlocks, Vector{});
        chromaVectors_.assign(static_cast<size_t>(g.chromaOffsets.Count()), Vector{});
    } catch (const std::bad_alloc&) {
        throw MemoryException();
    }
    for (int k = 0; k < kRings; ++k)
        for (int n = 0; n < 8; ++n)
            rings_[k][n] =
                kRing[n].y * kRingRadius[k] * ptrdiff_t{width_} + kRing[n].x * kRingRadius[k];
    for (int n = 0; n < 8; ++n) {
        square_[0][n] = kRing[n].y * ptrdiff_t{width_} + kRing[n].x;
        square_[1][n] = kRing[n].y * ptrdiff_t{chromaWidth_} + kRing[n].x;
    }
}

void EfficientEncoder::CopySource() {
    const int32_t strides[3] = {width_, chromaWidth_, chromaWidth_};
    const int32_t heights[3] = {height_, chromaHeight_, chromaHeight_};
    const int32_t pads[3] = {lumaPadRows_, chromaPadRows_, chromaPadRows_};
    uint8_t* planes[3] = {curY_, curU_, curV_};
    for (int k = 0; k < (colour_ ? 3 : 1); ++k) {
        if (heights[k] == 0) continue;
        const bool copied = !source_[k].empty();
        uint8_t* s = copied ? source_[k].data() : planes[k];
        sourceRows_[k] = s;
        const size_t stride = static_cast<size_t>(strides[k]);
        if (copied) std::memcpy(s, planes[k], stride * static_cast<size_t>(heights[k]));
        // Rows past the picture repeat its last row: what is measured there is never shown.
        const uint8_t* last = s + stride * static_cast<size_t>(heights[k] - 1);
        for (int32_t r = 0; r < pads[k] + (copied ? 1 : 0); ++r)
            std::memcpy(s + stride * static_cast<size_t>(heights[k] + r), last, stride);
    }
}

void EfficientEncoder::CodePlanes(bool key) {
    keyFrame_ = key;
    CopySource();
    dsp_ = &Dsp();
    // The median of what the blocks of a plane kind matched, as the upper edge of its bin.
    const auto median = [key](MatchFloor& f) {
        uint32_t all = 0, seen = 0;
        for (uint32_t c : f.counts) all += c;
        int bin = 0;
        while (bin < kFloorBins - 1 && 2 * (seen + f.counts[bin]) < all) seen += f.counts[bin++];
        f.median = key ? 0 : static_cast<uint32_t>((bin + 1) * kFloorBinWidth);
        std::fill(std::begin(f.counts), std::end(f.counts), 0u);
    };
    BeginPlane(PlaneY);
    key ? CodeKeyPlane() : CodeInterPlane();
    median(floors_[0]);
    std::swap(vectors_, previous_);
    if (!colour_) return;
    for (int kind : {PlaneU, PlaneV}) {
        BeginPlane(kind);
        key ? CodeKeyPlane() : CodeInterPlane();
    }
    median(floors_[1]);
}

void EfficientEncoder::BeginPlane(int kind) {
    kind_ = kind;
    const bool luma = kind == PlaneY;
    BlockGeometry& g = Geometry();
    src_ = sourceRows_[kind];
    cur_ = luma ? curY_ : (kind == PlaneU ? curU_ : curV_);
    ref_ = luma ? refY_ : (kind == PlaneU ? refU_ : refV_);
    stride_ = luma ? width_ : chromaWidth_;
    blocksPerRow_ = luma ? g.lumaBlocksPerRow : g.chromaBlocksPerRow;
    rows_ = luma ? g.lumaRows : g.chromaRows;
    offsets_ = luma ? &g.lumaOffsets : &g.chromaOffsets;
    line_ = luma ? &lumaLine_ : &chromaLine_;
    // Every plane by the squared error of its samples at the same price per bit: what the
    // PSNR of the picture weighs. A key frame's blocks are copied into the frames after it
    // wherever the picture stands still, so its errors count many times: it is coded at a
    // quarter of the price per bit.
    multiplier_ = static_cast<uint64_t>(Lambda()) / (keyFrame_ ? 4 : 1);
    const int64_t guard = luma ? refYGuard_ : refCGuard_;
    refLow_ = -guard;
    refHigh_ = (luma ? refYSize_ : refCSize_) - guard - 7 * int64_t{stride_} - 8;
    line_->ResetLine();
    if (luma) g.field.Clear();
    NewVectorGeneration();
    levelFloorsValid_ = false;
}

void EfficientEncoder::CodeKeyPlane() {
    const int32_t blocks = offsets_->Count();
    for (int32_t i = 0; i < blocks; ++i) {
        block_ = i;
        offset_ = (*offsets_)[i];
        uint64_t j = 0;
        int q = 0;
        SearchIntra(UINT64_MAX, j, q);
        CodeIntra(q);
        if (kind_ == PlaneY) vectors_[static_cast<size_t>(i)] = Vector{};
    }
}

void EfficientEncoder::CodeInterPlane() {
    const int32_t blocks = offsets_->Count();
    const bool luma = kind_ == PlaneY;
    const int32_t hd = HorizontalDivisor(format_), vd = VerticalDivisor(format_);
    const BlockGeometry& g = Geometry();
    std::vector<Vector>& own = luma ? vectors_ : chromaVectors_;
    for (int32_t i = 0; i < blocks; ++i) {
        block_ = i;
        offset_ = (*offsets_)[i];
        const int32_t row = i / blocksPerRow_, column = i % blocksPerRow_;
        int32_t px = 0, py = 0;
        Vector candidates[12];
        int n = 0;
        const auto add = [&](const Vector& v) {
            if (v.valid) candidates[n++] = v;
        };
        if (luma) {
            g.field.Predict(i, offset_, px, py);
            add(Vector{px, py, true});
            add(Vector{0, 0, true});
            if (column > 0) add(own[static_cast<size_t>(i - 1)]);
            if (row > 0) {
                add(own[static_cast<size_t>(i - blocksPerRow_)]);
                if (column + 1 < blocksPerRow_)
                    add(own[static_cast<size_t>(i - blocksPerRow_ + 1)]);
            }
            add(previous_[static_cast<size_t>(i)]);
        } else {
            // The luma blocks under this chroma block, their mean vector at chroma scale
            // (after the luma plane, previous_ holds this frame's luma vectors).
            int32_t sx = 0, sy = 0, count = 0;
            for (int32_t r = row * vd; r < std::min((row + 1) * vd, g.lumaRows); ++r)
                for (int32_t c = column * hd; c < std::min((column + 1) * hd, g.lumaBlocksPerRow);
                     ++c) {
                    const Vector& v = previous_[static_cast<size_t>(r * g.lumaBlocksPerRow + c)];
                    if (!v.valid) continue;
                    sx += v.x, sy += v.y, ++count;
                }
            if (count > 0)
                add(Vector{RoundedQuotient(sx, count * hd), RoundedQuotient(sy, count * vd), true});
            add(Vector{0, 0, true});
            if (column > 0) add(own[static_cast<size_t>(i - 1)]);
            if (row > 0) add(own[static_cast<size_t>(i - blocksPerRow_)]);
        }
        const uint64_t m = multiplier_;
        const uint32_t copyDistortion = Distortion(offset_);
        const uint64_t js = m * Bits(SlotMode, 0) + 256 * uint64_t{copyDistortion};
        int32_t mx = 0, my = 0;
        const uint64_t jm = SearchMotion(candidates, n, px, py, js, copyDistortion, mx, my);
        // A block that matches its reference as well as half the blocks of its kind in the
        // previous frame did is left to copy or motion: in the room scenes such blocks
        // almost never gain from intra, and most blocks are such blocks.
        MatchFloor& floor = floors_[luma ? 0 : 1];
        const uint32_t d = std::min(copyDistortion, lastDistortion_);
        ++floor.counts[std::min<uint32_t>(d / kFloorBinWidth, kFloorBins - 1)];
        const bool matched = d <= floor.median;
        const uint64_t other = std::min(js, jm);
        uint64_t ji = 0;
        int q = 0;
        Vector& chosen = own[static_cast<size_t>(i)];
        if (!matched && SearchIntra(other, ji, q) && ji < other) {
            CodeIntra(q);
            chosen = Vector{};
        } else if (js <= jm) {
            CodeCopy();
            chosen = Vector{0, 0, true};
        } else {
            CodeMotion(mx, my, mx - px, my - py);
            chosen = Vector{mx, my, true};
        }
    }
}

inline uint32_t EfficientEncoder::Distortion(int64_t referenceOffset) const {
    return dsp_->BlockSSD8x8(src_ + offset_, ref_ + referenceOffset, stride_);
}

inline uint32_t EfficientEncoder::MotionBits(int32_t dx, int32_t dy) {
    // The vector models change only when a motion block is coded: their costs are read once
    // for each symbol in between.
    const int first = kind_ == PlaneY ? SlotLumaDx : SlotChromaDx;
    const int32_t centre = kind_ == PlaneY ? 32 : 8;
    const auto bits = [&](int k, int32_t symbol) {
        VectorBits& v = vectorBits_[k][symbol];
        if (v.generation != vectorGeneration_)
            v = VectorBits{Bits(first + k, symbol), vectorGeneration_};
        return v.bits;
    };
    return modeBits_ + bits(0, dx + centre) + bits(1, dy + centre);
}

uint64_t EfficientEncoder::SearchMotion(const Vector* candidates, int count, int32_t px, int32_t py,
                                        uint64_t copyCost, uint32_t copyDistortion, int32_t& bestX,
                                        int32_t& bestY) {
    const bool luma = kind_ == PlaneY;
    // Deltas the vector symbols can carry: luma against the predictor, chroma absolute.
    const int32_t low = luma ? -32 : -8, high = luma ? 31 : 7;
    const uint64_t m = multiplier_;
    uint64_t best = UINT64_MAX;
    uint32_t bestDistortion = UINT32_MAX;
    modeBits_ = Bits(SlotMode, 1);
    lastDistortion_ = copyDistortion;
    // No vector codes cheaper than the cheapest symbol of each vector model: where that
    // alone costs what the copy does, the copy wins whatever the search would find.
    const uint64_t floor = m * (modeBits_ + NearVectorBits());
    if (floor >= copyCost) return UINT64_MAX;
    const uint32_t stamp = ++stamp_;
    if (stamp == 0) std::fill(std::begin(visited_), std::end(visited_), 0u), stamp_ = 1;
    const auto consider = [&](int32_t dx, int32_t dy, uint32_t d) {
        // No rate makes up for a distortion that alone costs as much as the best.
        if (256 * uint64_t{d} >= best) return false;
        const uint64_t j = m * MotionBits(dx, dy) + 256 * uint64_t{d};
        if (j >= best) return false;
        best = j, bestDistortion = d, bestX = px + dx, bestY = py + dy;
        return true;
    };
    const auto tryAt = [&](int32_t x, int32_t y) {
        const int32_t dx = x - px, dy = y - py;
        if (dx < low || dx > high || dy < low || dy > high) return false;
        uint32_t& seen = visited_[(dy + 32) * 64 + dx + 32];
        if (seen == stamp_) return false;
        seen = stamp_;
        const int64_t o = offset_ + int64_t{y} * stride_ + x;
        if (!Inside(o)) return false;
        return consider(dx, dy, x == 0 && y == 0 ? copyDistortion : Distortion(o));
    };
    for (int k = 0; k < count; ++k) tryAt(candidates[k].x, candidates[k].y);
    lastDistortion_ = bestDistortion;
    const uint32_t median = floors_[luma ? 0 : 1].median;
    if (best == UINT64_MAX || bestDistortion <= median) return best;
    const auto refine = [&] {
        // Steps to the best of the eight neighbours while one of them pays.
        for (int step = 0; step < 8 && bestDistortion != 0 && floor < std::min(best, copyCost);
             ++step) {
            const int32_t cx = bestX, cy = bestY;
            const int64_t base = offset_ + int64_t{cy} * stride_ + cx;
            bool moved = false;
            if (cx - px > low && cx - px < high && cy - py > low && cy - py < high &&
                Inside(base - stride_ - 1) && Inside(base + stride_ + 1)) {
                alignas(32) uint32_t d[8];
                dsp_->BlockSSD8x8x8(src_ + offset_, ref_ + base, stride_, square_[luma ? 0 : 1], d);
                for (int n = 0; n < 8; ++n)
                    moved |= consider(cx - px + kRing[n].x, cy - py + kRing[n].y, d[n]);
            } else {
                for (const Step& e : kRing) moved |= tryAt(cx + e.x, cy + e.y);
            }
            if (!moved) break;
        }
    };
    refine();
    // A block that none of the predictors matches well may have moved further: rings
    // around the predictor, refined where one of them wins.
    if (luma && bestDistortion > 2 * median && bestDistortion > 256 &&
        m * (modeBits_ + FarVectorBits()) < best) {
        const int32_t sx = bestX, sy = bestY;
        const int64_t base = offset_ + int64_t{py} * stride_ + px;
        for (int k = 0; k < kRings; ++k) {
            const int32_t r = kRingRadius[k];
            const int64_t reach = int64_t{r} * (stride_ + 1);
            if (!Inside(base - reach) || !Inside(base + reach)) {
                for (const Step& e : kRing) tryAt(px + e.x * r, py + e.y * r);
                continue;
            }
            alignas(32) uint32_t d[8];
            dsp_->BlockSSD8x8x8(src_ + offset_, ref_ + base, stride_, rings_[k], d);
            for (int n = 0; n < 8; ++n) consider(kRing[n].x * r, kRing[n].y * r, d[n]);
        }
        if (bestX != sx || bestY != sy) refine();
    }
    lastDistortion_ = bestDistortion;
    return best;
}

void EfficientEncoder::NewVectorGeneration() {
    // Once in 2^32 motion blocks the count comes round: what was read before is forgotten.
    if (++vectorGeneration_ != 0) return;
    for (auto& slot : vectorBits_)
        for (VectorBits& v : slot) v = VectorBits{};
    vectorGeneration_ = 1;
    farGeneration_ = nearGeneration_ = 0;
}

uint32_t EfficientEncoder::NearVectorBits() {
    if (nearGeneration_ == vectorGeneration_) return nearBits_;
    const int first = kind_ == PlaneY ? SlotLumaDx : SlotChromaDx;
    const Model &x = models_[first], &y = models_[first + 1];
    // Positions are in order of falling frequency: the first costs the least.
    nearBits_ = x.SymbolCost(x.SymbolAt(1)) + y.SymbolCost(y.SymbolAt(1));
    nearGeneration_ = vectorGeneration_;
    return nearBits_;
}

uint32_t EfficientEncoder::FarVectorBits() {
    if (farGeneration_ == vectorGeneration_) return farBits_;
    // Every ring position moves at least 4 from the predictor in one direction. Positions
    // are in order of falling frequency, so the first symbol at least that far, or the
    // escape that codes every symbol not yet seen, costs the least of them.
    const auto far = [](const Model& model) {
        for (int32_t p = 1; p <= model.Count(); ++p) {
            const int32_t s = model.SymbolAt(p);
            if (s == model.N() || s < 32 - 3 || s > 32 + 3) return model.SymbolCost(s);
        }
        return model.SymbolCost(model.N());
    };
    const Model &x = models_[SlotLumaDx], &y = models_[SlotLumaDy];
    const uint32_t nearX = x.SymbolCost(x.SymbolAt(1)), nearY = y.SymbolCost(y.SymbolAt(1));
    farBits_ = std::min(far(x) + nearY, nearX + far(y));
    farGeneration_ = vectorGeneration_;
    return farBits_;
}

void EfficientEncoder::Transform() {
    alignas(32) int32_t samples[64];
    dsp_->LoadBlock8x8(src_ + offset_, stride_, samples);
    dsp_->ForwardTransform8x8(samples, f_);
    uint32_t energy = 0;
    for (int k = 1; k < 64; ++k) energy += static_cast<uint32_t>(f_[k] * f_[k]);
    acEnergy_ = energy;
}

bool EfficientEncoder::SearchIntra(uint64_t bound, uint64_t& j, int& q) {
    const uint64_t m = multiplier_;
    // Where intra blocks are rare their mode symbol alone is too dear.
    const uint32_t mode = Bits(SlotMode, 3);
    if (m * mode >= bound) return false;
    // The DC level and its symbol come from the block's sum alone: the transform's DC is
    // (sum + 4) >> 3. Every candidate pays at least for them and for its DC error.
    const int32_t f0 = (dsp_->BlockSum8x8(src_ + offset_, stride_) + 4) >> 3;
    l0_ = (f0 + 4) >> 3;
    dcSymbol_ = l0_ - line_->Predict() + 256;
    dcError_ = static_cast<uint32_t>((f0 - 8 * l0_) * (f0 - 8 * l0_));
    const uint64_t start = mode + Bits(SlotDc, dcSymbol_);
    uint32_t quant[4], cheapest = UINT32_MAX;
    for (int k = 0; k < 4; ++k) cheapest = std::min(cheapest, quant[k] = Bits(SlotQuant, k));
    if (m * (start + cheapest) + 256 * uint64_t{dcError_} >= bound) return false;
    Transform();
    // Each kept level pays at least the cheapest run and level symbols and takes off the
    // error at most what its rounded value does: no candidate comes below the error with
    // every level dropped less what the levels take off beyond that price. Exact while the
    // sum of what they take off stays inside 32 bits.
    const uint64_t dropped = 256 * (uint64_t{dcError_} + acEnergy_);
    const bool bounded = dropped < (uint64_t{1} << 31);
    uint32_t price = 0;
    if (bounded) {
        // The run and level models change only when an intra block is coded.
        if (!levelFloorsValid_) {
            uint32_t run = UINT32_MAX, level = UINT32_MAX;
            for (int k = 0; k < 4; ++k) {
                run = std::min(run, CostFloorOf(models_[SlotRun1 + k]).lowest);
                // Level symbol 1024 stands for level 0, which is never coded.
                const CostFloor f = CostFloorOf(models_[SlotLevel5 + k]);
                level = std::min(level, f.first == 1024 ? f.others : f.lowest);
            }
            levelFloor_ = run + level;
            levelFloorsValid_ = true;
        }
        price = static_cast<uint32_t>(std::min<uint64_t>(m * levelFloor_, UINT32_MAX));
    }
    uint64_t best = UINT64_MAX;
    // Which quantiser wins follows the price per bit and the content, much as in the last
    // intra block: tried first, it leaves the others less to beat, the nearest next.
    static constexpr int kOrder[4][4] = {{0, 1, 2, 3}, {1, 2, 0, 3}, {2, 3, 1, 0}, {3, 2, 1, 0}};
    for (const int k : kOrder[lastQuantiser_]) {
        // Equal costs go to the coarser quantiser, whichever came first: a candidate that
        // can only tie with the best is still finished.
        const uint64_t limit = std::min(best == UINT64_MAX ? best : best + 1, bound);
        const uint64_t first = m * (start + quant[k]);
        if (first + 256 * uint64_t{dcError_} >= limit) continue;
        alignas(32) int32_t levels[64];
        uint32_t gain = 0;
        uint64_t mask;
        if (bounded) {
            mask = dsp_->QuantizeBlockGain(f_, levels, k, price, &gain);
            if (first + dropped - std::min<uint64_t>(gain, dropped) >= limit) continue;
        } else {
            mask = dsp_->QuantizeBlock(f_, levels, k);
        }
        const Rounded rounded{levels, mask, bounded ? limit : UINT64_MAX, price, gain};
        const uint64_t jk = IntraCandidate(k, rounded, candidates_[k]);
        if (jk < best || (jk == best && jk != UINT64_MAX && k < q)) best = jk, q = k;
    }
    if (best >= bound) return false;
    j = best;
    return true;
}

uint64_t EfficientEncoder::IntraCandidate(int q, const Rounded& in, IntraLevels& out) {
    const int32_t* levels = in.levels;
    uint64_t mask = in.mask;
    // What the levels not yet walked can take off beyond the price of their symbols: a
    // candidate that cannot come below the limit with all of it is not finished.
    int64_t gainLeft = in.gain;
    const uint8_t* shift = QuantShift[q];
    int32_t x[65] = {};
    x[0] = l0_ - line_->Left();
    x[1] = l0_ - line_->Above();
    std::memset(out.level, 0, sizeof out.level);
    const int64_t m = static_cast<int64_t>(multiplier_);
    int64_t symbols = Bits(SlotMode, 3) + Bits(SlotQuant, q) + Bits(SlotDc, dcSymbol_);
    int64_t distortion = int64_t{dcError_} + acEnergy_;
    int64_t best = m * (symbols + Bits(SlotRun1, 63)) + 256 * distortion;
    int32_t last = 0;
    int runSlot = SlotRun1, previous = 0;
    for (; mask != 0; mask &= mask - 1) {
        const int p = __builtin_ctzll(mask);
        const int z = Zigzag[p];
        const int32_t f = f_[z], rounded = levels[z];
        const int32_t context = ContextOf(kContextRows[p], x);
        const int levelSlot = LevelSlot(context);
        const int64_t runBits = Bits(runSlot, p - previous - 1);
        // Each level against dropping it: its own symbols for what it takes off the error.
        // The rounded level and the one next to it towards zero are the candidates.
        const auto cost = [&](int32_t level, int64_t& gain) {
            const int64_t e = f - level * (1 << shift[z]);
            gain = int64_t{f} * f - e * e;
            return m * (runBits + Bits(levelSlot, level + 1024)) - 256 * gain;
        };
        int64_t gain = 0, lowerGain = 0;
        int32_t level = rounded;
        int64_t j = cost(rounded, gain);
        if (in.limit != UINT64_MAX) {
            const int64_t surplus = 256 * gain - in.price;
            if (surplus > 0) gainLeft -= surplus;
        }
        if (rounded > 1 || rounded < -1) {
            const int32_t lower = rounded > 0 ? rounded - 1 : rounded + 1;
            const int64_t jl = cost(lower, lowerGain);
            if (jl < j) j = jl, level = lower, gain = lowerGain;
        }
        const auto losing = [&] {
            return uint64_t(best) >= in.limit && (mask & (mask - 1)) != 0 &&
                   m * symbols + 256 * distortion - gainLeft >= int64_t(in.limit);
        };
        if (j >= 0) {
            if (in.limit != UINT64_MAX && losing()) return UINT64_MAX;
            continue;
        }
        out.level[p] = level;
        x[p + 1] = level;
        symbols += runBits + Bits(levelSlot, level + 1024);
        distortion -= gain;
        runSlot = NextRunSlot(context);
        previous = p;
        const int64_t total = m * (symbols + (p < 63 ? Bits(runSlot, 63) : 0)) + 256 * distortion;
        if (total < best) best = total, last = p;
        if (in.limit != UINT64_MAX && losing()) return UINT64_MAX;
    }
    out.last = last;
    return static_cast<uint64_t>(best);
}

inline void EfficientEncoder::Emit(int slot, int32_t symbol) {
    Coder().EncodeSymbol(symbol, models_[slot]);
    models_[slot].Update(symbol);
}

void EfficientEncoder::CodeCopy() {
    Emit(SlotMode, 0);
    if (kind_ == PlaneY) Geometry().field.Set(block_, 0, 0);
    line_->Advance(dsp_->CopyBlockMean8x8(cur_ + offset_, ref_ + offset_, stride_));
}

void EfficientEncoder::CodeMotion(int32_t vx, int32_t vy, int32_t dx, int32_t dy) {
    NewVectorGeneration();
    Emit(SlotMode, 1);
    if (kind_ == PlaneY) {
        Emit(SlotLumaDx, dx + 32);
        Emit(SlotLumaDy, dy + 32);
        Geometry().field.Set(block_, vx, vy);
    } else {
        Emit(SlotChromaDx, dx + 8);
        Emit(SlotChromaDy, dy + 8);
    }
    uint8_t* dst = cur_ + offset_;
    const int64_t source = offset_ + int64_t{vy} * stride_ + vx;
    if (Inside(source)) {
        line_->Advance(dsp_->CopyBlockMean8x8(dst, ref_ + source, stride_));
    } else {
        CopyReferenceBlock(kind_, source, dst);
        line_->Advance(dsp_->BlockMean8x8(dst, stride_));
    }
}

void EfficientEncoder::CodeIntra(int q) {
    lastQuantiser_ = q;
    levelFloorsValid_ = false;
    const IntraLevels& c = candidates_[q];
    int32_t x[65] = {};
    x[0] = l0_ - line_->Left();
    x[1] = l0_ - line_->Above();
    Emit(SlotMode, 3);
    Emit(SlotQuant, q);
    Emit(SlotDc, dcSymbol_);
    line_->Advance(l0_);
    const uint8_t* shift = QuantShift[q];
    alignas(32) int32_t r[64] = {};
    r[0] = 8 * l0_;
    int runSlot = SlotRun1, previous = 0;
    for (int p = 1; p <= c.last; ++p) {
        const int32_t level = c.level[p];
        if (level == 0) continue;
        const int32_t context = ContextOf(kContextRows[p], x);
        Emit(runSlot, p - previous - 1);
        Emit(LevelSlot(context), level + 1024);
        x[p + 1] = level;
        runSlot = NextRunSlot(context);
        previous = p;
        r[Zigzag[p]] = level * (1 << shift[Zigzag[p]]);
    }
    if (previous < 63) Emit(runSlot, 63);
    if (previous == 0) {
        // DC and end symbol only: the block is L0 in every sample.
        FillBlock8x8(cur_ + offset_, stride_, static_cast<uint8_t>(l0_));
        return;
    }
    alignas(32) int32_t values[64];
    dsp_->InverseTransform8x8(r, values);
    dsp_->StoreBlock8x8(values, cur_ + offset_, stride_);
}

}  // namespace vorma::codec
