// Constant tables shared by the block kernels, the decoder and the encoder: scan order,
// quantiser shifts and the integer cosine kernel of the 8x8 transforms.
#pragma once

#include <cstdint>

namespace vorma::codec {

// Natural index of the coefficient at each scan position (JPEG zigzag), and its inverse.
extern const uint8_t Zigzag[64];
extern const uint8_t InvZigzag[64];
// The scan-order bits of a mask of natural coefficient indices. Out of line, so that files
// built for different instruction sets share no code.
uint64_t ScanOrderMask(uint64_t natural);
// log2 of the step size per quantiser index (0 coarsest ... 3 finest) and natural index.
extern const uint8_t QuantShift[4][64];

// True for the coefficients with exactly one of u, v equal to 0.
inline bool IsEdgeCoefficient(int k) {
    return (k != 0) && ((k < 8) || ((k & 7) == 0));
}

// K(u, v, i, j) as TransformMatrix()[8u + v][8i + j]: 256 for DC, R(A) or R(B) on the edges,
// R(A - B) + R(A + B) inside. Every entry fits in 16 bits.
const int16_t (&TransformMatrix())[64][64];

// round(256 cos(m pi / 16)) for any integer m.
int CosineTable(int m);

}  // namespace vorma::codec
