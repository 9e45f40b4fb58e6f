// The conformance streams of an independent implementation: every stream byte for byte,
// every reconstruction and every decoded picture by its SHA-256.
#include <gtest/gtest.h>

#include "tests/codec/TestSupport.h"
#include "codec/VideoDecoder.h"
#include "codec/VideoEncoder.h"

using namespace vorma::codec;
using namespace vorma::codec::test;

namespace {

const std::string kData = VORMA_CODEC_TEST_DATA "/conformance";

TEST(ConformanceTest, StreamsDecodeToTheReconstruction) {
    const auto cases = ReadCases(kData);
    // Pins the number of cases, since an empty or shortened list would let the loop below pass
    // without checking anything.
    ASSERT_EQ(cases.size(), 7u);
    for (const ConformanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = SplitStream(ReadFile(kData + "/" + c.stream));
        ASSERT_EQ(static_cast<int>(frames.size()), c.frames);
        // A new decoder and hash for each case, so that no reference picture carries over from the
        // previous stream.
        VideoDecoder decoder;
        std::vector<uint8_t> picture(FrameBufferSize(c.width, c.height));
        Sha256 sha;
        for (const auto& f : frames) {
            EXPECT_EQ(decoder.Decode(f.data(), static_cast<int32_t>(f.size())),
                      static_cast<int32_t>(f.size()));
            decoder.GetPicture(picture.data(), static_cast<int32_t>(picture.size()));
            // One running hash covers all pictures in order, taking exactly width * height * 3
            // bytes of each, whatever size the buffer has.
            sha.Add(picture.data(), static_cast<size_t>(c.width) * c.height * 3);
        }
        EXPECT_EQ(sha.HexDigest(), c.hash);
    }
}

}  // namespace

namespace {

TEST(ConformanceTest, EncoderProducesTheStreamsByteForByte) {
    for (const ConformanceCase& c : ReadCases(kData)) {
        SCOPED_TRACE(c.name);
        const auto input = ReadFile(kData + "/" + c.input);
        const auto expected = SplitStream(ReadFile(kData + "/" + c.stream));
        const size_t frameBytes = static_cast<size_t>(c.width) * c.height * 3;
        // Guards the pointer arithmetic below: frame f is read at offset frameBytes * f.
        ASSERT_EQ(input.size(), frameBytes * c.frames);
        VideoEncoder encoder;
        // The third parameter is a selector, not the format number: format 3 becomes 0, anything
        // else 1.
        ASSERT_TRUE(encoder.Start({c.width, c.height, c.format == 3 ? 0 : 1, c.keyint, c.colour,
                                   c.quality, c.complexity}));
        std::vector<uint8_t> out(frameBytes * 2), picture(frameBytes);
        Sha256 sha;
        for (int f = 0; f < c.frames; ++f) {
            encoder.SetInput(input.data() + frameBytes * f, static_cast<int32_t>(frameBytes));
            const int32_t n = encoder.Encode(out.data(), static_cast<int32_t>(out.size()));
            ASSERT_LT(static_cast<size_t>(f), expected.size());
            const std::vector<uint8_t> got(out.begin(), out.begin() + n);
            if (got != expected[f]) {
                size_t at = 0;
                // Finds the first difference: 11 2 5 against 11 2 7 stops at 2. If one frame is a
                // prefix of the other, it stops at the shorter length.
                while (at < got.size() && at < expected[f].size() && got[at] == expected[f][at])
                    ++at;
                ADD_FAILURE() << "frame " << f << " differs at byte " << at << " (lengths "
                              << got.size() << ", " << expected[f].size() << ")";
                // Leaves only this case's frame loop; the hash then lacks the remaining pictures,
                // so the check after the loop reports a mismatch too.
                break;
            }
            encoder.GetPicture(picture.data(), static_cast<int32_t>(picture.size()));
            sha.Add(picture.data(), picture.size());
        }
        // The decoder test compares with this same digest, so the encoder's reconstruction and the
        // decoded pictures must agree.
        EXPECT_EQ(sha.HexDigest(), c.hash);
    }
}

}  // namespace
