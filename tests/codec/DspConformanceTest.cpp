// Every kernel of the table the codec runs with (vector versions where the CPU has them)
// against the plain C++ versions, on random and extreme inputs.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "codec/dsp/BlockDsp.h"

using namespace vorma::codec;

namespace {

// Feeds the table returned by Dsp() and the scalar functions the same inputs and requires equal
// outputs. Inputs supplies repeatable pseudo-random numbers and sample patterns, and each test
// owns one with its own seed, so the tests do not affect each other. Within a round, checked
// results become the next kernel's input: coefficients go on to the quantiser, and inverse output
// goes on to the store. The order of draws matters, because a further call to Next() changes all
// later random data of that test.
class Inputs {
  public:
    explicit Inputs(uint32_t seed) : state_(seed) {}
    // A linear congruential generator that relies on unsigned arithmetic wrapping modulo 2^32.
    uint32_t Next() { return state_ = state_ * 1664525u + 1013904223u; }
    // Sample patterns: random, all 0, all 255, alternating extremes, a ramp.
    void Samples(uint8_t* p, size_t n, int pattern) {
        for (size_t i = 0; i < n; ++i) {
            switch (pattern % 5) {
                case 0:
                    // Takes the top eight bits, because the low bits of such a generator repeat
                    // after very short periods.
                    p[i] = static_cast<uint8_t>(Next() >> 24);
                    break;
                case 1:
                    p[i] = 0;
                    break;
                case 2:
                    p[i] = 255;
                    break;
                case 3:
                    // Adding i / 8 flips the phase every 8 samples, which makes a checkerboard of
                    // an 8x8 block. It also works at a stride of 40, where each row starts 5
                    // groups later and 5 is odd.
                    p[i] = ((i + i / 8) & 1) ? 255 : 0;
                    break;
                default:
                    // The ramp wraps every 64 samples, running from 0 to 252.
                    p[i] = static_cast<uint8_t>(i * 4);
            }
        }
    }

