// The efficient encoder writes streams that the decoder turns into exactly the encoder's own
// reconstruction, plane by plane, over settings, sizes and content; it is deterministic, the
// host starts it on request, and it spends fewer bits than the compatible encoder for a
// picture at least as good.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "codec/CodecExceptions.h"
#include "codec/CodecSizes.h"
#include "codec/ContextDecoder.h"
#include "codec/EfficientEncoder.h"
#include "codec/VideoEncoder.h"
#include "tests/codec/CameraScene.h"

using namespace vorma::codec;

namespace {

enum class Content { Camera, Person, Panning, Noise, Cuts };

std::vector<uint8_t> Picture(Content content, int w, int h, int f) {
    std::vector<uint8_t> p(static_cast<size_t>(FrameBufferSize(w, h)));
    switch (content) {
        case Content::Camera:
            test::MakeCameraFrame(w, h, f, p.data());
            break;
        case Content::Person:
            test::MakeRoomFrame(test::RoomScene::Person, w, h, 3 * f, p.data());
            break;
        case Content::Panning:
            test::MakeRoomFrame(test::RoomScene::Panning, w, h, 5 * f, p.data());
            break;
        case Content::Noise: {
            // Every sample random: the escape paths and the largest frames.
            uint32_t s = 0x1234567u + static_cast<uint32_t>(f) * 977u;
            for (auto& b : p) b = static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 23);
            break;
        }
        case Content::Cuts:
            // A cut every third picture between the camera scene, its negative and the room.
            if (f % 3 == 0) {
                test::MakeCameraFrame(w, h, f, p.data());
            } else if (f % 3 == 1) {
                test::MakeCameraFrame(w, h, f, p.data());
                for (auto& b : p) b = static_cast<uint8_t>(255 - b);
            } else {
                test::MakeRoomFrame(test::RoomScene::Still, w, h, f, p.data());
            }
            break;
    }
    return p;
}

template <class Codec>
std::vector<uint8_t> Plane(Codec& c, int kind, int32_t size) {
    std::vector<uint8_t> p(static_cast<size_t>(size));
    const bool ok = kind == 0   ? c.GetYPlane(p.data(), size)
                    : kind == 1 ? c.GetUPlane(p.data(), size)
                                : c.GetVPlane(p.data(), size);
    EXPECT_TRUE(ok);
    return p;
}

struct Case {
    int w, h, format, keyint;
    bool colour;
    int quality, complexity;
    Content content;
    int frames;
};

class EfficientRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(EfficientRoundTrip, DecoderReproducesTheReconstruction) {
    const Case c = GetParam();
    EfficientEncoder encoder(c.w, c.h, c.format, c.colour);
    ASSERT_TRUE(encoder.SupportsSize(c.w, c.h));
    encoder.SetKeyFrameInterval(c.keyint);
    encoder.SetLambda(LambdaOfQuality(c.quality));
    encoder.SetThresholdFactor(ThresholdFactorOfComplexity(c.complexity));
    ContextDecoder decoder(320, 240, 5);
    const int32_t luma = c.w * c.h;
    const int32_t chroma = (c.w / (c.format == 3 ? 2 : 4)) * (c.h / (c.format == 3 ? 2 : 4));
    std::vector<uint8_t> out(static_cast<size_t>(c.w) * c.h * 6 + 64);
    for (int f = 0; f < c.frames; ++f) {
        const auto picture = Picture(c.content, c.w, c.h, f);
        encoder.SetRgb(picture.data());
        const int32_t n = encoder.EncodeFrame(out.data(), static_cast<int32_t>(out.size()));
        ASSERT_GT(n, 0);
        ASSERT_EQ(decoder.DecodeFrame(out.data(), n), n) << "frame " << f;
        ASSERT_EQ(Plane(encoder, 0, luma), Plane(decoder, 0, luma)) << "Y of frame " << f;
        ASSERT_EQ(Plane(encoder, 1, chroma), Plane(decoder, 1, chroma)) << "U of frame " << f;
        ASSERT_EQ(Plane(encoder, 2, chroma), Plane(decoder, 2, chroma)) << "V of frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(
    SettingsSizesContent, EfficientRoundTrip,
    ::testing::Values(
        // The phone's sizes and settings, both chroma formats, the moving scenes.
        Case{640, 480, 5, 50, true, 50, 50, Content::Person, 6},
        Case{640, 480, 3, 50, true, 30, 50, Content::Panning, 5},
        Case{320, 240, 5, 50, true, 80, 0, Content::Camera, 12},
        Case{320, 240, 3, 4, true, 20, 100, Content::Cuts, 12},
        // Qualities at both ends: every level kept, and nearly nothing coded.
        Case{320, 240, 5, 50, true, 100, 50, Content::Person, 5},
        Case{320, 240, 3, 50, true, 0, 50, Content::Person, 6},
        // Noise: escapes everywhere, at fine and at coarse quality.
        Case{176, 144, 5, 50, true, 90, 50, Content::Noise, 4},
        Case{176, 144, 3, 3, true, 10, 50, Content::Noise, 5},
        // Widths that are no whole number of blocks in luma or chroma, and tiny pictures.
        Case{176, 144, 5, 50, true, 60, 50, Content::Cuts, 9},     // chroma 44 wide
        Case{164, 120, 3, 50, true, 50, 50, Content::Panning, 6},  // luma 164 wide
        Case{168, 100, 5, 50, true, 70, 50, Content::Person, 6},   // chroma 42 x 25
        Case{332, 68, 3, 6, true, 40, 50, Content::Cuts, 9},
        Case{4, 2, 3, 50, true, 50, 50, Content::Camera, 4},
        Case{8, 4, 5, 2, true, 50, 0, Content::Noise, 5},
        // Grey pictures: luma only.
        Case{320, 240, 5, 50, false, 50, 50, Content::Person, 6},
        Case{164, 120, 3, 5, false, 70, 50, Content::Cuts, 8}));

std::vector<std::vector<uint8_t>> Stream(int quality, int frames, int keyint, bool toggleColour) {
    EfficientEncoder encoder(320, 240, 5, true);
    encoder.SetKeyFrameInterval(keyint);
    encoder.SetLambda(LambdaOfQuality(quality));
    std::vector<std::vector<uint8_t>> stream;
    std::vector<uint8_t> out(320 * 240 * 6);
    for (int f = 0; f < frames; ++f) {
        if (toggleColour) encoder.SetColour(f % 4 < 2);
        const auto picture = Picture(Content::Person, 320, 240, f);
        encoder.SetRgb(picture.data());
        const int32_t n = encoder.EncodeFrame(out.data(), static_cast<int32_t>(out.size()));
        stream.emplace_back(out.begin(), out.begin() + n);
    }
    return stream;
}

TEST(EfficientEncoder, SamePicturesAndSettingsGiveTheSameBytes) {
    EXPECT_EQ(Stream(50, 8, 50, false), Stream(50, 8, 50, false));
    EXPECT_NE(Stream(50, 8, 50, false), Stream(60, 8, 50, false));
}

TEST(EfficientEncoder, ColourSwitchedOnAndOffDecodes) {
    // Grey frames code luma only and leave the chroma reference to the next colour frame.
    EfficientEncoder encoder(320, 240, 3, true);
    ContextDecoder decoder(320, 240, 5);
    std::vector<uint8_t> out(320 * 240 * 6);
    for (int f = 0; f < 10; ++f) {
        encoder.SetColour(f % 4 < 2);
        const auto picture = Picture(Content::Person, 320, 240, f);
        encoder.SetRgb(picture.data());
        const int32_t n = encoder.EncodeFrame(out.data(), static_cast<int32_t>(out.size()));
        ASSERT_EQ(decoder.DecodeFrame(out.data(), n), n);
        std::vector<uint8_t> a(static_cast<size_t>(FrameBufferSize(320, 240))), b(a.size());
        encoder.GetRgb(a.data());
        decoder.GetRgb(b.data());
        ASSERT_EQ(a, b) << "frame " << f;
    }
}

TEST(EfficientEncoder, FrameThatDoesNotFitIsFollowedByAKeyFrame) {
    EfficientEncoder encoder(176, 144, 5, true);
    ContextDecoder decoder(320, 240, 5);
    std::vector<uint8_t> out(176 * 144 * 6);
    for (int f = 0; f < 6; ++f) {
        const auto picture = Picture(Content::Noise, 176, 144, f);
        encoder.SetRgb(picture.data());
        if (f == 2) {
            try {
                encoder.EncodeFrame(out.data(), 40);
                FAIL() << "a noise picture fitted 40 bytes";
            } catch (const MException& e) {
                EXPECT_EQ(e.Code(), MException::Overflow);
            }
            continue;
        }
        const int32_t n = encoder.EncodeFrame(out.data(), static_cast<int32_t>(out.size()));
        EXPECT_EQ((out[1] & 1) != 0, f == 0 || f == 3) << "frame " << f;
        ASSERT_EQ(decoder.DecodeFrame(out.data(), n), n);
        ASSERT_EQ(Plane(encoder, 0, 176 * 144), Plane(decoder, 0, 176 * 144)) << "frame " << f;
    }
}

TEST(EfficientEncoder, HostStartsTheEncoderChosen) {
    VideoEncoder host;
    EncoderParameters p{320, 240, 1, 50, 1, 50, 50};
    ASSERT_TRUE(host.Start(p));
    EXPECT_EQ(dynamic_cast<const EfficientEncoder*>(host.Codec()), nullptr);
    p.encoder = EncoderParameters::kEfficientEncoder;
    ASSERT_TRUE(host.Start(p));
    EXPECT_NE(dynamic_cast<const EfficientEncoder*>(host.Codec()), nullptr);
    p.encoder = 2;
    EXPECT_FALSE(host.Start(p));
    EXPECT_FALSE(host.Started());
}

// Bytes and PSNR of luma over a sequence, coded through the host as the phone does.
struct Outcome {
    double bytes, psnr;
};

Outcome Code(int encoder, Content content, int quality) {
    constexpr int w = 320, h = 240, frames = 30;
    VideoEncoder host;
    EXPECT_TRUE(host.Start({w, h, 1, 50, 1, quality, 50, encoder}));
    std::vector<uint8_t> out(w * h * 6), recon(static_cast<size_t>(host.FrameBufferBytes()));
    double bytes = 0, sse = 0;
    for (int f = 0; f < frames; ++f) {
        const auto picture = Picture(content, w, h, f);
        host.SetInput(picture.data(), host.FrameBufferBytes());
        bytes += host.Encode(out.data(), static_cast<int32_t>(out.size()));
        host.GetPicture(recon.data(), host.FrameBufferBytes());
        for (size_t i = 0; i < picture.size(); ++i) {
            const int d = picture[i] - recon[i];
            sse += d * d;
        }
    }
    return {bytes, 10 * std::log10(255.0 * 255.0 * frames * w * h * 3 / sse)};
}

TEST(EfficientEncoder, FewerBitsForAPictureAsGoodAtTheSameQuality) {
    // The quality setting keeps its meaning: the picture stays within a decibel or two of the
    // compatible encoder's; and either the bits go down or, for about as many, the picture
    // gets better.
    for (Content content : {Content::Person, Content::Panning})
        for (int quality : {30, 60}) {
            const Outcome a = Code(EncoderParameters::kCompatibleEncoder, content, quality);
            const Outcome b = Code(EncoderParameters::kEfficientEncoder, content, quality);
            const auto at = ::testing::Message()
                            << "quality " << quality << ": compatible " << a.bytes << " B "
                            << a.psnr << " dB, efficient " << b.bytes << " B " << b.psnr << " dB";
            EXPECT_GT(b.psnr, a.psnr - 0.3) << at;
            EXPECT_LT(b.psnr, a.psnr + 2.0) << at;
            EXPECT_TRUE(b.bytes < 0.95 * a.bytes ||
                        (b.bytes < 1.1 * a.bytes && b.psnr > a.psnr + 0.3))
                << at;
        }
}

}  // namespace
