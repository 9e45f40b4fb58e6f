// Plain C++ 8x8 block copy, load, store, mean and distortion kernels.
#include <cstring>

#include "codec/dsp/BlockDsp.h"

namespace vorma::codec {

// Bytes widen to 0 ... 255 with no offset subtracted. The output is always packed at 8 * i + j,
// whatever the stride of the source plane.
void LoadBlock8x8_C(const uint8_t* source, ptrdiff_t stride, int32_t* block) {
    for (int i = 0; i < 8; ++i, source += stride)
        for (int j = 0; j < 8; ++j) block[8 * i + j] = source[j];
}

// Values outside the byte range saturate instead of wrapping: -3 is stored as 0 and 300 as 255.
void StoreBlock8x8_C(const int32_t* values, uint8_t* destination, ptrdiff_t stride) {
    for (int i = 0; i < 8; ++i, destination += stride)
        for (int j = 0; j < 8; ++j)
            destination[j] = static_cast<uint8_t>(ClampToByte(values[8 * i + j]));
}

// One stride steps both pointers, so source and destination must share a row pitch. Because of
// memcpy, their rows may have any alignment but must not overlap.
void CopyBlock8x8_C(uint8_t* destination, const uint8_t* source, ptrdiff_t stride) {
    for (int i = 0; i < 8; ++i, destination += stride, source += stride)
        std::memcpy(destination, source, 8);
}

namespace {

// Gathering both blocks into contiguous arrays first lets compilers vectorise the sums.
inline void Gather(const uint8_t* a, const uint8_t* b, ptrdiff_t stride, uint8_t* x, uint8_t* y) {
    for (int i = 0; i < 8; ++i) {
        std::memcpy(x + 8 * i, a + i * stride, 8);
        std::memcpy(y + 8 * i, b + i * stride, 8);
    }
}

}  // namespace

// The largest possible sum, 64 * 255 * 255 = 4161600, fits easily in 32 bits.
uint32_t BlockSSD8x8_C(const uint8_t* a, const uint8_t* b, ptrdiff_t stride) {
    uint8_t x[64], y[64];
    Gather(a, b, stride, x, y);
    uint32_t sum = 0;
    for (int k = 0; k < 64; ++k) {
        const int d = int{x[k]} - int{y[k]};
        sum += static_cast<uint32_t>(d * d);
    }
    return sum;
}

// Block a stays fixed while each offset, in bytes and possibly negative, moves b. Both arrays need
// eight entries.
int BlockSSD8x8x8_C(const uint8_t* a, const uint8_t* b, ptrdiff_t stride, const ptrdiff_t* offsets,
                    uint32_t* ssd) {
    for (int k = 0; k < 8; ++k) ssd[k] = BlockSSD8x8_C(a, b + offsets[k], stride);
    return FirstSmallestOf8(ssd);
}

// Takes the worst of the four 4x4 sums, so the result lies between a quarter of BlockSSD8x8_C and
// all of it, the latter when the whole error sits in one quadrant.
uint32_t QuadrantMaxSSD8x8_C(const uint8_t* a, const uint8_t* b, ptrdiff_t stride) {
    uint8_t x[64], y[64];
    Gather(a, b, stride, x, y);
    uint32_t sq[64];
    for (int k = 0; k < 64; ++k) {
        const int d = int{x[k]} - int{y[k]};
        sq[k] = static_cast<uint32_t>(d * d);
    }
    uint32_t q[4] = {0, 0, 0, 0};
    // Quadrants are numbered in raster order: row 5, column 2 gives 1 * 2 + 0 = 2, the bottom left
    // one.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) q[(i >> 2) * 2 + (j >> 2)] += sq[8 * i + j];
    uint32_t m = q[0];
    for (int k = 1; k < 4; ++k)
        if (q[k] > m) m = q[k];
    return m;
}

int QuadrantMaxSSD8x8x8_C(const uint8_t* a, const uint8_t* b, ptrdiff_t stride,
                          const ptrdiff_t* offsets, uint32_t* distortions) {
    for (int k = 0; k < 8; ++k) distortions[k] = QuadrantMaxSSD8x8_C(a, b + offsets[k], stride);
    return FirstSmallestOf8(distortions);
}

int FirstSmallestOf8(const uint32_t* values) {
    int index = 0;
    // The strict comparison keeps the earlier index on a tie, so equal distortions resolve to the
    // lowest k.
    for (int k = 1; k < 8; ++k) index = values[k] < values[index] ? k : index;
    return index;
}

int BlockSum8x8_C(const uint8_t* block, ptrdiff_t stride) {
    int sum = 0;
    for (int i = 0; i < 8; ++i, block += stride)
        for (int j = 0; j < 8; ++j) sum += block[j];
    return sum;
}

int BlockMean8x8_C(const uint8_t* block, ptrdiff_t stride) {
    // Adding 32, half of 64, rounds to nearest with halves up: a sum of 96 (mean 1.5) gives 128 >>
    // 6 = 2.
    return (BlockSum8x8_C(block, stride) + 32) >> 6;
}

int CopyBlockMean8x8_C(uint8_t* destination, const uint8_t* source, ptrdiff_t stride) {
    CopyBlock8x8_C(destination, source, stride);
    return BlockMean8x8_C(destination, stride);
}

}  // namespace vorma::codec
