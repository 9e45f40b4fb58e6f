/*
 * Supplies the constants that the transforms and quantisers index: the scan order and its inverse,
 * the quantiser shifts and the 64 x 64 cosine kernel. The first three are plain arrays, while the
 * kernel is computed from CosineTable on the first call to TransformMatrix and shared from then
 * on. Zigzag and InvZigzag must stay exact inverses, or scan masks would point at the wrong
 * levels.
 */
#include "codec/dsp/CodecTables.h"

namespace vorma::codec {

const uint8_t Zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                            12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                            35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                            58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

uint64_t ScanOrderMask(uint64_t natural) {
    uint64_t scan = 0;
    // Each pass clears the lowest set bit, so an empty mask returns 0 and __builtin_ctzll,
    // undefined for 0, never sees it. Natural bits 1 and 8 (0x102) move to scan bits 1 and 2,
    // giving 0x6.
    for (; natural != 0; natural &= natural - 1)
        scan |= uint64_t{1} << InvZigzag[__builtin_ctzll(natural)];
    return scan;
}

namespace {

struct MatrixHolder {
    int16_t m[64][64];
    MatrixHolder() {
        for (int u = 0; u < 8; ++u)
            for (int v = 0; v < 8; ++v)
                for (int i = 0; i < 8; ++i)
                    for (int j = 0; j < 8; ++j) {
                        const int a = (2 * i + 1) * u;
                        const int b = (2 * j + 1) * v;
                        int k;
                        // The inner case uses cos(A - B) + cos(A + B) = 2 cos A cos B. Edge
                        // entries lack a factor of sqrt(2), which the transforms apply afterwards
                        // as 181 / 128. For u = v = 1 and i = j = 0 the entry is 256 + 237 = 493.
                        if (u == 0 && v == 0)
                            k = 256;
                        else if (u == 0)
                            k = CosineTable(b);
                        else if (v == 0)
                            k = CosineTable(a);
                        else
                            k = CosineTable(a - b) + CosineTable(a + b);
                        m[8 * u + v][8 * i + j] = static_cast<int16_t>(k);
                    }
    }
};

}  // namespace

const uint8_t InvZigzag[64] = {0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42,
                               3,  8,  12, 17, 25, 30, 41, 43, 9,  11, 18, 24, 31, 40, 44, 53,
                               10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38, 46, 51, 55, 60,
                               21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63};

// Each row is in natural order, so index 0 q = 0 at k = 63 has shift 8, a step of 256.
// QuantizeBlock_C skips entry 0 and shifts DC by a fixed 3.
const uint8_t QuantShift[4][64] = {
    {4, 4, 4, 5, 5, 6, 6, 7, 4, 4, 5, 5, 6, 6, 6, 7, 4, 5, 5, 6, 6, 6,
     7, 7, 5, 5, 6, 6, 6, 7, 7, 8, 5, 6, 6, 6, 7, 8, 8, 8, 6, 6, 6, 7,
     8, 8, 8, 8, 6, 6, 7, 7, 8, 8, 8, 8, 7, 7, 7, 8, 8, 8, 8, 8},
    {4, 4, 4, 4, 5, 5, 6, 6, 4, 4, 4, 5, 5, 6, 6, 6, 4, 4, 4, 5, 6, 6,
     7, 6, 4, 5, 5, 5, 6, 7, 7, 7, 5, 5, 5, 6, 7, 7, 7, 7, 5, 5, 6, 6,
     7, 7, 7, 7, 6, 6, 7, 7, 7, 7, 7, 7, 6, 7, 7, 7, 7, 7, 7, 7},
    {3, 3, 3, 3, 4, 5, 5, 5, 3, 3, 3, 4, 4, 5, 5, 5, 3, 3, 3, 4, 5, 5,
     5, 5, 3, 3, 4, 4, 5, 6, 6, 5, 4, 4, 5, 5, 5, 6, 6, 6, 4, 4, 5, 5,
     6, 6, 6, 6, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6},
    {1, 0, 0, 0, 1, 1, 2, 2, 0, 0, 0, 1, 1, 1, 2, 2, 0, 0, 0, 1, 1, 2,
     2, 2, 0, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 2, 2, 2, 2, 2, 1, 1, 2, 2,
     2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
};

int CosineTable(int m) {
    static const int r[9] = {256, 251, 237, 213, 181, 142, 98, 50, 0};
    // Folds the angle into the stored quarter wave: period 32, mirrored about 16, negated about 8.
    // The remainder of a negative m is negative, hence the added 32. For example, -21 becomes 11
    // and returns -r[5] = -142.
    m %= 32;
    if (m < 0) m += 32;
    if (m > 16) m = 32 - m;
    return m > 8 ? -r[16 - m] : r[m];
}

const int16_t (&TransformMatrix())[64][64] {
    static const MatrixHolder holder;
    return holder.m;
}

}  // namespace vorma::codec
