// The encoder host and ContextEncoder: settings, frame schedule, headers, failures and the
// mode decisions the format fixes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <tuple>
#include <vector>

#include "tests/codec/CameraScene.h"
#include "codec/CodecExceptions.h"
#include "codec/ContextEncoder.h"
#include "tests/codec/TestSupport.h"
#include "codec/VideoDecoder.h"
#include "codec/VideoEncoder.h"
#include "codec/dsp/BlockDsp.h"
#include "codec/dsp/CodecTables.h"

using namespace vorma::codec;

namespace {

EncoderParameters Params(int w, int h, int selector = 1, int keyint = 50, int colour = 1,
                         int quality = 50, int complexity = 50) {
    return {w, h, selector, keyint, colour, quality, complexity};
}

// Drives an encoder host and a decoder host side by side.
struct Pair {
    VideoEncoder encoder;
    VideoDecoder decoder;
    int w, h;
    std::vector<uint8_t> out, recon, decoded;
    std::vector<uint8_t> frame;  // last compressed frame

    explicit Pair(const EncoderParameters& p) : w(p.width), h(p.height) {
        EXPECT_TRUE(encoder.Start(p));
        out.resize(static_cast<size_t>(w) * h * 6);
        recon.resize(static_cast<size_t>(w) * h * 3);
        decoded.resize(recon.size());
    }
    const ContextDecoder::ModeCounts& Code(const std::vector<uint8_t>& picture) {
        encoder.SetInput(picture.data(), static_cast<int32_t>(picture.size()));
        const int32_t n = encoder.Encode(out.data(), static_cast<int32_t>(out.size()));
        frame.assign(out.begin(), out.begin() + n);
        EXPECT_EQ(decoder.Decode(frame.data(), n), n);
        encoder.GetPicture(recon.data(), static_cast<int32_t>(recon.size()));
        decoder.GetPicture(decoded.data(), static_cast<int32_t>(decoded.size()));
        EXPECT_EQ(recon, decoded);
        return decoder.Codec()->LastModeCounts();
    }
    bool Key() const { return (frame[1] & 1) != 0; }
};

std::vector<uint8_t> Scene(int w, int h, int f) {
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 3);
    test::MakeCameraFrame(w, h, f, p.data());
    return p;
}

TEST(EncoderHostTest, StartRefusesBadParameters) {
    const EncoderParameters bad[] = {
        Params(320, 240, 2),
        Params(320, 240, 1, 50, 1, 50, 101),
        Params(322, 240, 1),
        Params(320, 242, 1),
        Params(0, 240),
        Params(-320, 240),
        Params(320, -240),
        Params(320, 240, 1, -1),
        Params(320, 240, 1, 50, 1, 101),
        Params(320, 240, 1, 50, 1, -1),
        Params(322, 240, 0),
        Params(320, 241, 0),
    };
    for (const auto& p : bad) {
        VideoEncoder e;
        EXPECT_TRUE(e.Start(Params(176, 144)));
        EXPECT_FALSE(e.Start(p)) << p.width << "x" << p.height << " " << p.formatSelector;
        EXPECT_FALSE(e.Started());
        uint8_t b[8];
        EXPECT_THROW(e.Encode(b, 8), VideoEncoder::NotStarted);
    }
    VideoEncoder e;
    EXPECT_TRUE(e.Start(Params(164, 120, 0)));  // format 3 needs only multiples of 4 and 2
    EXPECT_EQ(e.FrameBufferBytes(), 164 * 120 * 3);
}

