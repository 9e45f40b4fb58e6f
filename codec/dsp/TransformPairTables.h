// The transform kernel rearranged for vector multiply-adds of 16-bit pairs: both transforms
// split the 8x8 block into four parity quadrants of 4x4 (mirror symmetry of the kernel), and
// each quadrant is a 16 x 16 matrix applied to 16 inputs.
#pragma once

#include <cstdint>

namespace vorma::codec {

// [quadrant][input pair][output group][lane pair]: quadrant = 2 * (u & 1) + (v & 1); a pair
// holds inputs 2p and 2p + 1 of the quadrant; an output group is one row of four results.
// Forward: inputs are the 4x4 folded samples (index 4i + j), outputs S(pu + 2a, pv + 2b) with
// group a and lane b. Inverse: inputs are G(pu + 2a, pv + 2b) (index 4a + b), outputs the
// partial sums for sample (i, j), group i and lane j, of the top-left 4x4 corner.
struct TransformPairTables {
    alignas(64) int16_t forward[4][8][4][8];
    alignas(64) int16_t inverse[4][8][4][8];
};

// The inverse transform one coefficient at a time, for blocks with few nonzero ones: per
// natural index, its kernel over the top-left 4x4 samples (index 4i + j) and the signs it
// takes in the mirrored corners (rows 7 - i, columns 7 - j, both), -1 or 1.
struct SparseInverseTables {
    alignas(32) int32_t corner[64][16];
    alignas(16) int32_t signs[64][4];  // bottom-left, top-right, bottom-right, unused
};

extern const SparseInverseTables kSparseInverseTables;

// Constant-initialised: no start-up code and no guard on the kernels' path.
extern const TransformPairTables kTransformPairTables;

}  // namespace vorma::codec
