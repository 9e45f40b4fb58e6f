// The frame header, coding contexts, predictors and the picture planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "codec/ContextBase.h"
#include "codec/FrameHeader.h"
#include "codec/YUV_Arrays.h"

using namespace vorma::codec;

namespace {

struct Contexts : ContextBase {
    using ContextBase::models_;
};

TEST(FrameHeaderTest, WrittenHeadersReadBackAsWritten) {
    const struct {
        bool key, colour;
        int32_t width, height, format;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {true, true, 320, 240, 5, {0x0B, 0x03}},
        {true, false, 320, 240, 5, {0x0B, 0x01}},
        {false, true, 320, 240, 5, {0x0B, 0x02}},
        {true, true, 176, 144, 5, {0x0B, 0x07, 0xB0, 0x00, 0x90, 0x00}},
        {true, true, 640, 480, 3, {0x0B, 0x0F, 0x80, 0x02, 0xE0, 0x01, 0x02}},
        {true, false, 320, 240, 3, {0x0B, 0x09, 0x02}},
        {true, true, 65535, 2, 5, {0x0B, 0x07, 0xFF, 0xFF, 0x02, 0x00}},
        {true, true, 320, 244, 5, {0x0B, 0x07, 0x40, 0x01, 0xF4, 0x00}},
        // Inter frames carry no geometry, whatever the picture's.
        {false, false, 176, 144, 3, {0x0B, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
        FrameHeader h;
        h.key = c.key;
        h.colour = c.colour;
        h.width = c.width;
        h.height = c.height;
        h.chromaFormat = c.format;
        uint8_t out[FrameHeader::kMaxLength] = {};
        const int32_t n = h.Write(out);
        ASSERT_EQ(std::vector<uint8_t>(out, out + n), c.bytes);
        FrameHeader r;
        int32_t length = 0;
        ASSERT_EQ(FrameHeader::Read(out, n, r, length), FrameHeader::ReadStatus::Read);
        EXPECT_EQ(length, n);
        EXPECT_EQ(r.key, c.key);
        EXPECT_EQ(r.colour, c.colour);
        if (c.key) {
            EXPECT_EQ(r.width, c.width);
            EXPECT_EQ(r.height, c.height);
            EXPECT_EQ(r.chromaFormat, c.format);
        }
        // Every header cut short is no header yet.
        for (int32_t cut = 1; cut < n; ++cut)
            EXPECT_EQ(FrameHeader::Read(out, cut, r, length), FrameHeader::ReadStatus::Short);
    }
}

TEST(FrameHeaderTest, WhatReadingIgnoresOrRefuses) {
    FrameHeader h;
    int32_t length = 0;
    const uint8_t notFrame[] = {0x0C, 0x03};
    EXPECT_EQ(FrameHeader::Read(notFrame, 2, h, length), FrameHeader::ReadStatus::NotAFrame);
    EXPECT_EQ(FrameHeader::Read(nullptr, 2, h, length), FrameHeader::ReadStatus::NotAFrame);
    EXPECT_EQ(FrameHeader::Read(notFrame, 0, h, length), FrameHeader::ReadStatus::NotAFrame);
    // An inter frame's size and format bits are ignored: its header is two bytes.
    const uint8_t inter[] = {0x0B, 0xFE, 0x11, 0x22};
    ASSERT_EQ(FrameHeader::Read(inter, 4, h, length), FrameHeader::ReadStatus::Read);
    EXPECT_EQ(length, 2);
    EXPECT_FALSE(h.key);
    EXPECT_TRUE(h.colour);
    // Any format code but 2 is format 5.
    for (const uint8_t code : {0, 1, 3, 5, 255}) {
        const uint8_t key[] = {0x0B, 0x09, code};
        ASSERT_EQ(FrameHeader::Read(key, 3, h, length), FrameHeader::ReadStatus::Read);
        EXPECT_EQ(length, 3);
        EXPECT_EQ(h.chromaFormat, 5) << int{code};
        EXPECT_EQ(h.width, 320);
        EXPECT_EQ(h.height, 240);
    }
}

TEST(ContextBaseTest, KeyFrameResetSeedsTheSignedModels) {
    Contexts c;
    c.ResetModels();
    const Model& dc = c.models_[SlotDc];
    EXPECT_EQ(dc.Count(), 76);
    EXPECT_EQ(dc.Total(), 76u);
    EXPECT_EQ(dc.PositionOf(300), 0);  // needs the escape path
    const struct {
        int slot, n, low, high;
    } seeds[] = {{0, 512, 219, 293},    {5, 2048, 989, 1059},  {6, 2048, 1005, 1043},
                 {7, 2048, 1014, 1034}, {8, 2048, 1019, 1029}, {11, 64, 27, 37},
                 {12, 64, 27, 37}};
    for (const auto& s : seeds) {
        const Model& m = c.models_[s.slot];
        EXPECT_EQ(m.N(), s.n);
        EXPECT_EQ(m.Count(), s.high - s.low + 2) << s.slot;
        EXPECT_NE(m.PositionOf(s.low), 0);
        EXPECT_EQ(m.PositionOf(s.low - 1), 0);
        EXPECT_EQ(m.PositionOf(s.high + 1), 0);
    }
    for (int slot : {1, 2, 3, 4, 9, 10, 13, 14}) EXPECT_EQ(c.models_[slot].Count(), 1) << slot;
}

TEST(DcPredictorLineTest, AboveLeftAndRowStarts) {
    DcPredictorLine line;
    line.Create(3);
    EXPECT_EQ(line.Above(), 128);
    EXPECT_EQ(line.Left(), 128);
    line.Advance(10);
    EXPECT_EQ(line.Left(), 10);
    EXPECT_EQ(line.Above(), 128);
    line.Advance(20);
    line.Advance(30);
    // Second row: the first block's left value is the block above it.
    EXPECT_EQ(line.Above(), 10);
    EXPECT_EQ(line.Left(), 10);
    EXPECT_EQ(line.Predict(), 10);
    line.Advance(50);
    EXPECT_EQ(line.Above(), 20);
    EXPECT_EQ(line.Left(), 50);
    EXPECT_EQ(line.Predict(), 35);
    line.ResetLine();
    EXPECT_EQ(line.Predict(), 128);
}

TEST(BlockOffsetTableTest, RasterOffsets) {
    BlockOffsetTable t;
    t.Create(40, 30, 320);
    EXPECT_EQ(t.Count(), 1200);
    EXPECT_EQ(t[1], 8);
    EXPECT_EQ(t[40], 8 * 320);
    EXPECT_EQ(t[41], 8 * 320 + 8);
}

TEST(MotionVectorFieldTest, Predictor) {
    MotionVectorField f;
    f.Create(4, 3, 32);  // 32 x 24 luma
    EXPECT_EQ(f.MaxOffset(), 32 * 17 - 8);
    f.Clear();
    int32_t px = 9, py = 9;
    f.Predict(5, 8 * 32 + 8, px, py);
    EXPECT_EQ(px, 0);
    EXPECT_EQ(py, 0);
    f.Set(1, -3, 0);  // above block 5
    f.Set(4, 0, 0);   // left of block 5
    f.Predict(5, 8 * 32 + 8, px, py);
    EXPECT_EQ(px, -1);  // truncates toward zero
    EXPECT_EQ(py, 0);
    // Only the left neighbour: its vector; pointing above the plane: clamped to sample 0.
    f.Clear();
    f.Set(4, -5, -20);
    f.Predict(5, 8 * 32 + 8, px, py);
    EXPECT_EQ(px, -8);
    EXPECT_EQ(py, -8);
    // Only the one above, pointing past the last block position.
    f.Clear();
    f.Set(6, 3, 8);
    f.Predict(10, 8 * 2 * 32 + 16, px, py);
    EXPECT_EQ(px, 8);
    EXPECT_EQ(py, 0);
    // Row 0 and column 0 have absent neighbours outside the field.
    f.Clear();
    f.Set(3, 7, 7);
    f.Predict(4, 8 * 32, px, py);  // block 3 is the end of the row above, not the left one
    EXPECT_EQ(px, 0);
}

TEST(MotionVectorFieldTest, ClampAppliesWithoutNeighboursWhereWidthIsNotAMultipleOf8) {
    // 164 x 120: the bottom-right block starts beyond maxOffset, so even the zero predictor
    // is pulled back to maxOffset.
    MotionVectorField f;
    f.Create(21, 15, 164);
    EXPECT_EQ(f.MaxOffset(), 164 * (8 * 14 + 1) - 8);
    f.Clear();
    int32_t px = 0, py = 0;
    f.Predict(314, 8 * 14 * 164 + 160, px, py);
    EXPECT_EQ(px, -4);
    EXPECT_EQ(py, 0);
}

TEST(CoefficientContextTest, FirstPositionIgnoresItsOwnLevel) {
    CoefficientContext x{};
    x.x[0] = 3;
    x.x[1] = -2;
    const int32_t c = x.Context(1);
    EXPECT_EQ(c, 26248 + 3 * 4387 + 2 * 1156);
    x.x[2] = 500;
    EXPECT_EQ(x.Context(1), c);
    EXPECT_EQ(x.Context(2), 20878 + 2 * 3629 + 500 * 2419 - 3 * 22);
    EXPECT_EQ(LevelSlot(8519), 8);
    EXPECT_EQ(LevelSlot(8520), 7);
    EXPECT_EQ(LevelSlot(21300), 6);
    EXPECT_EQ(LevelSlot(53249), 5);
    EXPECT_EQ(NextRunSlot(7372), 4);
    EXPECT_EQ(NextRunSlot(7373), 3);
    EXPECT_EQ(NextRunSlot(53248), 2);
    EXPECT_EQ(NextRunSlot(53249), 1);
}

// The floors must hold for every symbol, seen or unseen, through rescales and escapes; the
// lowest floor is what the cheapest symbol costs.
TEST(CostFloorTest, BoundsEverySymbolAndIsReachedByTheFirst) {
    const struct {
        int32_t n;
        int updates;
        uint32_t spread;  // symbols drawn from the lowest `spread` values, skewed towards 0
    } cases[] = {{4, 0, 4},      {4, 3, 4},       {64, 1, 64},       {64, 200, 3},
                 {64, 9000, 64}, {16, 20000, 16}, {2048, 500, 2048}, {2048, 12000, 40}};
    for (const auto& c : cases) {
        Model m;
        m.SetAlphabet(c.n);
        uint32_t seed = 7;
        for (int k = 0; k < c.updates; ++k) {
            seed = seed * 1664525u + 1013904223u;
            const uint32_t r = (seed >> 8) % c.spread;
            m.Update(static_cast<int32_t>(r * r / c.spread));
        }
        const CostFloor f = CostFloorOf(m);
        uint32_t cheapest = UINT32_MAX;
        for (int32_t s = 0; s < c.n; ++s) {
            const uint32_t cost = m.SymbolCost(s);
            cheapest = std::min(cheapest, cost);
            EXPECT_GE(cost, f.lowest) << c.n << " " << c.updates << " " << s;
            if (s != f.first) {
                EXPECT_GE(cost, f.others) << c.n << " " << c.updates << " " << s;
            }
        }
        if (f.first != c.n) {
            EXPECT_EQ(cheapest, f.lowest) << c.n << " " << c.updates;
        }
        EXPECT_LE(f.lowest, f.others);
    }
}

// YUV_Arrays leaves the frame-size queries to the codec classes.
struct Planes : YUV_Arrays {
    int32_t GetFrameBufferSize(int32_t, int32_t) override { return 0; }
    int32_t MaxFrameSize(int32_t, int32_t) override { return 0; }
    int32_t PadRows() const { return chromaPadRows_; }
    uint8_t* CurrentU() { return curU_; }
    uint8_t* CurrentY() { return curY_; }
    const uint8_t* ReferenceY() { return refY_; }
    void SetColourFlag(int c) { colour_ = c; }
};

TEST(PlanesTest, GeometryAndEmptyPlanes) {
    Planes p;
    EXPECT_TRUE(p.AllocatePlanes(0, 240, 5));
    int32_t w = 1, h = 1;
    p.GetFrameSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    ASSERT_TRUE(p.AllocatePlanes(320, 240, 5));
    EXPECT_EQ(p.PadRows(), 4);
    std::vector<uint8_t> y(320 * 240);
    EXPECT_FALSE(p.GetYPlane(y.data(), 320 * 240 - 1));
    EXPECT_FALSE(p.GetYPlane(nullptr, 320 * 240));
    EXPECT_TRUE(p.GetYPlane(y.data(), 320 * 240));
    EXPECT_EQ(y[0], 0);
    std::vector<uint8_t> u(80 * 60, 7);
    EXPECT_TRUE(p.GetUPlane(u.data(), 80 * 60));
    EXPECT_EQ(u[0], 128);
    p.CurrentU()[0] = 9;
    p.SetColourFlag(0);
    EXPECT_TRUE(p.GetUPlane(u.data(), 80 * 60));
    EXPECT_EQ(u[0], 128);  // grey pictures deliver 128 whatever the plane holds
}

TEST(PlanesTest, ColourAndGreyConversions) {
    Planes p;
    ASSERT_TRUE(p.AllocatePlanes(16, 8, 5));
    std::vector<uint8_t> white(16 * 8 * 3, 255), out(16 * 8 * 3, 1);
    p.SetRgb(white.data());
    EXPECT_EQ(p.CurrentY()[0], 254);
    p.GetRgb(out.data());
    // White has U = V = 127, and u = -1 rounds the blue difference down to -2.
    EXPECT_EQ(out[0], 252);
    p.SetColourFlag(0);
    p.SetRgb(white.data());
    EXPECT_EQ(p.CurrentY()[5], 255);
    p.GetRgb(out.data());
    for (uint8_t b : out) ASSERT_EQ(b, 255);
}

TEST(PlanesTest, PaddingAndReference) {
    Planes p;
    ASSERT_TRUE(p.AllocatePlanes(8, 4, 3));  // luma 8 x 4 padded to 8 rows
    for (int i = 0; i < 32; ++i) p.CurrentY()[i] = static_cast<uint8_t>(i);
    p.PadPlanes();
    for (int r = 4; r < 8; ++r)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(p.CurrentY()[8 * r + x], 24 + x);
    p.UpdateReference();
    EXPECT_EQ(p.ReferenceY()[31], 31);
    EXPECT_EQ(p.ReferenceY()[32], 0);  // padding rows of the reference keep their fill
}

TEST(PlanesTest, FarReferenceReadsActAsEndlessGuardRows) {
    Planes p;
    ASSERT_TRUE(p.AllocatePlanes(16, 16, 5));
    uint8_t block[16 * 8];
    p.CopyReferenceBlock(YUV_Arrays::PlaneY, -40 * 16, block);  // 40 rows above the plane
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) EXPECT_EQ(block[16 * i + j], 0);
    EXPECT_EQ(p.ReferenceBlock(YUV_Arrays::PlaneY, -40 * 16), nullptr);
    EXPECT_NE(p.ReferenceBlock(YUV_Arrays::PlaneY, -14 * 16), nullptr);
    uint8_t chroma[7 * 4 + 8];  // chroma stride 4: rows overlap in the destination
    p.CopyReferenceBlock(YUV_Arrays::PlaneU, 1000, chroma);
    for (uint8_t c : chroma) EXPECT_EQ(c, 128);
}

}  // namespace