TEST(EncoderHostTest, QualityAndComplexityMapping) {
    const int table[][2] = {{0, 5000}, {10, 2133}, {20, 910}, {30, 388}, {40, 165},
                            {50, 70},  {60, 30},   {70, 12},  {80, 5},   {90, 2},
                            {96, 1},   {99, 1},    {100, 0}};
    for (const auto& t : table) EXPECT_EQ(LambdaOfQuality(t[0]), t[1]) << t[0];
    EXPECT_EQ(ThresholdFactorOfComplexity(50), 1.0f);
    EXPECT_EQ(ThresholdFactorOfComplexity(100), 0.0f);
    EXPECT_EQ(ThresholdFactorOfComplexity(0), 2.0f);
    VideoEncoder e;
    e.SetCodingQuality(10);  // ignored before Start
    ASSERT_TRUE(e.Start(Params(320, 240, 1, 50, 1, 50, 30)));
    EXPECT_EQ(e.Codec()->Lambda(), 70);
    EXPECT_EQ(e.Codec()->ChromaLambda(), 21);
    EXPECT_FLOAT_EQ(e.Codec()->ThresholdFactor(), 1.4f);
    e.SetCodingQuality(150);
    EXPECT_EQ(e.Codec()->Lambda(), 0);
    e.SetCodingQuality(-5);
    EXPECT_EQ(e.Codec()->Lambda(), 5000);
    EXPECT_EQ(e.Codec()->ChromaLambda(), 1500);
    e.SetComplexity(300);
    EXPECT_EQ(e.Codec()->ThresholdFactor(), 0.0f);
}

TEST(EncoderTest, DefaultsAndReservedOperations) {
    ContextEncoder c(320, 240, 5, true);
    EXPECT_EQ(c.Lambda(), 40);
    EXPECT_EQ(c.ChromaLambda(), 12);
    EXPECT_EQ(c.ThresholdFactor(), 1.0f);
    EXPECT_TRUE(c.SupportsFormat(5));
    EXPECT_TRUE(c.SupportsFormat(3));
    EXPECT_FALSE(c.SupportsFormat(4));
    EXPECT_FALSE(c.SupportsSize(324, 240));
    EXPECT_FALSE(c.SupportsSize(320, 242));
    EXPECT_TRUE(c.SupportsSize(65528, 4));
    EXPECT_FALSE(c.SupportsSize(65536, 4));
    std::vector<uint8_t> y(320 * 240);
    EXPECT_TRUE(c.SetPlaneY(y.data(), 320 * 240));
    EXPECT_FALSE(c.SetPlaneY(y.data(), 320 * 240 - 1));
    EXPECT_TRUE(c.SetPlaneU(y.data(), 80 * 60));
    EXPECT_FALSE(c.SetPlaneV(y.data(), 80 * 61));
    IVideoEncoder& i = c;
    const std::function<void()> reserved[] = {[&] { i.Reserved8(0); },  [&] { i.Reserved12(); },
                                              [&] { i.Reserved18(0); }, [&] { i.Reserved19(); },
                                              [&] { i.Reserved20(); },  [&] { i.Reserved23(); },
                                              [&] { i.Reserved24(); },  [&] { i.Reserved25(); },
                                              [&] { i.Reserved27(); },  [&] { i.Reserved29(); }};
    for (const auto& call : reserved) EXPECT_THROW(call(), UnsupportedFunction);
}

TEST(EncoderTest, HeaderBytes) {
    struct Case {
        int w, h, selector;
        std::vector<uint8_t> key;
    } cases[] = {{320, 240, 1, {0x0B, 0x03}},
                 {176, 144, 1, {0x0B, 0x07, 0xB0, 0x00, 0x90, 0x00}},
                 {640, 480, 0, {0x0B, 0x0F, 0x80, 0x02, 0xE0, 0x01, 0x02}},
                 {320, 240, 0, {0x0B, 0x0B, 0x02}}};
    for (const Case& c : cases) {
        Pair p(Params(c.w, c.h, c.selector));
        p.Code(Scene(c.w, c.h, 0));
        EXPECT_EQ(std::vector<uint8_t>(p.frame.begin(), p.frame.begin() + c.key.size()), c.key);
        p.Code(Scene(c.w, c.h, 1));
        EXPECT_EQ(p.frame[0], 0x0B);
        EXPECT_EQ(p.frame[1], 0x02);
    }
}

