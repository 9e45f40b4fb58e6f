// The encoder's whole-sample motion search: its fixed patterns and the measurements the
// mode decision makes with them. Private to the encoder's sources; the measuring members
// are inline here because the mode decision calls them dozens of times per block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/ContextEncoder.h"
#include "codec/dsp/BlockDsp.h"

namespace vorma::codec::motion_search {

// A symbol costs at most 6144: 3328 for a frequency of 1 in a total of 8192 plus 2816 for
// the uniform choice among 2048 raw values after an escape. A motion candidate codes three.
inline constexpr uint64_t kMaxSymbolBits = 6144;
inline constexpr uint64_t kMaxMotionRate = 3 * kMaxSymbolBits;
inline constexpr uint32_t kMaxBlockSSD = 64 * 255 * 255;

struct Offset {
    int8_t x, y;
};

// Luma: A around the predicted position, B around the best of A, C a wide ring (its first
// entry is the unconditional start), D around the best of C. Chroma: E around the block.
// The predicted position itself is A's start value: it can never win and is not measured
// again. The last entry of A, B, D and E, (0, 0), is where the search stays when none of
// the others improves on the start.
inline constexpr Offset kPatternA[] = {{-2, -2}, {0, -2}, {2, -2}, {-2, 0}, {2, 0},
                                       {-2, 2},  {0, 2},  {2, 2},  {0, 0}};
inline constexpr Offset kPatternB[] = {{1, 0},   {1, 1},  {0, 1},  {-1, 1}, {-1, 0},
                                       {-1, -1}, {0, -1}, {1, -1}, {0, 0}};
inline constexpr Offset kPatternC[] = {{8, 0},  {6, 6},   {0, 8},  {-6, 6},
                                       {-8, 0}, {-6, -6}, {0, -8}, {6, -6}};
inline constexpr Offset kPatternD[] = {{3, 0},   {2, 2},  {0, 3},  {-2, 2}, {-3, 0},
                                       {-2, -2}, {0, -3}, {2, -2}, {0, 0}};
inline constexpr Offset kPatternE[] = {
    {1, 0},   {-1, 0}, {0, -1}, {0, 1},  {1, 1},   {-1, 1}, {-1, -1}, {1, -1}, {-2, 0},
    {2, 0},   {0, 2},  {0, -2}, {2, -1}, {-2, -1}, {-2, 1}, {2, 1},   {1, 2},  {-1, 2},
    {-1, -2}, {1, -2}, {-3, 0}, {-3, 1}, {-3, -1}, {3, 0},  {3, 1},   {3, -1}, {-2, 2},
    {-2, -2}, {2, 2},  {2, -2}, {4, 0},  {-4, 0},  {0, 0}};

}  // namespace vorma::codec::motion_search

namespace vorma::codec {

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

inline uint32_t ContextEncoder::MotionBits(int32_t dx, int32_t dy) const {
    if (kind_ == PlaneY)
        return Bits(SlotMode, 1) + Bits(SlotLumaDx, dx + 32) + Bits(SlotLumaDy, dy + 32);
    return Bits(SlotMode, 1) + Bits(SlotChromaDx, dx + 8) + Bits(SlotChromaDy, dy + 8);
}

}  // namespace vorma::codec
