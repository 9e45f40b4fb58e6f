// Times each block kernel and colour conversion of the kernel table at every instruction-set
// level this CPU runs (scalar, SSE2, AVX2), on one core, with the codec's own data shapes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "codec/dsp/BlockDsp.h"
#include "codec/dsp/CodecTables.h"

using namespace vorma::codec;

namespace {

// Sizes the shared buffers and gives the row stride: rows follow each other without padding, so
// the pixel below any pixel is 640 bytes further on.
constexpr int kWidth = 640;  // one picture row of the largest size the phone sends
constexpr ptrdiff_t kStride = kWidth;
// Four neighbouring columns on two rows. From a base at column 9 of row 0, the last candidate
// starts at column 12 of row 1 and its 8 x 8 block ends at column 19 of row 8, inside the 16 rows
// of the planes.
constexpr ptrdiff_t kEightOffsets[8] = {0, 1, 2, 3, kStride, kStride + 1, kStride + 2, kStride + 3};

// Inputs and outputs of all kernels. The buffers are declared below the constructor, but their
// initialisers run before its body, so the body can fill them straight away.
struct Data {
    Data() {
        // The fixed seed gives each run of the program the same data, so timings of different runs
        // can be compared.
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> byte(0, 255), noise(-6, 6), pick(1, 63);
        for (auto& b : plane) b = static_cast<uint8_t>(byte(rng));
        // The second plane is the first with noise of at most 6 either way. The sum is an int, so
        // 253 + 6 = 259 is clamped to 255 and does not wrap to 3.
        for (size_t i = 0; i < plane.size(); ++i)
            other[i] = static_cast<uint8_t>(std::clamp(plane[i] + noise(rng), 0, 255));
        for (auto& b : bgr) b = static_cast<uint8_t>(byte(rng));
        for (int k = 0; k < 64; ++k) samples[k] = byte(rng);
        // The table must be filled before the transform is called through it. Taking the
        // coefficients from the scalar kernel gives all levels the same input.
        InitScalarDsp(scalar);
        scalar.ForwardTransform8x8(samples.data(), coefficients.data());
        for (int k = 0; k < 64; ++k) {
            // Dense: a block quantised at the finest step. Sparse: DC and a few low terms,
            // what intra blocks of camera pictures mostly carry.
            dense[k] = (coefficients[k] >> QuantShift[3][k]) << QuantShift[3][k];
            sparse[k] = 0;
        }
        // The first coefficient goes back to its unrounded value.
        dense[0] = coefficients[0];
        // Only positions 0, 1, 8 and 9 are non-zero: the 2 x 2 corner of the 8 x 8 block.
        sparse[0] = 1016;
        sparse[1] = -96;
        sparse[8] = 64;
        sparse[9] = -32;
        // Alternates around 128 with a shrinking, then growing swing: 224 for k = 0, 35 for k = 1,
        // 128 for k = 32, 221 for k = 63. The values all fit a byte.
        for (int k = 0; k < 64; ++k) values[k] = 128 + 3 * (k - 32) * ((k & 1) ? 1 : -1);
    }
    std::vector<uint8_t> plane = std::vector<uint8_t>(kStride * 16);
    std::vector<uint8_t> other = std::vector<uint8_t>(kStride * 16);
    std::vector<uint8_t> planeOut = std::vector<uint8_t>(kStride * 16);
    // Four rows of pixels, the tallest band a conversion handles here. The conversions to
    // blue-green-red write this buffer too, so those from it read whatever was left last.
    std::vector<uint8_t> bgr = std::vector<uint8_t>(3 * kWidth * 4);
    // Two halves of one row each: the first chroma plane starts at 0, the second at kWidth.
    std::vector<uint8_t> chroma = std::vector<uint8_t>(2 * kWidth);
    std::array<int32_t, 64> samples{}, coefficients{}, dense{}, sparse{}, values{}, out{};
    std::array<uint32_t, 8> distortions{};
    BlockDsp scalar{};
};

// Built on the first call, which Run makes before its timed loop, so filling the buffers is not
// measured. The reference is not const because the kernels write their results here.
Data& Shared() {
    static Data data;
    return data;
}

// One kernel call on the shared data; returns the items (blocks or pixels) it handles.
using Call = std::function<int(const BlockDsp&, Data&)>;

// The call goes through std::function, whose small cost is part of each measured time and weighs
// most on the shortest kernels.
struct Kernel {
    const char* name;
    Call call;
};

// main registers each entry at each level the CPU has, so a new kernel needs only a new entry.
// Results returned by value go through DoNotOptimize; results written to the shared buffers are
// kept by ClobberMemory in Run.
const Kernel kKernels[] = {
    {"ForwardTransform8x8",
     [](const BlockDsp& d, Data& x) {
         d.ForwardTransform8x8(x.samples.data(), x.out.data());
         return 1;
     }},
    {"InverseTransform8x8/dense",
     [](const BlockDsp& d, Data& x) {
         // The same kernel is timed on dense and on sparse input, so a cost that depends on the
         // number of non-zero coefficients shows as a difference between the two.
         d.InverseTransform8x8(x.dense.data(), x.out.data());
         return 1;
     }},
    {"InverseTransform8x8/sparse",
     [](const BlockDsp& d, Data& x) {
         d.InverseTransform8x8(x.sparse.data(), x.out.data());
         return 1;
     }},
    {"QuantizeBlock",
     [](const BlockDsp& d, Data& x) {
         d.QuantizeBlock(x.coefficients.data(), x.out.data(), 1);
         return 1;
     }},
    {"QuantizeBlockGain",
     [](const BlockDsp& d, Data& x) {
         uint32_t gain = 0;
         d.QuantizeBlockGain(x.coefficients.data(), x.out.data(), 1, 70 * 1500, &gain);
         benchmark::DoNotOptimize(gain);
         return 1;
     }},
    {"LoadBlock8x8",
     [](const BlockDsp& d, Data& x) {
         d.LoadBlock8x8(x.plane.data() + 8, kStride, x.out.data());
         return 1;
     }},
    {"StoreBlock8x8",
     [](const BlockDsp& d, Data& x) {
         d.StoreBlock8x8(x.values.data(), x.planeOut.data() + 8, kStride);
         return 1;
     }},
    {"CopyBlock8x8",
     [](const BlockDsp& d, Data& x) {
         // The source starts at row 3, column 5, which is 1925 bytes into the plane and no
         // multiple of 8, as a motion vector may point anywhere.
         d.CopyBlock8x8(x.planeOut.data() + 8, x.plane.data() + 3 * kStride + 5, kStride);
         return 1;
     }},
    {"CopyBlockMean8x8",
     [](const BlockDsp& d, Data& x) {
         benchmark::DoNotOptimize(
             d.CopyBlockMean8x8(x.planeOut.data() + 8, x.plane.data() + 3 * kStride + 5, kStride));
         return 1;
     }},
    {"BlockSSD8x8",
     [](const BlockDsp& d, Data& x) {
         benchmark::DoNotOptimize(d.BlockSSD8x8(x.plane.data() + 8, x.other.data() + 9, kStride));
         return 1;
     }},
    {"QuadrantMaxSSD8x8",
     [](const BlockDsp& d, Data& x) {
         benchmark::DoNotOptimize(
             d.QuadrantMaxSSD8x8(x.plane.data() + 8, x.other.data() + 9, kStride));
         return 1;
     }},
    // The motion searches' eight positions at a time: a 2 x 4 patch of candidates.
    {"BlockSSD8x8x8",
     [](const BlockDsp& d, Data& x) {
         d.BlockSSD8x8x8(x.plane.data() + 8, x.other.data() + 9, kStride, kEightOffsets,
                         x.distortions.data());
         // One call compares eight positions, so its items per second can be set directly against
         // those of BlockSSD8x8.
         return 8;
     }},
    {"QuadrantMaxSSD8x8x8",
     [](const BlockDsp& d, Data& x) {
         d.QuadrantMaxSSD8x8x8(x.plane.data() + 8, x.other.data() + 9, kStride, kEightOffsets,
                               x.distortions.data());
         return 8;
     }},
    {"BlockMean8x8",
     [](const BlockDsp& d, Data& x) {
         benchmark::DoNotOptimize(d.BlockMean8x8(x.plane.data() + 8, kStride));
         return 1;
     }},
    // Colour conversions: one band of a 640-wide picture, counted in pixels.
    {"BgrToPlanesBand5",
     [](const BlockDsp& d, Data& x) {
         // A band of four rows: 160 groups of 4 x 4 pixels, 2560 pixels in all.
         d.BgrToPlanesBand5(x.bgr.data(), 3 * kWidth, x.planeOut.data(), kStride, x.chroma.data(),
                            x.chroma.data() + kWidth, kWidth / 4);
         return 4 * kWidth;
     }},
    {"BgrToPlanesBand3",
     [](const BlockDsp& d, Data& x) {
         // A band of two rows: 320 groups of 2 x 2 pixels, 1280 pixels in all.
         d.BgrToPlanesBand3(x.bgr.data(), 3 * kWidth, x.planeOut.data(), kStride, x.chroma.data(),
                            x.chroma.data() + kWidth, kWidth / 2);
         return 2 * kWidth;
     }},
    {"PlanesToBgrBand5",
     [](const BlockDsp& d, Data& x) {
         // The first two rows of the second plane stand in for the two chroma planes.
         d.PlanesToBgrBand5(x.plane.data(), kStride, x.other.data(), x.other.data() + kWidth,
                            x.bgr.data(), 3 * kWidth, kWidth / 4);
         return 4 * kWidth;
     }},
    {"PlanesToBgrBand3",
     [](const BlockDsp& d, Data& x) {
         d.PlanesToBgrBand3(x.plane.data(), kStride, x.other.data(), x.other.data() + kWidth,
                            x.bgr.data(), 3 * kWidth, kWidth / 2);
         return 2 * kWidth;
     }},
    {"BgrToGrey",
     [](const BlockDsp& d, Data& x) {
         // The four rows are handled as one run of 2560 pixels, which is the whole 7680-byte
         // buffer.
         d.BgrToGrey(x.bgr.data(), x.planeOut.data(), 4 * kWidth);
         return 4 * kWidth;
     }},
    {"GreyToBgr",
     [](const BlockDsp& d, Data& x) {
         d.GreyToBgr(x.plane.data(), x.bgr.data(), 4 * kWidth);
         return 4 * kWidth;
     }},
};

// The level must be one the CPU supports. The kernel table is filled before the loop, so only the
// calls are timed.
void Run(benchmark::State& state, const Kernel& kernel, DspLevel level) {
    BlockDsp dsp{};
    InitDsp(dsp, level);
    Data& data = Shared();
    int64_t items = 0;
    for (auto _ : state) {
        items += kernel.call(dsp, data);
        // Makes the compiler assume that all memory is read here, so it cannot drop the kernels'
        // stores to buffers nobody looks at.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(items);
}

}  // namespace

int main(int argc, char** argv) {
    const struct {
        DspLevel level;
        const char* name;
    } levels[] = {{DspLevel::Scalar, "scalar"},
                  {DspLevel::Sse2, "sse2"},
                  {DspLevel::Avx2, "avx2"},
                  {DspLevel::Avx512, "avx512"}};
    for (const Kernel& kernel : kKernels)
        for (const auto& l : levels) {
            // Relies on DspLevel being ordered from the smallest instruction set to the largest.
            // Running a level above the CPU's would end in an illegal instruction.
            if (l.level > CpuDspLevel()) continue;
            // Gives names such as BlockSSD8x8/sse2 or InverseTransform8x8/dense/avx2, which the
            // library's filter option can select.
            const std::string name = std::string(kernel.name) + "/" + l.name;
            // The benchmarks run only after these loops have ended. The captured kernel reference
            // stays valid because the table is static, and the level is copied.
            benchmark::RegisterBenchmark(
                name.c_str(),
                [&kernel, level = l.level](benchmark::State& s) { Run(s, kernel, level); });
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