TEST(EncoderTest, KeyFrameSchedule) {
    Pair p(Params(48, 32, 1, 3));
    std::vector<bool> keys;
    for (int f = 0; f < 7; ++f) {
        p.Code(Scene(48, 32, f));
        keys.push_back(p.Key());
    }
    EXPECT_EQ(keys, (std::vector<bool>{true, false, false, true, false, false, true}));
    p.encoder.Codec();
    // Interval 0: only the next frame is a key frame.
    Pair q(Params(48, 32, 1, 0));
    for (int f = 0; f < 60; ++f) {
        q.Code(Scene(48, 32, f));
        EXPECT_EQ(q.Key(), f == 0) << f;
    }
}

TEST(EncoderTest, FirstFrameIsAllIntra) {
    Pair p(Params(176, 144, 1));
    const auto& counts = p.Code(Scene(176, 144, 0));
    EXPECT_EQ(counts.blocks[0][2], 22 * 18);
    EXPECT_EQ(counts.blocks[1][2], 6 * 5);
    EXPECT_EQ(counts.blocks[2][2], 6 * 5);
}

TEST(EncoderTest, StaticPictureAcceptedAsMotionOrEndsAsCopy) {
    // A grey encoder fed its own reconstruction sees blocks identical to the reference
    // (grey pictures convert back to the same luma exactly).
    struct Case {
        int quality, complexity;
    } cases[] = {{50, 50}, {50, 100}, {100, 100}};
    for (const Case& c : cases) {
        Pair p(Params(176, 144, 1, 50, 0, c.quality, c.complexity));
        p.Code(Scene(176, 144, 3));
        const auto same = p.recon;
        const auto& counts = p.Code(same);
        if (c.complexity == 50) {
            // A nonzero threshold accepts the zero-distortion motion candidate before a
            // copy is even tried.
            EXPECT_GT(counts.blocks[0][1], 0);
            EXPECT_EQ(counts.blocks[0][0], 0);
        } else if (c.quality == 50) {
            // At factor 0 nothing is accepted early: a copy beats the equal-distortion
            // motion candidate, which costs its vector on top.
            EXPECT_GT(counts.blocks[0][0], 0);
            EXPECT_EQ(counts.blocks[0][1], 0);
        } else {
            // With rate free, copy, motion and intra tie at distortion 0: copy wins ties.
            EXPECT_EQ(counts.blocks[0][0], 22 * 18);
        }
    }
}

TEST(EncoderTest, GreySwitchingCodesNoChroma) {
    Pair p(Params(176, 144, 0));
    p.Code(Scene(176, 144, 0));
    const_cast<ContextEncoder*>(p.encoder.Codec())->SetColour(false);
    const auto& counts = p.Code(Scene(176, 144, 1));
    EXPECT_EQ(p.frame[1], 0x00);
    EXPECT_EQ(counts.blocks[1][0] + counts.blocks[1][1] + counts.blocks[1][2], 0);
    for (size_t i = 0; i < p.decoded.size(); i += 3) {
        ASSERT_EQ(p.decoded[i], p.decoded[i + 1]);
        ASSERT_EQ(p.decoded[i], p.decoded[i + 2]);
    }
    const_cast<ContextEncoder*>(p.encoder.Codec())->SetColour(true);
    p.Code(Scene(176, 144, 2));
    EXPECT_EQ(p.frame[1], 0x02);
}

TEST(EncoderTest, GreyEncoderConvertsItsFirstPictureInColour) {
    // A new plane set starts with the colour flag set; the encoder's setting is taken at
    // the start of each frame.
    ContextEncoder c(16, 8, 5, false);
    const std::vector<uint8_t> white(16 * 8 * 3, 255);
    std::vector<uint8_t> y(16 * 8), out(4096);
    c.SetRgb(white.data());
    c.GetYPlane(y.data(), 16 * 8);
    EXPECT_EQ(y[0], 254);
    c.EncodeFrame(out.data(), 4096);
    EXPECT_EQ(out[1], 0x05);
    c.SetRgb(white.data());
    c.GetYPlane(y.data(), 16 * 8);
    EXPECT_EQ(y[0], 255);
}

