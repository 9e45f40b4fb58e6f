// The motion search's patterns at the picture's strides, and the proof that the wide luma
// stages cannot pay, which spares them for most blocks.
#include "codec/EncoderMotionSearch.h"

#include <algorithm>

namespace vorma::codec {

using namespace motion_search;

void ContextEncoder::BuildPatterns() {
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

}  // namespace vorma::codec
