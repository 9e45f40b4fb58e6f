// Numeric examples of the transforms, quantisation, block kernels and colour conversion.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "codec/dsp/BlockDsp.h"
#include "codec/dsp/CodecTables.h"

using namespace vorma::codec;

namespace {

using Block = std::array<int32_t, 64>;

// Coefficients lie row by row: index 8 * v + h holds vertical frequency v and horizontal frequency
// h, so 0 is the DC and 1 to 7 vary only across.
Block Forward(const Block& x) {
    Block f{};
    Dsp().ForwardTransform8x8(x.data(), f.data());
    return f;
}

Block Inverse(const Block& f) {
    Block x{};
    Dsp().InverseTransform8x8(f.data(), x.data());
    return x;
}

TEST(TransformTest, ConstantBlockHasOnlyDcAndInvertsExactly) {
    Block x;
    x.fill(100);
    const Block f = Forward(x);
    // The DC is the sum of the samples over 8: 64 * 100 / 8 = 800.
    EXPECT_EQ(f[0], 800);
    for (int k = 1; k < 64; ++k) EXPECT_EQ(f[k], 0) << k;
    EXPECT_EQ(Inverse(f), x);
}

TEST(TransformTest, HorizontalRampGivesTopRowOnly) {
    Block x;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) x[8 * i + j] = 32 * j;
    const Block f = Forward(x);
    // The mean of 0, 32 ... 224 is 112, which gives 8 * 112 = 896. The ramp is odd about its mean,
    // so the even horizontal frequencies vanish, and equal rows leave nothing below the top one.
    const int expected[8] = {896, -583, 0, -61, 0, -18, 0, -5};
    for (int k = 0; k < 64; ++k) EXPECT_EQ(f[k], k < 8 ? expected[k] : 0) << k;
    EXPECT_EQ(Inverse(f), x);
}

TEST(TransformTest, SingleCornerSample) {
    Block x{};
    x[0] = 255;
    const Block f = Forward(x);
    // 255 / 8 = 31.875 rounds to 32. Coefficients 1 and 8 mirror each other across the diagonal
    // and so must agree.
    EXPECT_EQ(f[0], 32);
    EXPECT_EQ(f[1], 44);
    EXPECT_EQ(f[2], 42);
    EXPECT_EQ(f[3], 38);
    EXPECT_EQ(f[8], 44);
    EXPECT_EQ(f[9], 61);
}

TEST(TransformTest, InverseOfSingleCoefficients) {
    Block f{};
    f[0] = 1000;
    Block x = Inverse(f);
    for (int n = 0; n < 64; ++n) EXPECT_EQ(x[n], 125);

    f = Block{};
    f[1] = 100;
    x = Inverse(f);
    // 100 * sqrt(2) / 8 * cos(pi / 16) = 17.3 gives the first 17; the other columns follow the
    // same cosine.
    const int row[8] = {17, 15, 10, 3, -3, -10, -15, -17};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) EXPECT_EQ(x[8 * i + j], row[j]);

    f = Block{};
    f[9] = 100;
    x = Inverse(f);
    const int first[8] = {24, 20, 14, 5, -5, -14, -20, -24};
    const int fourth[8] = {5, 4, 3, 1, -1, -3, -4, -5};
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(x[j], first[j]);
        EXPECT_EQ(x[24 + j], fourth[j]);
        // One half wave down the block makes the lower half the negative of the upper, and
        // rounding must keep that symmetry here.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(x[8 * i + j], -x[8 * (7 - i) + j]);
    }
}

TEST(TransformTest, RandomRoundTripStaysClose) {
    uint32_t seed = 12345;
    for (int t = 0; t < 200; ++t) {
        Block x;
        for (auto& v : x) {
            seed = seed * 1664525u + 1013904223u;
            // The top byte is used because the low bits of such a generator repeat after a short
            // period.
            v = static_cast<int32_t>(seed >> 24);
        }
        const Block y = Inverse(Forward(x));
        // Forward and inverse each round to whole numbers, so a sample may come back slightly off;
        // two levels is the limit allowed.
        for (int n = 0; n < 64; ++n) EXPECT_LE(std::abs(y[n] - x[n]), 2);
    }
}

TEST(TransformTest, ClampToByte) {
    EXPECT_EQ(ClampToByte(-7), 0);
    EXPECT_EQ(ClampToByte(300), 255);
    EXPECT_EQ(ClampToByte(17), 17);
}

TEST(QuantizeTest, TableOrderAndShifts) {
    // InvZigzag goes from coefficient index to scan position, Zigzag the other way. The scan runs
    // 0, 1, 8, 16, 9, 2, so index 8 is at position 2 and index 2 at position 5.
    EXPECT_EQ(InvZigzag[8], 2);
    EXPECT_EQ(InvZigzag[2], 5);
    for (int p = 0; p < 64; ++p) EXPECT_EQ(InvZigzag[Zigzag[p]], p);
    EXPECT_EQ(QuantShift[1][22], 7);  // q = 1, row 2 ends 7 6
    EXPECT_EQ(QuantShift[1][23], 6);
    EXPECT_EQ(QuantShift[2][31], 5);
}