  private:
    uint32_t state_;
};

constexpr int kRounds = 400;
// Leaves 32 bytes of each row outside the 8-byte block, where stray writes can be seen.
constexpr ptrdiff_t kStride = 40;

TEST(DspConformanceTest, BlockKernels) {
    const BlockDsp& d = Dsp();
    Inputs in(1);
    std::vector<uint8_t> a(kStride * 8), b(kStride * 8), x(kStride * 8), y(kStride * 8);
    for (int r = 0; r < kRounds; ++r) {
        in.Samples(a.data(), a.size(), r);
        // The second pattern changes every fifth round, so 25 rounds go through all pairs. Round
        // 7, for example, sets 255 against 0, the largest difference.
        in.Samples(b.data(), b.size(), r / 5);
        ASSERT_EQ(d.BlockSSD8x8(a.data(), b.data(), kStride),
                  BlockSSD8x8_C(a.data(), b.data(), kStride));
        ASSERT_EQ(d.QuadrantMaxSSD8x8(a.data(), b.data(), kStride),
                  QuadrantMaxSSD8x8_C(a.data(), b.data(), kStride));
        ASSERT_EQ(d.BlockMean8x8(a.data(), kStride), BlockMean8x8_C(a.data(), kStride));
        // Both destinations start from the same contents, so the comparison also covers the bytes
        // a copy must leave alone.
        std::memcpy(x.data(), b.data(), b.size());
        std::memcpy(y.data(), b.data(), b.size());
        d.CopyBlock8x8(x.data(), a.data(), kStride);
        CopyBlock8x8_C(y.data(), a.data(), kStride);
        ASSERT_EQ(x, y);
        // The reset is needed: the block is already in place from the previous copy, and a kernel
        // that wrote nothing would otherwise pass.
        std::memcpy(x.data(), b.data(), b.size());
        std::memcpy(y.data(), b.data(), b.size());
        ASSERT_EQ(d.CopyBlockMean8x8(x.data(), a.data(), kStride),
                  CopyBlockMean8x8_C(y.data(), a.data(), kStride));
        ASSERT_EQ(x, y);
        std::array<int32_t, 64> p{}, q{};
        d.LoadBlock8x8(a.data(), kStride, p.data());
        LoadBlock8x8_C(a.data(), kStride, q.data());
        ASSERT_EQ(p, q);
    }
}

TEST(DspConformanceTest, TransformsQuantisationAndStore) {
    const BlockDsp& d = Dsp();
    Inputs in(2);
    uint8_t samples[64];
    for (int r = 0; r < kRounds; ++r) {
        in.Samples(samples, 64, r);
        std::array<int32_t, 64> x{}, f1{}, f2{};
        for (int k = 0; k < 64; ++k) x[k] = samples[k];
        d.ForwardTransform8x8(x.data(), f1.data());
        ForwardTransform8x8_C(x.data(), f2.data());
        ASSERT_EQ(f1, f2);
        for (int q = 0; q < 4; ++q) {
            std::array<int32_t, 64> l1{}, l2{};
            ASSERT_EQ(d.QuantizeBlock(f1.data(), l1.data(), q),
                      QuantizeBlock_C(f1.data(), l2.data(), q));
            ASSERT_EQ(l1, l2);
            // The last price is a fresh 32-bit draw, so large prices occur too.
            for (uint32_t price : {0u, 1000u, 70u * 1500u, in.Next()}) {
                std::array<int32_t, 64> l3{}, l4{};
                uint32_t g1 = 0, g2 = 0;
                ASSERT_EQ(d.QuantizeBlockGain(f1.data(), l3.data(), q, price, &g1),
                          QuantizeBlockGain_C(f1.data(), l4.data(), q, price, &g2));
                ASSERT_EQ(l3, l4);
                // Ties the two quantisers together: the levels must not depend on whether a gain
                // is asked for, nor on the price.
                ASSERT_EQ(l3, l1);
                ASSERT_EQ(g1, g2);
            }
        }
        // Inverse over the whole decoder range: DC 0 ... 2047, AC -1024 ... 1024, sparse
        // and dense, including the extremes. Densities run from every coefficient to one in
        // nine, and some blocks keep only the first row and column or only rows and columns
        // 0 to 3, so that every path of a vector version runs.
        std::array<int32_t, 64> c{}, v1{}, v2{};
        // A coefficient survives when its draw is divisible by this number. Every fourth round
        // uses 1 and keeps them all; the others use 2 to 9, for example 2 + 7 = 9 in round 31.
        const uint32_t every = r % 4 == 0 ? 1 : 2 + (r / 4) % 8;
        const bool extreme = r % 4 < 2;
        for (int k = 0; k < 64; ++k) {
            const uint32_t n = in.Next();
            // edge is row 0 or column 0, lowCorner is rows and columns 0 to 3. They apply in
            // rounds 3 and 7 of each 16, which are sparse rounds with random values.
            const bool edge = k < 8 || k % 8 == 0, lowCorner = k < 32 && k % 8 < 4;
            if (k == 0)
                c[k] = r % 3 == 0 ? 2047 : static_cast<int32_t>(n % 2048);
            else if (n % every != 0 || (r % 16 == 3 && !edge) || (r % 16 == 7 && !lowCorner))
                c[k] = 0;
            else if (extreme)
                c[k] = (n >> 8) & 1 ? 1024 : -1024;
            else
                c[k] = static_cast<int32_t>((n >> 4) % 2049) - 1024;
        }
        d.InverseTransform8x8(c.data(), v1.data());
        InverseTransform8x8_C(c.data(), v2.data());
        ASSERT_EQ(v1, v2);
        // Equal filler in both buffers lets the full comparison cover the 32 bytes beyond each
        // stored row.
        uint8_t o1[kStride * 8], o2[kStride * 8];
        std::memset(o1, 7, sizeof o1);
        std::memset(o2, 7, sizeof o2);
        d.StoreBlock8x8(v1.data(), o1, kStride);
        StoreBlock8x8_C(v1.data(), o2, kStride);
        ASSERT_EQ(0, std::memcmp(o1, o2, sizeof o1));
    }
}

TEST(DspConformanceTest, ColourConversions) {
    const BlockDsp& d = Dsp();
    Inputs in(3);
    constexpr int kCells = 37;  // not a multiple of any vector width
    for (int r = 0; r < 100; ++r) {
        for (int format : {3, 5}) {
            // A cell is 4x4 pixels for format 5 and 2x2 for format 3, with one u and one v sample
            // per cell.
            const int n = format == 5 ? 4 : 2;
            // Rows are packed without padding, so a write past the end of a row lands in the next
            // one.
            const ptrdiff_t width = n * kCells, bgrStride = 3 * width;
            std::vector<uint8_t> bgr(bgrStride * n), y1(width * n), y2(width * n);
            std::vector<uint8_t> u1(kCells), u2(kCells), v1(kCells), v2(kCells);
            in.Samples(bgr.data(), bgr.size(), r);
            (format == 5 ? d.BgrToPlanesBand5 : d.BgrToPlanesBand3)(
                bgr.data(), bgrStride, y1.data(), width, u1.data(), v1.data(), kCells);
            (format == 5 ? BgrToPlanesBand5_C : BgrToPlanesBand3_C)(
                bgr.data(), bgrStride, y2.data(), width, u2.data(), v2.data(), kCells);
            ASSERT_EQ(y1, y2);
            ASSERT_EQ(u1, u2);
            ASSERT_EQ(v1, v2);
            // Replaces the chroma just computed with two other patterns, so the inverse conversion
            // also meets combinations of y, u and v that the forward one may not yield.
            in.Samples(u1.data(), kCells, r + 1);
            in.Samples(v1.data(), kCells, r + 3);
            std::vector<uint8_t> o1(bgr.size(), 9), o2(bgr.size(), 9);
            (format == 5 ? d.PlanesToBgrBand5 : d.PlanesToBgrBand3)(
                y1.data(), width, u1.data(), v1.data(), o1.data(), bgrStride, kCells);
            (format == 5 ? PlanesToBgrBand5_C : PlanesToBgrBand3_C)(
                y1.data(), width, u1.data(), v1.data(), o2.data(), bgrStride, kCells);
            ASSERT_EQ(o1, o2);
        }
        // 101 pixels are odd in number and leave a remainder at any vector width above one.
        std::vector<uint8_t> bgr(3 * 101), g1(101), g2(101), o1(3 * 101), o2(3 * 101);
        in.Samples(bgr.data(), bgr.size(), r);
        d.BgrToGrey(bgr.data(), g1.data(), 101);
        BgrToGrey_C(bgr.data(), g2.data(), 101);
        ASSERT_EQ(g1, g2);
        d.GreyToBgr(g1.data(), o1.data(), 101);
        GreyToBgr_C(g1.data(), o2.data(), 101);
        ASSERT_EQ(o1, o2);
    }
}

}  // namespace
