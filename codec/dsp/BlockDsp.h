// Table of the codec's hot 8x8 block kernels and colour conversions, filled once at start-up.
// Scalar versions come first; vector versions for a CPU replace entries in InitDsp().
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorma::codec {

// Sample blocks and coefficient blocks are 64 int32 values, index 8 * row + column
// (coefficients in natural order, 8 * u + v).
using ForwardTransformFn = void (*)(const int32_t* samples, int32_t* coefficients);
using InverseTransformFn = void (*)(const int32_t* coefficients, int32_t* values);
// Levels of natural-order coefficients for one of the four shift tables, in natural order
// too (levels[0] is the DC level). Returns where the AC levels are nonzero in scan order: bit
// p (1 ... 63) set where levels[Zigzag[p]] != 0.
using QuantizeBlockFn = uint64_t (*)(const int32_t* coefficients, int32_t* levels, int q);
// QuantizeBlock, and in the same pass what keeping the levels can take off a rate-distortion
// cost 256 x distortion + price x kept levels: gain = the sum over k >= 1 of
// max(0, 256 x (c^2 - (c - reconstruction)^2) - price), each term formed modulo 2^32 and
// read as signed, the sum modulo 2^32.
using QuantizeBlockGainFn = uint64_t (*)(const int32_t* coefficients, int32_t* levels, int q,
                                         uint32_t price, uint32_t* gain);
using LoadBlockFn = void (*)(const uint8_t* source, ptrdiff_t stride, int32_t* block);
// Writes ClampToByte(values) into an 8x8 block of a plane.
using StoreBlockFn = void (*)(const int32_t* values, uint8_t* destination, ptrdiff_t stride);
using CopyBlockFn = void (*)(uint8_t* destination, const uint8_t* source, ptrdiff_t stride);
using BlockDistortionFn = uint32_t (*)(const uint8_t* a, const uint8_t* b, ptrdiff_t stride);
using BlockMeanFn = int (*)(const uint8_t* block, ptrdiff_t stride);
using BlockSumFn = int (*)(const uint8_t* block, ptrdiff_t stride);
// CopyBlock8x8, returning the copy's BlockMean8x8: what every copied block of a plane needs
// for the DC prediction, without reading it back.
using CopyBlockMeanFn = int (*)(uint8_t* destination, const uint8_t* source, ptrdiff_t stride);
// Distortions of block a against the eight blocks b + offsets[k], all at one stride, and the
// index of the first smallest: the motion searches measure their patterns eight positions
// at a time.
using BlockDistortionx8Fn = int (*)(const uint8_t* a, const uint8_t* b, ptrdiff_t stride,
                                    const ptrdiff_t* offsets, uint32_t* distortions);

// Frame buffer to planes for one band of picture rows (4 rows in format 5, 2 in format 3).
// bgr points at the band's first frame-buffer row; cells is the number of chroma samples.
using BgrToPlanesBandFn = void (*)(const uint8_t* bgr, ptrdiff_t bgrStride, uint8_t* y,
                                   ptrdiff_t yStride, uint8_t* u, uint8_t* v, int cells);
// Planes to frame buffer for one band (cells = chroma samples, each 4 or 2 columns wide).
using PlanesToBgrBandFn = void (*)(const uint8_t* y, ptrdiff_t yStride, const uint8_t* u,
                                   const uint8_t* v, uint8_t* bgr, ptrdiff_t bgrStride, int cells);
// Grey pictures: one run of pixels in memory order.
using BgrToGreyFn = void (*)(const uint8_t* bgr, uint8_t* y, size_t pixels);
using GreyToBgrFn = void (*)(const uint8_t* y, uint8_t* bgr, size_t pixels);

struct BlockDsp {
    ForwardTransformFn ForwardTransform8x8;
    InverseTransformFn InverseTransform8x8;
    QuantizeBlockFn QuantizeBlock;
    QuantizeBlockGainFn QuantizeBlockGain;
    LoadBlockFn LoadBlock8x8;
    StoreBlockFn StoreBlock8x8;
    CopyBlockFn CopyBlock8x8;
    BlockDistortionFn BlockSSD8x8;
    BlockDistortionx8Fn BlockSSD8x8x8;
    BlockDistortionFn QuadrantMaxSSD8x8;
    BlockDistortionx8Fn QuadrantMaxSSD8x8x8;
    BlockMeanFn BlockMean8x8;
    BlockSumFn BlockSum8x8;
    CopyBlockMeanFn CopyBlockMean8x8;
    BgrToPlanesBandFn BgrToPlanesBand5;
    BgrToPlanesBandFn BgrToPlanesBand3;
    PlanesToBgrBandFn PlanesToBgrBand5;
    PlanesToBgrBandFn PlanesToBgrBand3;
    BgrToGreyFn BgrToGrey;
    GreyToBgrFn GreyToBgr;
};

// Fills a table with the plain C++ kernels only (what vector versions are checked against).
void InitScalarDsp(BlockDsp& dsp);

// Instruction sets the kernels come in, each including the ones before it.
enum class DspLevel { Scalar, Sse2, Avx2, Avx512 };

// The highest level this CPU runs (Scalar on machines without x86 vector kernels).
DspLevel CpuDspLevel();

// Fills a table with the best kernels up to min(level, CpuDspLevel()), so tests and
// benchmarks can compare the levels one against another.
void InitDsp(BlockDsp& dsp, DspLevel level);

// The table the codec uses: scalar kernels, upgraded to the best vector versions the CPU
// runs. Built on first use, thread-safe, read-only afterwards.
const BlockDsp& Dsp();

// Scalar kernels, one family per file, exposed so tests and benchmarks can call them directly.
void ForwardTransform8x8_C(const int32_t* samples, int32_t* coefficients);
void InverseTransform8x8_C(const int32_t* coefficients, int32_t* values);
uint64_t QuantizeBlock_C(const int32_t* coefficients, int32_t* levels, int q);
uint64_t QuantizeBlockGain_C(const int32_t* coefficients, int32_t* levels, int q, uint32_t price,
                             uint32_t* gain);
void LoadBlock8x8_C(const uint8_t* source, ptrdiff_t stride, int32_t* block);
void StoreBlock8x8_C(const int32_t* values, uint8_t* destination, ptrdiff_t stride);
void CopyBlock8x8_C(uint8_t* destination, const uint8_t* source, ptrdiff_t stride);
uint32_t BlockSSD8x8_C(const uint8_t* a, const uint8_t* b, ptrdiff_t stride);
int BlockSSD8x8x8_C(const uint8_t* a, const uint8_t* b, ptrdiff_t stride, const ptrdiff_t* offsets,
                    uint32_t* ssd);
uint32_t QuadrantMaxSSD8x8_C(const uint8_t* a, const uint8_t* b, ptrdiff_t stride);
int QuadrantMaxSSD8x8x8_C(const uint8_t* a, const uint8_t* b, ptrdiff_t stride,
                          const ptrdiff_t* offsets, uint32_t* distortions);
int BlockMean8x8_C(const uint8_t* block, ptrdiff_t stride);
// Index of the first smallest of eight values.
int FirstSmallestOf8(const uint32_t* values);
int BlockSum8x8_C(const uint8_t* block, ptrdiff_t stride);
int CopyBlockMean8x8_C(uint8_t* destination, const uint8_t* source, ptrdiff_t stride);
void BgrToPlanesBand5_C(const uint8_t* bgr, ptrdiff_t bgrStride, uint8_t* y, ptrdiff_t yStride,
                        uint8_t* u, uint8_t* v, int cells);
void BgrToPlanesBand3_C(const uint8_t* bgr, ptrdiff_t bgrStride, uint8_t* y, ptrdiff_t yStride,
                        uint8_t* u, uint8_t* v, int cells);
void PlanesToBgrBand5_C(const uint8_t* y, ptrdiff_t yStride, const uint8_t* u, const uint8_t* v,
                        uint8_t* bgr, ptrdiff_t bgrStride, int cells);
void PlanesToBgrBand3_C(const uint8_t* y, ptrdiff_t yStride, const uint8_t* u, const uint8_t* v,
                        uint8_t* bgr, ptrdiff_t bgrStride, int cells);
void BgrToGrey_C(const uint8_t* bgr, uint8_t* y, size_t pixels);
void GreyToBgr_C(const uint8_t* y, uint8_t* bgr, size_t pixels);

inline void FillBlock8x8(uint8_t* destination, ptrdiff_t stride, uint8_t value) {
    for (int i = 0; i < 8; ++i, destination += stride)
        for (int j = 0; j < 8; ++j) destination[j] = value;
}

inline int ClampToByte(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

}  // namespace vorma::codec
