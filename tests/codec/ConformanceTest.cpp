// The conformance streams of an independent implementation: every stream byte for byte,
// every reconstruction and every decoded picture by its SHA-256.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "VideoDecoder.h"

using namespace vorma::codec;
using namespace vorma::codec::test;

namespace {

const std::string kData = VORMA_CODEC_TEST_DATA "/conformance";

TEST(ConformanceTest, StreamsDecodeToTheReconstruction) {
    const auto cases = ReadCases(kData);
    ASSERT_EQ(cases.size(), 7u);
    for (const ConformanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = SplitStream(ReadFile(kData + "/" + c.stream));
        ASSERT_EQ(static_cast<int>(frames.size()), c.frames);
        VideoDecoder decoder;
        std::vector<uint8_t> picture(FrameBufferSize(c.width, c.height));
        Sha256 sha;
        for (const auto& f : frames) {
            EXPECT_EQ(decoder.Decode(f.data(), static_cast<int32_t>(f.size())),
                      static_cast<int32_t>(f.size()));
            decoder.GetPicture(picture.data(), static_cast<int32_t>(picture.size()));
            sha.Add(picture.data(), static_cast<size_t>(c.width) * c.height * 3);
        }
        EXPECT_EQ(sha.HexDigest(), c.hash);
    }
}

}  // namespace
