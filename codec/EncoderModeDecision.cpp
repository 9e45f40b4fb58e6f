// The encoder's choice for each block of an inter frame between copy, motion and intra,
// from cheap to dear with an exit as soon as a candidate beats the block's threshold, and
// coding the copy and motion blocks it chooses.
#include <algorithm>

#include "codec/ContextEncoder.h"
#include "codec/EncoderMotionSearch.h"
#include "codec/dsp/BlockDsp.h"

namespace vorma::codec {

using namespace motion_search;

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

uint32_t ContextEncoder::ChooseInterMode(int64_t threshold, uint32_t js,
                                         const MotionCandidate& motion) {
    uint32_t ji = 0;
    int qi = 0;
    if (SearchIntra(threshold, std::min(js, motion.j), ji, qi)) return ji;
    if (js > motion.j) {
        if (motion.j <= ji) {
            CodeMotion(motion.predicted, motion.dx, motion.dy, motion.px, motion.py);
            return motion.j;
        }
    } else if (js <= ji) {
        CodeCopy();
        return js;
    }
    CodeIntra(qi);
    return ji;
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
    return ChooseInterMode(threshold, js, {predicted, mx, my, px, py, jm});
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
    return ChooseInterMode(threshold, js, {offset_, vx, vy, 0, 0, jm});
}

}  // namespace vorma::codec