struct QuantCase {
    int q, k, coefficient, level;
};

TEST(QuantizeTest, Examples) {
    // q = 0, k = 1 has shift 4; q = 3, k = 1 shift 0; q = 3, k = 63 shift 2.
    const QuantCase cases[] = {
        {0, 1, 100, 6}, {0, 1, -100, -6}, {0, 1, 24, 2},      {0, 1, -24, -2}, {0, 1, 7, 0},
        {0, 1, 8, 1},   {3, 1, 37, 37},   {3, 1, -5, -5},     {3, 63, 6, 2},   {3, 63, -6, -2},
        {3, 63, 5, 1},  {0, 4, 1020, 31}, {0, 4, -1020, -32},
    };
    for (const QuantCase& c : cases) {
        Block f{}, levels{};
        f[c.k] = c.coefficient;
        const uint64_t nonzero = Dsp().QuantizeBlock(f.data(), levels.data(), c.q);
        EXPECT_EQ(levels[c.k], c.level) << c.q << " " << c.k << " " << c.coefficient;
        // The returned mask has one bit per nonzero AC level, placed by scan position and not by
        // coefficient index.
        EXPECT_EQ(nonzero, c.level != 0 ? uint64_t{1} << InvZigzag[c.k] : 0u) << c.q << " " << c.k;
    }
    // The DC is divided by 8 and rounded to nearest: 803 / 8 = 100.4 gives 100, and -5 / 8 = -0.6
    // gives -1. It stays out of the mask even when its level is nonzero.
    const int dc[][2] = {{803, 100}, {3, 0}, {-5, -1}, {2040, 255}};
    for (const auto& d : dc) {
        Block f{}, levels{};
        f[0] = d[0];
        EXPECT_EQ(Dsp().QuantizeBlock(f.data(), levels.data(), 0), 0u);  // no AC level
        EXPECT_EQ(levels[0], d[1]);
    }
}

TEST(QuantizeTest, NoReconstructionReaches1024) {
    for (int q = 0; q < 4; ++q)
        for (int c = -1020; c <= 1020; ++c)
            for (int k = 1; k < 64; ++k) {
                Block f{}, levels{};
                f[k] = c;
                Dsp().QuantizeBlock(f.data(), levels.data(), q);
                // Multiplied and not shifted, since a left shift of a negative level is undefined
                // before C++20.
                const int r = levels[k] * (1 << QuantShift[q][k]);
                ASSERT_GE(r, -1024);
                ASSERT_LE(r, 1023);
            }
}

TEST(BlockKernelTest, CopyWritesOnlyTheBlock) {
    // Both buffers are two blocks wide with a stride of 16; the 7s in the right half reveal a
    // write past the eighth column.
    std::vector<uint8_t> src(16 * 8), dst(16 * 8, 7);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
    Dsp().CopyBlock8x8(dst.data(), src.data(), 16);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 16; ++j) EXPECT_EQ(dst[16 * i + j], j < 8 ? src[16 * i + j] : 7);
}

TEST(BlockKernelTest, MeanAndDistortions) {
    std::vector<uint8_t> a(64, 0), b(64, 0);
    // The mean rounds half up: 32 / 64 = 0.5 gives 1, while 31 / 64 gives 0.
    a[0] = 32;
    EXPECT_EQ(Dsp().BlockMean8x8(a.data(), 8), 1);
    a[0] = 31;
    EXPECT_EQ(Dsp().BlockMean8x8(a.data(), 8), 0);
    std::fill(a.begin(), a.end(), 255);
    EXPECT_EQ(Dsp().BlockMean8x8(a.data(), 8), 255);
    EXPECT_EQ(Dsp().BlockSSD8x8(a.data(), a.data(), 8), 0u);
    std::fill(b.begin(), b.end(), 254);
    EXPECT_EQ(Dsp().BlockSSD8x8(a.data(), b.data(), 8), 64u);
    std::fill(a.begin(), a.end(), 0);
    std::fill(b.begin(), b.end(), 0);
    EXPECT_EQ(Dsp().BlockSSD8x8(a.data(), b.data(), 8), 0u);
    // Only the lower left quadrant differs, by 10 in 16 samples: 16 * 100 = 1600. With 3
    // everywhere the result is one quadrant's 16 * 9 = 144, not the block's 576.
    for (int i = 4; i < 8; ++i)
        for (int j = 0; j < 4; ++j) b[8 * i + j] = 10;
    EXPECT_EQ(Dsp().QuadrantMaxSSD8x8(a.data(), b.data(), 8), 1600u);
    std::fill(b.begin(), b.end(), 3);
    EXPECT_EQ(Dsp().QuadrantMaxSSD8x8(a.data(), b.data(), 8), 144u);
    std::fill(a.begin(), a.end(), 255);
    std::fill(b.begin(), b.end(), 0);
    // The largest possible sum, 4161600, does not fit in 16 bits.
    EXPECT_EQ(Dsp().BlockSSD8x8(a.data(), b.data(), 8), 64u * 255 * 255);
}

