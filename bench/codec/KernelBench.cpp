// Speed of each block kernel: the plain C++ version and the one the codec's table selects
// (the same until vector versions are added).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "codec/dsp/BlockDsp.h"

using namespace vorma::codec;

namespace {

constexpr ptrdiff_t kStride = 640;

// Input shared by the block benchmarks. a and b hold nine rows plus 64 bytes because
// EightPositions reaches one row further down than a single 8x8 block does.
struct Data {
    std::vector<uint8_t> a, b, dst;
    int32_t samples[64], coefficients[64], sparse[64];
    Data() : a(kStride * 9 + 64), b(kStride * 9 + 64), dst(kStride * 8 + 64) {
        uint32_t s = 5;
        // One generator runs on from a into b, so the two differ, and its fixed seed gives the
        // same bytes in each run. The top byte is used because the low bits of such a generator
        // repeat quickly.
        for (auto* v : {&a, &b})
            for (auto& x : *v) x = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
        for (int k = 0; k < 64; ++k) samples[k] = a[k];
        // The plain transform makes the coefficients for both table choices, so both are timed on
        // the same input.
        ForwardTransform8x8_C(samples, coefficients);
        std::memset(sparse, 0, sizeof sparse);
        // Non-zero values stand only in the top-left 2x2 corner: indices 0 and 1 in the first row
        // of eight, 8 and 9 in the second.
        sparse[0] = 1000, sparse[1] = -40, sparse[8] = 24, sparse[9] = 8;
    }
};

Data& D() {
    static Data d;
    return d;
}

// Argument 0 picks a table that InitScalarDsp fills once, on the first call; any other value picks
// the one from Dsp().
const BlockDsp& Table(const benchmark::State& s) {
    static BlockDsp scalar = [] {
        BlockDsp t{};
        InitScalarDsp(t);
        return t;
    }();
    return s.range(0) ? Dsp() : scalar;
}

void BM_ForwardTransform8x8(benchmark::State& s) {
    // Fetched ahead of the loop, so that choosing the table is not part of the timed work.
    const auto f = Table(s).ForwardTransform8x8;
    int32_t out[64];
    for (auto _ : s) {
        f(D().samples, out);
        benchmark::DoNotOptimize(out);
    }
}
void BM_InverseTransform8x8Dense(benchmark::State& s) {
    const auto f = Table(s).InverseTransform8x8;
    int32_t out[64];
    for (auto _ : s) {
        f(D().coefficients, out);
        benchmark::DoNotOptimize(out);
    }
}
void BM_InverseTransform8x8Sparse(benchmark::State& s) {
    const auto f = Table(s).InverseTransform8x8;
    int32_t out[64];
    for (auto _ : s) {
        f(D().sparse, out);
        benchmark::DoNotOptimize(out);
    }
}
void BM_QuantizeBlock(benchmark::State& s) {
    const auto f = Table(s).QuantizeBlock;
    int32_t out[64];
    for (auto _ : s) {
        f(D().coefficients, out, 1);
        benchmark::DoNotOptimize(out);
    }
}
void BM_QuantizeBlockGain(benchmark::State& s) {
    const auto f = Table(s).QuantizeBlockGain;
    int32_t out[64];
    uint32_t gain = 0;
    for (auto _ : s) {
        // The return value and the block are both marked as used, so neither result can be
        // dropped. gain carries over from one iteration to the next.
        benchmark::DoNotOptimize(f(D().coefficients, out, 1, 70 * 1500, &gain));
        benchmark::DoNotOptimize(out);
    }
}
void BM_BlockSSD8x8(benchmark::State& s) {
    const auto f = Table(s).BlockSSD8x8;
    for (auto _ : s) benchmark::DoNotOptimize(f(D().a.data(), D().b.data() + 1, kStride));
}
void EightPositions(benchmark::State& s, BlockDistortionx8Fn f) {
    // Four neighbouring columns on each of two rows. The farthest block starts at 1 + 643 in b and
    // ends at 644 + 7 * 640 + 7 = 5131, inside the 5824 bytes allocated.
    const ptrdiff_t offsets[8] = {0, 1, 2, 3, kStride, kStride + 1, kStride + 2, kStride + 3};
    uint32_t distortions[8];
    for (auto _ : s) {
        f(D().a.data(), D().b.data() + 1, kStride, offsets, distortions);
        benchmark::DoNotOptimize(distortions);
    }
}
void BM_BlockSSD8x8x8(benchmark::State& s) {
    EightPositions(s, Table(s).BlockSSD8x8x8);
}
void BM_QuadrantMaxSSD8x8x8(benchmark::State& s) {
    EightPositions(s, Table(s).QuadrantMaxSSD8x8x8);
}
void BM_QuadrantMaxSSD8x8(benchmark::State& s) {
    const auto f = Table(s).QuadrantMaxSSD8x8;
    for (auto _ : s) benchmark::DoNotOptimize(f(D().a.data(), D().b.data() + 1, kStride));
}
void BM_CopyBlock8x8(benchmark::State& s) {
    const auto f = Table(s).CopyBlock8x8;
    for (auto _ : s) {
        f(D().dst.data(), D().a.data() + 3, kStride);
        // The result is in memory, not in a return value: this makes the compiler assume the
        // written bytes are read.
        benchmark::ClobberMemory();
    }
}
void BM_BlockMean8x8(benchmark::State& s) {
    const auto f = Table(s).BlockMean8x8;
    for (auto _ : s) benchmark::DoNotOptimize(f(D().a.data(), kStride));
}
void BM_CopyBlockMean8x8(benchmark::State& s) {
    const auto f = Table(s).CopyBlockMean8x8;
    for (auto _ : s) benchmark::DoNotOptimize(f(D().dst.data(), D().a.data() + 3, kStride));
}
// One band of a 640-wide picture. The vector versions prefetch the next band, so the buffer
// holds one: a prefetch into memory that is not mapped costs as much as the band itself.
void BM_BgrToPlanesBand5(benchmark::State& s) {
    const auto f = Table(s).BgrToPlanesBand5;
    // Eight rows of 1920 bytes: four make the band, matching the four rows of y, and four are the
    // band after it.
    std::vector<uint8_t> bgr(640 * 3 * 8, 100), y(640 * 4), u(160), v(160);
    for (auto _ : s) {
        f(bgr.data(), 640 * 3, y.data(), 640, u.data(), v.data(), 160);
        benchmark::ClobberMemory();
    }
}
void BM_PlanesToBgrBand3(benchmark::State& s) {
    const auto f = Table(s).PlanesToBgrBand3;
    std::vector<uint8_t> bgr(640 * 3 * 2), y(640 * 2, 90), u(320, 100), v(320, 160);
    for (auto _ : s) {
        f(y.data(), 640, u.data(), v.data(), bgr.data(), 640 * 3, 320);
        benchmark::ClobberMemory();
    }
}

// Registers a kernel twice, as table:0 and table:1, the argument that Table reads.
#define KERNEL(name) BENCHMARK(name)->Arg(0)->Arg(1)->ArgName("table")
KERNEL(BM_ForwardTransform8x8);
KERNEL(BM_InverseTransform8x8Dense);
KERNEL(BM_InverseTransform8x8Sparse);
KERNEL(BM_QuantizeBlock);
KERNEL(BM_QuantizeBlockGain);
KERNEL(BM_BlockSSD8x8);
KERNEL(BM_BlockSSD8x8x8);
KERNEL(BM_QuadrantMaxSSD8x8);
KERNEL(BM_QuadrantMaxSSD8x8x8);
KERNEL(BM_CopyBlock8x8);
KERNEL(BM_BlockMean8x8);
KERNEL(BM_CopyBlockMean8x8);
KERNEL(BM_BgrToPlanesBand5);
KERNEL(BM_PlanesToBgrBand3);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
