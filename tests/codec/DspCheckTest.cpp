// Every vector kernel against its scalar twin, bit for bit, on the same buffers: random
// data, flat and alternating extremes, the widest coefficient ranges and odd strides.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "codec/dsp/BlockDsp.h"
#include "codec/dsp/CodecTables.h"

using namespace vorma::codec;

namespace vorma::codec {
// Runs the block and colour kernels of two BlockDsp tables on equal buffers and demands equal
// results, down to bytes outside the block. The DspCheck fixture builds a scalar table and one for
// the level under test, and the tests draw their inputs from its seeded generator. ForwardInputs
// and InverseInputs produce coefficient blocks that CheckTransform or the quantiser test consumes,
// while FillBytes, Plane and BandBuffers supply pixel buffers for the other tests. Kernels of one
// kind sit in local arrays of adapters, so a single loop covers them at many sizes and patterns.
// The last test looks at how the tables themselves are chosen. This printer must stay in the
// namespace of DspLevel, where GoogleTest finds it by argument-dependent lookup.
void PrintTo(DspLevel level, std::ostream* os) {
    // Indexed by the enumerator's value, so the order here must follow DspLevel.
    static const char* const names[] = {"scalar", "SSE2", "AVX2", "AVX-512"};
    *os << names[static_cast<int>(level)];
}
}  // namespace vorma::codec

namespace {

// Byte patterns; the second buffer of a pair uses the complementary pattern where it exists.
enum class Bytes { Random, Zero, Max, Alternating, Complement, SmallNoise };

// The pixel tests loop over this array, so a pattern added to the enum is exercised only once it
// is listed here too.
const Bytes kAllBytes[] = {Bytes::Random,      Bytes::Zero,       Bytes::Max,
                           Bytes::Alternating, Bytes::Complement, Bytes::SmallNoise};

// Patterns depend on the index in the whole buffer, not on row and column. At an even stride
// Alternating gives vertical stripes; at an odd stride the parity flips from row to row and the
// same pattern becomes a checkerboard. Only Random and SmallNoise advance the generator.
void FillBytes(std::vector<uint8_t>& buffer, Bytes pattern, std::mt19937& rng) {
    // Noise stays within 120 to 136, so two such buffers differ by at most 16 per byte, the
    // opposite case to the extremes.
    std::uniform_int_distribution<int> byte(0, 255), noise(120, 136);
    for (size_t i = 0; i < buffer.size(); ++i) {
        switch (pattern) {
            case Bytes::Random:
                buffer[i] = static_cast<uint8_t>(byte(rng));
                break;
            case Bytes::Zero:
                buffer[i] = 0;
                break;
            case Bytes::Max:
                buffer[i] = 255;
                break;
            case Bytes::Alternating:
                buffer[i] = (i & 1) ? 255 : 0;
                break;
            case Bytes::Complement:
                buffer[i] = (i & 1) ? 0 : 255;
                break;
            case Bytes::SmallNoise:
                buffer[i] = static_cast<uint8_t>(noise(rng));
                break;
        }
    }
}

// Second pattern of a pair: extremes face their opposite so differences reach +-255.
Bytes PartnerOf(Bytes p) {
    // Random and SmallNoise fall through to themselves. The pair still differs, because the second
    // fill continues with later draws of the same generator.
    switch (p) {
        case Bytes::Zero:
            return Bytes::Max;
        case Bytes::Max:
            return Bytes::Zero;
        case Bytes::Alternating:
            return Bytes::Complement;
        case Bytes::Complement:
            return Bytes::Alternating;
        default:
            return p;
    }
}

// 8 packs the rows of a block with no gap, and the odd strides shift the alignment from one row to
// the next. 176 is a multiple of 16, so there every row has the same alignment modulo 16.
const ptrdiff_t kStrides[] = {8, 9, 15, 33, 176, 641};

// The parameter is the level under test. GoogleTest builds a new fixture for each test, so each
// one starts with fresh tables and a freshly seeded generator, whatever ran before it.
class DspCheck : public ::testing::TestWithParam<DspLevel> {
  protected:
    void SetUp() override {
        // Relies on the DspLevel values rising with capability. InitDsp falls back to what the CPU
        // runs, so without this skip a lower level would be tested and reported under the higher
        // level's name. Skipping also returns before the tables are filled, and the test body does
        // not run.
        if (CpuDspLevel() < GetParam()) GTEST_SKIP() << "this CPU lacks the instruction set";
        InitScalarDsp(ref_);
        InitDsp(vec_, GetParam());
    }