TEST(ColourTest, YellowCellAndWhite) {
    std::vector<uint8_t> bgr(4 * 4 * 3);
    for (size_t i = 0; i < bgr.size(); i += 3) {
        bgr[i] = 0;
        bgr[i + 1] = 255;
        bgr[i + 2] = 255;
    }
    uint8_t y[16], u = 0, v = 0;
    Dsp().BgrToPlanesBand5(bgr.data(), 12, y, 4, &u, &v, 1);
    EXPECT_EQ(u, 0);
    EXPECT_EQ(v, 148);
    EXPECT_EQ(y[0], 225);
    EXPECT_EQ(y[15], 225);
    std::fill(bgr.begin(), bgr.end(), 255);
    uint8_t u2[2], v2[2];
    Dsp().BgrToPlanesBand3(bgr.data(), 12, y, 4, u2, v2, 2);
    // White comes out as 254 here but as 255 from BgrToGrey below, so the two are not
    // interchangeable in exact comparisons.
    EXPECT_EQ(y[0], 254);
    Dsp().BgrToGrey(bgr.data(), y, 16);
    EXPECT_EQ(y[0], 255);
}

TEST(ColourTest, DisplayRounding) {
    uint8_t y[16];
    std::fill(y, y + 16, 100);
    // Chroma is centred on 128, so this u is an offset of -1, which takes 2 off blue; with both at
    // 128 the pixels are plain grey.
    uint8_t u = 127, v = 128;
    std::vector<uint8_t> bgr(48);
    Dsp().PlanesToBgrBand5(y, 4, &u, &v, bgr.data(), 12, 1);
    EXPECT_EQ(bgr[0], 98);
    u = 128;
    Dsp().PlanesToBgrBand5(y, 4, &u, &v, bgr.data(), 12, 1);
    for (uint8_t b : bgr) EXPECT_EQ(b, 100);
    // Format 3 shifts the green sum once, format 5 each term: u = -1, v = -1 tells them apart.
    u = 127;
    v = 127;
    Dsp().PlanesToBgrBand3(y, 4, &u, &v, bgr.data(), 12, 1);
    EXPECT_EQ(bgr[1], 101);  // (352 + 731) >> 10 = 1
    Dsp().PlanesToBgrBand5(y, 4, &u, &v, bgr.data(), 12, 1);
    EXPECT_EQ(bgr[1], 100);  // (352 >> 10) + (731 >> 10) = 0
}

}  // namespace

namespace {

// The transforms by their definition: the 64 x 64 kernel, one sum per output.
Block ForwardByDefinition(const Block& x) {
    const int16_t(&m)[64][64] = TransformMatrix();
    Block f{};
    for (int k = 0; k < 64; ++k) {
        int32_t s = 0;
        for (int n = 0; n < 64; ++n) s += m[k][n] * x[n];
        // 181 / 128 is about sqrt(2). The factor is applied to the whole sum, and the shift rounds
        // down for negative values too.
        if (IsEdgeCoefficient(k)) s = (s * 181) >> 7;
        // 1024 is half of 2048, so the shift by 11 rounds to nearest.
        f[k] = (s + 1024) >> 11;
    }
    return f;
}

Block InverseByDefinition(const Block& f) {
    const int16_t(&m)[64][64] = TransformMatrix();
    Block x{};
    for (int n = 0; n < 64; ++n) {
        int32_t t = 0;
        for (int k = 0; k < 64; ++k) {
            // Here the factor is applied to each coefficient before the sum, so its rounding down
            // happens per term: 100 becomes 18100 >> 7 = 141. Moving it after the sum would change
            // results that must match bit for bit.
            const int32_t g = IsEdgeCoefficient(k) ? (f[k] * 181) >> 7 : f[k];
            t += m[k][n] * g;
        }
        x[n] = (t + 1024) >> 11;
    }
    return x;
}

TEST(TransformTest, FastFormsEqualTheDefinition) {
    uint32_t seed = 99;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int t = 0; t < 3000; ++t) {
        Block x, c{};
        for (int n = 0; n < 64; ++n) {
            // The four patterns are random bytes, a checkerboard of 0 and 255, flat white, and
            // random black or white samples, so the extremes of the range are covered as well.
            const int pattern = t % 4;
            x[n] = pattern == 0
                       ? static_cast<int32_t>(next() >> 24)
                       : (pattern == 1
                              ? ((n + n / 8) & 1) * 255
                              : (pattern == 2 ? 255 : static_cast<int32_t>(next() & 1) * 255));
        }
        ASSERT_EQ(Forward(x), ForwardByDefinition(x)) << t;
        // Each coefficient is kept with a chance of density / 64, so the blocks run from nearly
        // empty to full as t advances.
        const int density = 1 + t % 64;
        for (int k = 0; k < 64; ++k) {
            if (static_cast<int>(next() % 64) >= density) continue;
            c[k] = k == 0 ? static_cast<int32_t>(next() % 2048)
                          : static_cast<int32_t>(next() % 2049) - 1024;
        }
        ASSERT_EQ(Inverse(c), InverseByDefinition(c)) << t;
    }
}

}  // namespace
