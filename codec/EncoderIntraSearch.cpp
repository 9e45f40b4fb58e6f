// The encoder's intra coding: the four quantiser candidates of a block with their
// coefficient trimming, the early stops that spare most of them, and coding the chosen one.
#include <algorithm>
#include <cstdlib>

#include "codec/ContextEncoder.h"
#include "codec/dsp/BlockDsp.h"
#include "codec/dsp/CodecTables.h"

namespace vorma::codec {

namespace {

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

}  // namespace

const ContextRow* ContextEncoder::CandidateContextRows() {
    static const NaturalContextRows table;
    return table.rows;
}

namespace {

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

}  // namespace vorma::codec