    BlockDsp ref_{};
    BlockDsp vec_{};
    // The fixed seed makes a failing block number reproducible with the same standard library; the
    // distributions may map the same draws to other values in another one.
    std::mt19937 rng_{20261218};
};

using Block = std::array<int32_t, 64>;

// Sample blocks the forward transform sees: samples 0 ... 255, and residual-like
// differences -255 ... 255 should a caller transform those.
std::vector<Block> ForwardInputs(std::mt19937& rng) {
    // The returned order is fixed, so the block index in a failure message leads back to the loop
    // that made the block.
    std::vector<Block> blocks;
    std::uniform_int_distribution<int> sample(0, 255), diff(-255, 255);
    for (int n = 0; n < 400; ++n) {
        Block b;
        // Odd n gives samples, even n gives signed differences.
        for (int& x : b) x = n % 2 ? sample(rng) : diff(rng);
        blocks.push_back(b);
    }
    const int flat[] = {0, 255, -255, 1, 128};
    for (int v : flat) {
        Block b;
        b.fill(v);
        blocks.push_back(b);
    }
    // Phase 0 is a checkerboard, 1 vertical stripes and 2 horizontal stripes of 0 and 255. Phase 3
    // uses column pairs at the full swing: columns 2, 3, 6 and 7 hold 255, the others -255.
    for (int phase = 0; phase < 4; ++phase) {
        Block b;
        for (int k = 0; k < 64; ++k) {
            const int i = k / 8, j = k % 8;
            const bool on = phase == 0   ? ((i + j) & 1)
                            : phase == 1 ? (j & 1)
                            : phase == 2 ? (i & 1)
                                         : ((j >> 1) & 1);
            b[k] = on ? 255 : (phase == 3 ? -255 : 0);
        }
        blocks.push_back(b);
    }
    // Columns 255 0 0 255 ... give the largest single coefficient the encoder can produce.
    Block strong;
    // Bit 1 of column + 1 picks the zeros: columns 1, 2, 5 and 6 give 2, 3, 6 and 7, where it is
    // set. Each row is therefore 255 0 0 255 255 0 0 255.
    for (int k = 0; k < 64; ++k) strong[k] = ((k % 8 + 1) & 2) ? 0 : 255;
    blocks.push_back(strong);
    return blocks;
}

// Dequantised coefficient blocks: DC 0 ... 2047, others -1024 ... 1024, as levels << shift
// of every quantiser, plus flat and alternating extremes and sparse blocks.
std::vector<Block> InverseInputs(std::mt19937& rng) {
    // The groups go from dense random blocks through sparse ones to hand-made extremes, all
    // gathered in one list.
    std::vector<Block> blocks;
    std::uniform_int_distribution<int> dc(0, 2047), ac(-1024, 1024), pick(0, 63);
    for (int n = 0; n < 400; ++n) {
        const int q = n % 4;
        Block b;
        b[0] = dc(rng);
        for (int k = 1; k < 64; ++k) {
            // Draws a level and shifts it back up, so the value is one that this quantiser's step
            // can represent. With a shift of 4 the limit is 64, and the coefficients are multiples
            // of 16 from -1024 to 1024. The limit depends on the position, hence a distribution
            // per coefficient.
            const int s = QuantShift[q][k];
            const int limit = 1024 >> s;
            b[k] = std::uniform_int_distribution<int>(-limit, limit)(rng) << s;
        }
        // Every third block gets a DC that is a multiple of 8, for example 2047 becomes 2040; the
        // others keep the low three bits.
        if (n % 3 == 0) b[0] = (b[0] >> 3) << 3;
        blocks.push_back(b);
    }
    for (int n = 0; n < 100; ++n) {
        Block b{};
        b[0] = dc(rng);
        // Draws may repeat a position or hit 0, where the value replaces the DC, so n % 6 is an
        // upper bound on the coefficients placed and not their exact number.
        for (int m = 0; m < n % 6; ++m) b[pick(rng)] = ac(rng);
        blocks.push_back(b);
    }
    // Sparse blocks on both sides of the kernels' sparse/dense switch: 0 ... 20 nonzero
    // coefficients at random places, random or extreme values, the DC sometimes zero.
    const int extremes[] = {1024, -1024, 1, -1, 8, -8};
    std::uniform_int_distribution<int> pickExtreme(0, 5);
    for (int n = 0; n < 420; ++n) {
        Block b{};
        b[0] = n % 7 == 0 ? 0 : (n % 5 == 0 ? 2047 : dc(rng));
        for (int m = 0; m < n % 21; ++m) {
            // Every third block confines its coefficients to the first 16 positions, that is rows
            // 0 and 1, which leaves the other six rows empty.
            const int k = n % 3 == 0 ? pick(rng) % 16 : pick(rng);
            b[k] = n % 2 ? ac(rng) : extremes[pickExtreme(rng)];
        }
        blocks.push_back(b);
    }
    // Rows and columns 0 to 3 only (up to all 16 nonzero), alone and with one coefficient
    // outside them.
    for (int n = 0; n < 200; ++n) {
        Block b{};
        b[0] = n % 9 == 0 ? 2047 : dc(rng);
        // k >> 3 is the row and k & 7 the column. Every fourth block fills all 16 places; in the
        // others each place is taken with probability 24/64. Position 0 belongs to the corner as
        // well, so the DC set above may be replaced.
        for (int k = 0; k < 64; ++k)
            if ((k >> 3) < 4 && (k & 7) < 4 && (n % 4 == 0 || pick(rng) < 24))
                b[k] = n % 3 ? ac(rng) : extremes[pickExtreme(rng)];
        // Index 32 and up means rows 4 to 7, in any column.
        if (n % 2) b[32 + pick(rng) % 32] = extremes[pickExtreme(rng)];
        // Indices 4 to 7 are the right half of row 0. n % 10 == 5 implies an odd n, so these
        // blocks also have the coefficient in the lower rows from the line before.
        if (n % 10 == 5) b[4 + pick(rng) % 4] = ac(rng);
        blocks.push_back(b);
    }
    // Every single coefficient alone at both extremes, and the edge row and column full.
    for (int k = 1; k < 64; ++k)
        for (int a : {1024, -1024}) {
            Block b{};
            b[0] = 2047;
            b[k] = a;
            blocks.push_back(b);
        }
    for (int a : {1024, -1024}) {
        Block b{};
        // Index k runs along row 0 and 8 * k down column 0. Starting at 1 leaves the DC zero, so
        // the edges are tested without it.
        for (int k = 1; k < 8; ++k) b[k] = b[8 * k] = a;
        blocks.push_back(b);
    }
    const int acExtremes[] = {0, 1024, -1024};
    const int dcExtremes[] = {0, 2047, 2040};
    for (int d : dcExtremes)
        for (int a : acExtremes) {
            Block b;
            b.fill(a);
            b[0] = d;
            blocks.push_back(b);
            // Reuses the flat block with alternating signs. Eight is even, so the parity of k is
            // that of the column and whole columns share a sign; b[0] keeps its DC value.
            for (int k = 1; k < 64; ++k) b[k] = (k & 1) ? a : -a;
            blocks.push_back(b);
        }
    return blocks;
}

// The kernel is passed as a pointer to a table member, so one function runs the same entry of both
// tables and serves both transform directions.
template <typename Fn>
void CheckTransform(Fn BlockDsp::*kernel, const BlockDsp& ref, const BlockDsp& vec,
                    const std::vector<Block>& inputs) {
    for (size_t n = 0; n < inputs.size(); ++n) {
        Block expected, actual;
        // Both outputs start with the same filler, so an element that just one version leaves
        // unwritten shows up as a difference instead of depending on stack contents.
        expected.fill(0x5A5A5A5A);
        actual.fill(0x5A5A5A5A);
        (ref.*kernel)(inputs[n].data(), expected.data());
        (vec.*kernel)(inputs[n].data(), actual.data());
        // A failed assertion returns from this helper only, so the first bad block ends the check
        // and a caller with more work after it would carry on.
        ASSERT_EQ(0, std::memcmp(expected.data(), actual.data(), sizeof expected))
            << "input block " << n;
    }
}

TEST_P(DspCheck, ForwardTransform) {
    CheckTransform(&BlockDsp::ForwardTransform8x8, ref_, vec_, ForwardInputs(rng_));
}

TEST_P(DspCheck, InverseTransform) {
    CheckTransform(&BlockDsp::InverseTransform8x8, ref_, vec_, InverseInputs(rng_));
}

TEST_P(DspCheck, QuantizeBlock) {
    // Coefficients of real blocks, then every value near the steps' rounding points and the
    // 1023 limit, and values no transform of samples produces (which must still agree).
    std::vector<Block> inputs = ForwardInputs(rng_);
    // Transforms a temporary copy, so input and output do not overlap while the result goes back
    // into b. The temporary lives until the end of the full expression.
    for (Block& b : inputs) ref_.ForwardTransform8x8(Block(b).data(), b.data());
    // Consecutive blocks continue the count without a gap: the first holds -1100 to -1037 and the
    // last, starting at 1076, reaches 1139. The step equals the block size, so a given value is
    // met at a single position.
    for (int start = -1100; start < 1100; start += 64) {
        Block b;
        for (int k = 0; k < 64; ++k) b[k] = start + k;
        inputs.push_back(b);
    }
    std::uniform_int_distribution<int> wide(-40000, 40000);
    for (int n = 0; n < 20; ++n) {
        Block b;
        // Even n stays within -2500 to 2500, odd n spans the full range. Block 19 adds values
        // whose squares go far beyond 32 bits, such as 1000000.
        for (int& c : b) c = n % 2 ? wide(rng_) : wide(rng_) / 16;
        if (n == 19) b[5] = -1000000, b[9] = 1000000, b[12] = -16384, b[13] = 16384;
        inputs.push_back(b);
    }
    for (int c : {1020, 1023, 1024, -1023, -1024, 16383, 16384, -16383, -16384, 20000, 40000}) {
        Block b;
        b.fill(c);
        inputs.push_back(b);
    }
    for (int q = 0; q < 4; ++q)
        for (size_t n = 0; n < inputs.size(); ++n) {
            Block expected, actual;
            // The scalar result is the expectation for the plain kernel and for both gain kernels
            // below, at every price.
            const uint64_t mask = ref_.QuantizeBlock(inputs[n].data(), expected.data(), q);
            ASSERT_EQ(mask, vec_.QuantizeBlock(inputs[n].data(), actual.data(), q))
                << "q " << q << " block " << n;
            ASSERT_EQ(0, std::memcmp(expected.data(), actual.data(), sizeof expected))
                << "q " << q << " block " << n;
            // Mask bits follow scan order while levels are stored in block order, so bit p belongs
            // to the level at Zigzag[p]. Bit 0, the DC, must stay clear whatever the input.
            for (int p = 1; p < 64; ++p)
                ASSERT_EQ((mask >> p) & 1, expected[Zigzag[p]] != 0 ? 1u : 0u) << "p " << p;
            ASSERT_EQ(mask & 1, 0u);
            // The gain is that of these levels: exact where nothing wraps, and bit for bit
            // the same in both versions everywhere.
            const Block& c = inputs[n];
            // A term is at most 256 times the squared coefficient. For 2039 that is 1064325376,
            // which fits a signed 32-bit integer, so below 2040 no single term can wrap.
            const bool small =
                std::all_of(c.begin(), c.end(), [](int32_t v) { return std::abs(v) < 2040; });
            for (uint32_t price : {0u, 1u, 255u, 256u, 70000u, 1u << 30, 0xFFFFFFFFu}) {
                int64_t gain = 0;
                // Position 0 is left out, in line with the clear DC bit of the mask.
                for (int k = 1; k < 64; ++k) {
                    const int64_t r = int64_t{expected[k]} * (1 << QuantShift[q][k]);
                    // The term is 256 times the squared error saved by coding the level instead of
                    // zero. If a coefficient of 100 with a shift of 4 has level 6, r is 96 and the
                    // term is 256 * (10000 - 16) = 2555904; at price 70000 it adds 2485904. A zero
                    // level gives a term of 0 and adds nothing at any price.
                    const int64_t term = 256 * (int64_t{c[k]} * c[k] - (c[k] - r) * (c[k] - r));
                    gain += std::max<int64_t>(0, term - price);
                }
                // Both versions give the levels and mask of QuantizeBlock with the gain.
                uint32_t scalar = 0, vector = 0;
                Block levels;
                ASSERT_EQ(mask, ref_.QuantizeBlockGain(c.data(), levels.data(), q, price, &scalar));
                ASSERT_EQ(levels, expected);
                ASSERT_EQ(mask, vec_.QuantizeBlockGain(c.data(), levels.data(), q, price, &vector));
                ASSERT_EQ(levels, expected);
                // The sum may still exceed 32 bits, so it is reduced modulo 2^32 before comparing.
                // The price 0xFFFFFFFF is excluded here and only has to give the same result in
                // both versions.
                if (small && price < (1u << 31)) {
                    ASSERT_EQ(static_cast<uint32_t>(gain), scalar) << "q " << q << " block " << n;
                }
                ASSERT_EQ(scalar, vector) << "q " << q << " block " << n << " price " << price;
            }
        }
}

// Room for an 8x8 block at a stride, with margins on both sides that must stay untouched.
struct Plane {
    // Ten rows plus 32 bytes hold the eight block rows with room before and after. At stride 8
    // that is 112 bytes with the block in bytes 15 to 78, and no spare bytes lie between its rows.
    explicit Plane(ptrdiff_t rowStride)
        : stride(rowStride), bytes(static_cast<size_t>(rowStride * 10 + 32)) {}
    // One row down and 7 bytes in. The pointer refers to this object's own vector, so a copied
    // Plane has its own block.
    uint8_t* Top() { return bytes.data() + stride + 7; }
    ptrdiff_t stride;
    std::vector<uint8_t> bytes;
};

TEST_P(DspCheck, BlockMeasures) {
    using Measure =
        std::function<int64_t(const BlockDsp&, const uint8_t*, const uint8_t*, ptrdiff_t)>;
    // The adapters give kernels of different signatures and result types one shape. The mean and
    // the sum look at the first buffer only, and the widening to 64 bits loses nothing.
    const struct {
        const char* name;
        Measure measure;
    } kernels[] = {
        {"BlockSSD8x8", [](const BlockDsp& d, const uint8_t* a, const uint8_t* b,
                           ptrdiff_t s) { return int64_t{d.BlockSSD8x8(a, b, s)}; }},
        {"QuadrantMaxSSD8x8", [](const BlockDsp& d, const uint8_t* a, const uint8_t* b,
                                 ptrdiff_t s) { return int64_t{d.QuadrantMaxSSD8x8(a, b, s)}; }},
        {"BlockMean8x8", [](const BlockDsp& d, const uint8_t* a, const uint8_t*,
                            ptrdiff_t s) { return int64_t{d.BlockMean8x8(a, s)}; }},
        {"BlockSum8x8", [](const BlockDsp& d, const uint8_t* a, const uint8_t*,
                           ptrdiff_t s) { return int64_t{d.BlockSum8x8(a, s)}; }},
    };
    for (const auto& k : kernels)
        for (ptrdiff_t stride : kStrides)
            for (Bytes pattern : kAllBytes)
                for (int n = 0; n < 20; ++n) {
                    Plane a(stride), b(stride);
                    FillBytes(a.bytes, pattern, rng_);
                    FillBytes(b.bytes, PartnerOf(pattern), rng_);
                    ASSERT_EQ(k.measure(ref_, a.Top(), b.Top(), stride),
                              k.measure(vec_, a.Top(), b.Top(), stride))
                        << k.name << " stride " << stride << " pattern " << int(pattern);
                }
}

// The motion searches' eight-position distortions: reference blocks all around the current
// one, at offsets on both sides of it, as the search patterns place them.
TEST_P(DspCheck, BlockDistortionsAtEightPositions) {
    // Each entry pairs a table member that measures eight positions with the scalar function for
    // one position, which serves as an independent check of both tables.
    const struct {
        const char* name;
        BlockDistortionx8Fn BlockDsp::*eight;
        BlockDistortionFn one;
    } kernels[] = {
        {"BlockSSD8x8x8", &BlockDsp::BlockSSD8x8x8, BlockSSD8x8_C},
        {"QuadrantMaxSSD8x8x8", &BlockDsp::QuadrantMaxSSD8x8x8, QuadrantMaxSSD8x8_C},
    };
    std::uniform_int_distribution<int> shift(-9, 9);
    for (const auto& kernel : kernels)
        for (ptrdiff_t stride : kStrides) {
            // The block starts at column 12 and moves by up to 9, so it covers columns 3 to 28 at
            // most and needs a stride of at least 29. Vertically it stays within rows 2 to 27 of
            // the 30.
            if (stride < 33) continue;  // the reference rows stay inside one row of the plane
            for (Bytes pattern : kAllBytes)
                for (int n = 0; n < 20; ++n) {
                    std::vector<uint8_t> a(static_cast<size_t>(stride * 30)), b(a.size());
                    FillBytes(a, pattern, rng_);
                    FillBytes(b, PartnerOf(pattern), rng_);
                    const uint8_t* block = a.data() + 11 * stride + 12;
                    const uint8_t* centre = b.data() + 11 * stride + 12;
                    ptrdiff_t offsets[8];
                    // A vertical move in rows plus a horizontal one in bytes; offsets may be
                    // negative and may repeat.
                    for (ptrdiff_t& o : offsets) o = shift(rng_) * stride + shift(rng_);
                    uint32_t expected[8], actual[8];
                    const int picked =
                        (ref_.*kernel.eight)(block, centre, stride, offsets, expected);
                    ASSERT_EQ(picked, (vec_.*kernel.eight)(block, centre, stride, offsets, actual));
                    // min_element returns the first minimum, so ties must go to the lowest index.
                    // The flat patterns force this: all eight distortions are then equal and the
                    // answer has to be 0.
                    ASSERT_EQ(picked, std::min_element(expected, expected + 8) - expected);
                    for (int k = 0; k < 8; ++k) {
                        ASSERT_EQ(expected[k], kernel.one(block, centre + offsets[k], stride));
                        ASSERT_EQ(expected[k], actual[k])
                            << kernel.name << " stride " << stride << " pattern " << int(pattern)
                            << " entry " << k;
                    }
                }
        }
}

TEST_P(DspCheck, BlockCopies) {
    // Each kernel moves one block between buffers; the whole destination is compared, so a
    // byte written outside the block shows up too.
    using Move = std::function<void(const BlockDsp&, Plane& source, Plane& destination,
                                    std::vector<int32_t>& values)>;
    // A move uses whichever of the planes and values it needs. The values are input for
    // StoreBlock8x8 and output for LoadBlock8x8 and the mean, and everything that may change is
    // compared afterwards.
    const struct {
        const char* name;
        Move move;
    } kernels[] = {
        {"CopyBlock8x8", [](const BlockDsp& d, Plane& s, Plane& t,
                            std::vector<int32_t>&) { d.CopyBlock8x8(t.Top(), s.Top(), s.stride); }},
        // The mean goes where the values are compared.
        {"CopyBlockMean8x8",
         [](const BlockDsp& d, Plane& s, Plane& t, std::vector<int32_t>& v) {
             v[0] = d.CopyBlockMean8x8(t.Top(), s.Top(), s.stride);
         }},
        {"LoadBlock8x8",
         [](const BlockDsp& d, Plane& s, Plane&, std::vector<int32_t>& v) {
             d.LoadBlock8x8(s.Top(), s.stride, v.data());
         }},
        {"StoreBlock8x8",
         [](const BlockDsp& d, Plane&, Plane& t, std::vector<int32_t>& v) {
             d.StoreBlock8x8(v.data(), t.Top(), t.stride);
         }},
    };
    // The narrow range passes just beyond 0 and 255 at either end, the wide one goes past what 16
    // bits can hold.
    std::uniform_int_distribution<int> wide(-70000, 70000), narrow(-20, 275);
    for (const auto& k : kernels)
        for (ptrdiff_t stride : kStrides)
            for (Bytes pattern : kAllBytes)
                for (int n = 0; n < 10; ++n) {
                    Plane source(stride), expected(stride);
                    FillBytes(source.bytes, pattern, rng_);
                    FillBytes(expected.bytes, PartnerOf(pattern), rng_);
                    // Both destinations must be identical before the calls, since bytes outside
                    // the block are expected to keep these contents.
                    Plane actual = expected;
                    // The 8 values after the block's 64 are a margin that reveals a write past the
                    // end.
                    std::vector<int32_t> values(64 + 8);
                    for (int32_t& v : values) v = n % 2 ? wide(rng_) : narrow(rng_);
                    // Cutting these down to 16 bits would change them badly: 65535 would become -1
                    // and -65536 would become 0.
                    if (n == 9) {
                        values[0] = INT_MIN;
                        values[1] = INT_MAX;
                        values[2] = 65535;
                        values[3] = -65536;
                    }
                    std::vector<int32_t> actualValues = values;
                    k.move(ref_, source, expected, values);
                    k.move(vec_, source, actual, actualValues);
                    ASSERT_EQ(expected.bytes, actual.bytes) << k.name << " stride " << stride;
                    ASSERT_EQ(values, actualValues) << k.name << " stride " << stride;
                }
}

// One band of either conversion, run by the scalar and the vector table on the same input.
struct BandBuffers {
    // The odd extra byte keeps BGR row padding from being whole pixels. With n = 4, 5 cells and
    // extra = 3, a luma row takes 23 bytes and a BGR row 60 + 9 + 1 = 70. The 16 bytes after each
    // buffer act as a margin and keep the vectors non-empty at 0 cells.
    BandBuffers(int cells, int n, std::mt19937& rng, Bytes pattern, ptrdiff_t extra)
        : yStride(n * cells + extra), bgrStride(3 * n * cells + 3 * extra + (extra & 1)) {
        bgr.resize(static_cast<size_t>(bgrStride * n + 16));
        y.resize(static_cast<size_t>(yStride * n + 16));
        u.resize(static_cast<size_t>(cells + 16));
        v.resize(static_cast<size_t>(cells + 16));
        FillBytes(bgr, pattern, rng);
        FillBytes(y, pattern, rng);
        FillBytes(u, PartnerOf(pattern), rng);
        FillBytes(v, pattern == Bytes::Random ? pattern : PartnerOf(pattern), rng);
    }
    // Compares inputs, outputs, row padding and margins alike, so a kernel that alters its source
    // or writes past a row is noticed as well.
    bool operator==(const BandBuffers&) const = default;
    ptrdiff_t yStride, bgrStride;
    std::vector<uint8_t> bgr, y, u, v;
};

TEST_P(DspCheck, ColourBands) {
    using Band = std::function<void(const BlockDsp&, BandBuffers&, int cells)>;
    // n sizes the buffers to match the kernel: a band is n pixel rows high and n * cells wide. For
    // the two grey kernels n is 1 and the cell count is simply the pixel count.
    const struct {
        const char* name;
        int n;  // pixels per cell side
        Band band;
    } kernels[] = {
        {"BgrToPlanesBand5", 4,
         [](const BlockDsp& d, BandBuffers& b, int c) {
             d.BgrToPlanesBand5(b.bgr.data(), b.bgrStride, b.y.data(), b.yStride, b.u.data(),
                                b.v.data(), c);
         }},
        {"BgrToPlanesBand3", 2,
         [](const BlockDsp& d, BandBuffers& b, int c) {
             d.BgrToPlanesBand3(b.bgr.data(), b.bgrStride, b.y.data(), b.yStride, b.u.data(),
                                b.v.data(), c);
         }},
        {"PlanesToBgrBand5", 4,
         [](const BlockDsp& d, BandBuffers& b, int c) {
             d.PlanesToBgrBand5(b.y.data(), b.yStride, b.u.data(), b.v.data(), b.bgr.data(),
                                b.bgrStride, c);
         }},
        {"PlanesToBgrBand3", 2,
         [](const BlockDsp& d, BandBuffers& b, int c) {
             d.PlanesToBgrBand3(b.y.data(), b.yStride, b.u.data(), b.v.data(), b.bgr.data(),
                                b.bgrStride, c);
         }},
        {"BgrToGrey", 1,
         [](const BlockDsp& d, BandBuffers& b, int c) {
             d.BgrToGrey(b.bgr.data(), b.y.data(), static_cast<size_t>(c));
         }},
        {"GreyToBgr", 1,
         [](const BlockDsp& d, BandBuffers& b, int c) {
             d.GreyToBgr(b.y.data(), b.bgr.data(), static_cast<size_t>(c));
         }},
    };
    // Includes the empty band and counts just below, at and just above 8 and 16, so that full
    // vectors, leftovers and leftovers alone all occur.
    const int kCells[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 40, 80, 160};
    for (const auto& k : kernels)
        for (int cells : kCells)
            for (ptrdiff_t extra : {0, 3, 8})
                for (Bytes pattern : kAllBytes) {
                    BandBuffers expected(cells, k.n, rng_, pattern, extra);
                    BandBuffers actual = expected;
                    k.band(ref_, expected, cells);
                    k.band(vec_, actual, cells);
                    ASSERT_TRUE(expected == actual) << k.name << " cells " << cells << " extra "
                                                    << extra << " pattern " << int(pattern);
                }
}

TEST(DspLevels, TableUsesTheBestLevelOfThisCpu) {
    BlockDsp best{};
    InitDsp(best, CpuDspLevel());
    // The tables are compared as raw bytes, so this asks for the very same functions in each
    // entry, not merely for equal results.
    EXPECT_EQ(0, std::memcmp(&best, &Dsp(), sizeof best));
    // Asking for more than the CPU runs falls back to what it runs.
    BlockDsp capped{};
    InitDsp(capped, DspLevel::Avx512);
    EXPECT_EQ(0, std::memcmp(&best, &capped, sizeof best));
}

// GoogleTest accepts only letters, digits and underscores in these suffixes, so the spelling
// differs from PrintTo. The unused first name keeps the index equal to the enum value.
std::string LevelName(const ::testing::TestParamInfo<DspLevel>& info) {
    static const char* const names[] = {"Scalar", "Sse2", "Avx2", "Avx512"};
    return names[static_cast<int>(info.param)];
}

// The scalar level is not listed, as it would only be compared with itself.
INSTANTIATE_TEST_SUITE_P(Levels, DspCheck,
                         ::testing::Values(DspLevel::Sse2, DspLevel::Avx2, DspLevel::Avx512),
                         LevelName);

}  // namespace