TEST(EncoderTest, FlatBlocksCodeTheirDcAndTheEndSymbolWithTheLowestQuantiser) {
    // Every quantiser gives the same cost for a flat block, so q = 0 wins; the first
    // picture of a grey encoder is still converted in colour: Y = 70 + 29 = 99.
    ContextEncoder c(16, 8, 5, false);
    const std::vector<uint8_t> grey(16 * 8 * 3, 100);
    c.SetRgb(grey.data());
    std::vector<uint8_t> out(4096);
    const int32_t n = c.EncodeFrame(out.data(), 4096);
    const auto expected = test::KeyFrameWriter({0x0B, 0x05, 16, 0, 8, 0})
                              .FlatIntra(0, 99 - 128 + 256)
                              .FlatIntra(0, 99 - ((128 + 99) >> 1) + 256)
                              .Finish();
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), expected);
}

TEST(EncoderTest, ReconstructionBecomesTheReferenceUnderEveryUse) {
    // The reconstruction is handed over to the reference by exchanging buffers. Widths
    // whose chroma rows are no whole number of blocks and heights with padding rows, grey
    // frames between colour ones, a frame coded twice without a new picture, planes read
    // or set between frames, and a frame that does not fit: the decoder must see the same
    // pictures as the encoder all along, and a frame coded again codes the reconstruction.
    for (const auto& [w, h, selector] : {std::tuple{168, 124, 0}, std::tuple{176, 144, 1}}) {
        SCOPED_TRACE(w);
        Pair p(Params(w, h, selector, 50));
        auto* codec = const_cast<ContextEncoder*>(p.encoder.Codec());
        std::vector<uint8_t> y(static_cast<size_t>(w) * h), again(p.recon.size());
        for (int f = 0; f < 12; ++f) {
            codec->SetColour(f % 5 != 3 && f % 5 != 4);
            if (f == 6) {
                const auto picture = Scene(w, h, f);
                p.encoder.SetInput(picture.data(), static_cast<int32_t>(picture.size()));
                const int32_t n =
                    p.encoder.Encode(p.out.data(), static_cast<int32_t>(p.out.size()));
                EXPECT_EQ(p.decoder.Decode(p.out.data(), n), n);
                p.decoder.GetPicture(p.recon.data(), static_cast<int32_t>(p.recon.size()));
            } else {
                p.Code(Scene(w, h, f));
            }
            if (f == 6) {
                // No new picture, nothing read in between: the reconstruction is coded again
                // and changes little; a stale plane would code the picture before it.
                const auto before = p.recon;
                const int32_t n =
                    p.encoder.Encode(p.out.data(), static_cast<int32_t>(p.out.size()));
                EXPECT_EQ(p.decoder.Decode(p.out.data(), n), n);
                p.encoder.GetPicture(p.recon.data(), static_cast<int32_t>(p.recon.size()));
                p.decoder.GetPicture(p.decoded.data(), static_cast<int32_t>(p.decoded.size()));
                EXPECT_EQ(p.recon, p.decoded);
                auto error = [&](const std::vector<uint8_t>& a) {
                    double e = 0;
                    for (size_t i = 0; i < a.size(); ++i) e += std::abs(a[i] - p.recon[i]);
                    return e;
                };
                EXPECT_LT(4 * error(before), error(Scene(w, h, 5)));
            }
            if (f == 8) {
                // The luma plane of the reconstruction set back in, the chroma left alone.
                ASSERT_TRUE(codec->GetYPlane(y.data(), w * h));
                ASSERT_TRUE(codec->SetPlaneY(y.data(), w * h));
                const int32_t n =
                    p.encoder.Encode(p.out.data(), static_cast<int32_t>(p.out.size()));
                EXPECT_EQ(p.decoder.Decode(p.out.data(), n), n);
                p.encoder.GetPicture(again.data(), static_cast<int32_t>(again.size()));
                p.decoder.GetPicture(p.decoded.data(), static_cast<int32_t>(p.decoded.size()));
                EXPECT_EQ(again, p.decoded);
            }
            if (f == 9) {
                // A frame that does not fit leaves the reference as it was.
                const auto picture = Scene(w, h, 40);
                p.encoder.SetInput(picture.data(), static_cast<int32_t>(picture.size()));
                EXPECT_THROW(p.encoder.Encode(p.out.data(), 20), VideoEncoder::BufferOverflow);
            }
        }
    }
}

