// Decoder output equals the encoder's reconstruction, frame after frame, over many settings;
// and neither side allocates anything per frame.
#include <gtest/gtest.h>

#include <vector>

#include "tests/codec/AllocationCounter.h"
#include "tests/codec/CameraScene.h"
#include "codec/VideoDecoder.h"
#include "codec/VideoEncoder.h"

using namespace vorma::codec;

namespace {

// The first seven fields go to Start() by position, in this order, so moving one silently changes
// what every row of the suite means. The last is the number of pictures coded in that row.
struct Config {
    int w, h, selector, keyint, colour, quality, complexity, frames;
};

// Returns picture f as w * h * 3 bytes. The inverted pictures are f = 6, 13 and so on, and the
// cast wraps modulo 256: a 0 at an index with i % 13 == 12 gives 267, stored as 11.
std::vector<uint8_t> Picture(int w, int h, int f) {
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 3);
    test::MakeCameraFrame(w, h, f, p.data());
    // Every seventh frame a scene cut, so intra decisions in inter frames get exercised.
    if (f % 7 == 6)
        for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(255 - p[i] + (i % 13));
    return p;
}

class RoundTripTest : public ::testing::TestWithParam<Config> {};

TEST_P(RoundTripTest, DecoderMatchesReconstruction) {
    const Config c = GetParam();
    VideoEncoder encoder;
    ASSERT_TRUE(encoder.Start({c.w, c.h, c.selector, c.keyint, c.colour, c.quality, c.complexity}));
    VideoDecoder decoder;
    const size_t bytes = static_cast<size_t>(c.w) * c.h * 3;
    // Coded output may be larger than the raw picture, hence twice its size: for 4 x 2 that is 48
    // bytes against 24.
    std::vector<uint8_t> out(bytes * 2), recon(bytes), decoded(bytes);
    for (int f = 0; f < c.frames; ++f) {
        const auto picture = Picture(c.w, c.h, f);
        encoder.SetInput(picture.data(), static_cast<int32_t>(bytes));
        const int32_t n = encoder.Encode(out.data(), static_cast<int32_t>(out.size()));
        // The decoder has to report using exactly the n bytes the encoder produced, neither
        // stopping early nor reading on.
        ASSERT_EQ(decoder.Decode(out.data(), n), n) << f;
        encoder.GetPicture(recon.data(), static_cast<int32_t>(bytes));
        decoder.GetPicture(decoded.data(), static_cast<int32_t>(bytes));
        // Stops at the first difference, because later frames may build on this one and would only
        // repeat the failure.
        ASSERT_EQ(recon, decoded) << "frame " << f;
    }
}

// Rows of 3, 4 or 6 frames end before f = 6 and so never see an inverted picture; those with 8 or
// more do.
INSTANTIATE_TEST_SUITE_P(
    Settings, RoundTripTest,
    ::testing::Values(Config{640, 480, 1, 50, 1, 50, 50, 3}, Config{640, 480, 0, 3, 1, 80, 0, 4},
                      Config{320, 240, 1, 50, 1, 0, 100, 8}, Config{320, 240, 0, 50, 1, 100, 50, 6},
                      Config{320, 240, 1, 3, 0, 30, 70, 8}, Config{320, 240, 0, 3, 0, 60, 20, 8},
                      Config{176, 144, 1, 50, 1, 50, 50, 20},
                      Config{176, 144, 0, 50, 1, 90, 100, 20}, Config{176, 144, 1, 3, 1, 10, 0, 20},
                      Config{176, 144, 0, 3, 0, 70, 30, 20},
                      Config{176, 144, 1, 50, 0, 100, 100, 12},
                      Config{164, 120, 0, 50, 1, 40, 60, 12}, Config{4, 2, 0, 50, 1, 50, 50, 4},
                      Config{8, 4, 1, 2, 1, 50, 0, 6}));

TEST(AllocationTest, NeitherSideAllocatesPerFrame) {
    for (int selector : {0, 1}) {
        VideoEncoder encoder;
        ASSERT_TRUE(encoder.Start({176, 144, selector, 5, 1, 50, 50}));
        VideoDecoder decoder;
        const size_t bytes = 176 * 144 * 3;
        std::vector<uint8_t> out(bytes * 2), picture(bytes);
        std::vector<std::vector<uint8_t>> pictures;
        // All pictures are made before counting starts, since Picture() itself allocates a vector
        // on each call.
        for (int f = 0; f < 12; ++f) pictures.push_back(Picture(176, 144, f));
        // The first frame builds the lazily made tables.
        size_t before = 0;
        for (int f = 0; f < 12; ++f) {
            // Read before frame 1 is coded, so the buffers above and the work of frame 0 stay out
            // of the count. Frames 1 to 11 must then add nothing, including the inverted picture
            // at 6.
            if (f == 1) before = test::AllocationCount();
            encoder.SetInput(pictures[f].data(), static_cast<int32_t>(bytes));
            const int32_t n = encoder.Encode(out.data(), static_cast<int32_t>(out.size()));
            // Both sides copy into the same buffer because only allocations matter here; nothing
            // compares the contents.
            encoder.GetPicture(picture.data(), static_cast<int32_t>(bytes));
            decoder.Decode(out.data(), n);
            decoder.GetPicture(picture.data(), static_cast<int32_t>(bytes));
        }
        EXPECT_EQ(test::AllocationCount(), before);
    }
}

}  // namespace