TEST(EncoderTest, FrameThatDoesNotFitForcesTheNextKeyFrame) {
    VideoEncoder e;
    ASSERT_TRUE(e.Start(Params(176, 144, 1, 3)));
    const auto picture = Scene(176, 144, 0);
    std::vector<uint8_t> out(176 * 144 * 6, 0xEE);
    std::vector<bool> keys;
    const int32_t capacities[] = {100000, 40, 100000, 100000, 100000, 1, 100000};
    for (int32_t capacity : capacities) {
        e.SetInput(picture.data(), static_cast<int32_t>(picture.size()));
        std::fill(out.begin(), out.end(), 0xEE);
        try {
            e.Encode(out.data(), capacity);
            keys.push_back(out[1] & 1);
        } catch (const VideoEncoder::BufferOverflow&) {
            EXPECT_EQ(out[static_cast<size_t>(capacity)], 0xEE);  // nothing beyond capacity
            keys.push_back(false);
        }
    }
    // Frame 1 fails, frame 2 is forced; frame 3 is the interval's own; 5 fails, 6 forced.
    EXPECT_EQ(keys, (std::vector<bool>{true, false, true, true, false, false, true}));
}

}  // namespace

// The inter search skips the transform of blocks whose intra candidates lose on their rate:
// that rests on the DC being (sum + 4) >> 3 and on a bound of every block's coefficient
// energy, which keeps the candidates' costs from wrapping.
TEST(EncoderTest, IntraShortcutPremises) {
    // Gershgorin bound of the largest eigenvalue of M^T M, M the transform scaled to
    // coefficients (edge rows by 181 / 128, all by 1 / 2048).
    const int16_t(&m)[64][64] = TransformMatrix();
    double weight[64];
    for (int k = 0; k < 64; ++k) weight[k] = (IsEdgeCoefficient(k) ? 181.0 / 128 : 1.0) / 2048;
    double largest = 0;
    for (int i = 0; i < 64; ++i) {
        double row = 0;
        for (int j = 0; j < 64; ++j) {
            double g = 0;
            for (int k = 0; k < 64; ++k) g += weight[k] * weight[k] * m[k][i] * m[k][j];
            row += std::fabs(g);
        }
        largest = std::max(largest, row);
    }
    // Samples of at most 255 have a norm of at most 2040; rounding adds less than 1 each.
    const double norm = std::sqrt(largest) * 2040 + 8;
    EXPECT_LT(norm * norm, double{ContextEncoder::kIntraDistortionBound});

    std::mt19937 rng(7);
    std::uniform_int_distribution<int> sample(0, 255);
    for (int n = 0; n < 2000; ++n) {
        alignas(32) int32_t x[64], f[64];
        int sum = 0;
        for (int k = 0; k < 64; ++k) {
            const int i = k / 8, j = k % 8;
            x[k] = n % 4 == 0 ? sample(rng) : ((i * (n % 3) + j * (n % 5) + n) & 1) * 255;
            sum += x[k];
        }
        for (ForwardTransformFn transform : {ForwardTransform8x8_C, Dsp().ForwardTransform8x8}) {
            transform(x, f);
            ASSERT_EQ(f[0], (sum + 4) >> 3);
            uint64_t energy = 0;
            for (int32_t c : f) energy += static_cast<uint64_t>(int64_t{c} * c);
            ASSERT_LT(energy, ContextEncoder::kIntraDistortionBound);
        }
    }
}
