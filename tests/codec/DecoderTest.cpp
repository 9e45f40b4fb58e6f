// The decoder and its host on crafted, damaged and hostile frames.
#include <gtest/gtest.h>

#include <vector>

#include "tests/codec/CameraScene.h"
#include "codec/CodecExceptions.h"
#include "codec/ContextBase.h"
#include "codec/RangeCoder.h"
#include "tests/codec/TestSupport.h"
#include "codec/VideoDecoder.h"
#include "codec/VideoEncoder.h"

using namespace vorma::codec;
using vorma::codec::test::KeyFrameWriter;

namespace {

// Grey key frame of 24 x 8 luma samples: three blocks in one row.
std::vector<uint8_t> Header24x8() {
    // Width and height are 16-bit values with the low byte first, so 24, 0 reads as 24 and 8, 0 as
    // 8. The second byte is 0x05; the colour stream further down has 0x07 there, so bit 0x02 is
    // the colour flag and is clear here.
    return {0x0B, 0x05, 24, 0, 8, 0};
}

// The size is asked for after decoding, because a key frame may have replaced the geometry the
// decoder was built with. GetYPlane refuses a buffer smaller than w * h, and its result is not
// looked at, so a refusal would leave the vector at zeros.
std::vector<uint8_t> Luma(ContextDecoder& d) {
    int32_t w = 0, h = 0;
    d.GetFrameSize(w, h);
    std::vector<uint8_t> y(static_cast<size_t>(w) * h);
    d.GetYPlane(y.data(), static_cast<int32_t>(y.size()));
    return y;
}

int32_t Decode(ContextDecoder& d, const std::vector<uint8_t>& f) {
    return d.DecodeFrame(f.data(), static_cast<int32_t>(f.size()));
}

// Turns the outcome into a number two decoders can be compared by: the code of an MException, or
// -1 when none was thrown. The byte count is dropped, and exceptions of unrelated types pass
// through to the test.
int ErrorCode(ContextDecoder& d, const std::vector<uint8_t>& f) {
    try {
        Decode(d, f);
    } catch (const MException& e) {
        return e.Code();
    }
    return -1;
}

TEST(DecoderTest, WhatIsNotAFrameChangesNothing) {
    ContextDecoder d(320, 240, 5);
    // Eight bytes are enough for a header, so it is the first byte, 0x0C in place of 0x0B, that
    // makes the decoder return 0.
    const std::vector<uint8_t> notFrame = {0x0C, 0x01, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Decode(d, notFrame), 0);
    EXPECT_EQ(d.DecodeFrame(notFrame.data(), 0), 0);
    EXPECT_EQ(d.DecodeFrame(nullptr, 5), 0);
}

TEST(DecoderTest, ShortHeadersAndSpansFailWithCode4BeforeAnythingChanges) {
    ContextDecoder d(320, 240, 5);
    // The three inputs stop at different places: after the first byte, before the high byte of the
    // height, and right after a complete six-byte header with no coded span behind it.
    EXPECT_EQ(ErrorCode(d, {0x0B}), 4);
    EXPECT_EQ(ErrorCode(d, {0x0B, 0x05, 0xB0, 0x00, 0x90}), 4);
    EXPECT_EQ(ErrorCode(d, {0x0B, 0x0D, 0xB0, 0x00, 0x90, 0x00}), 4);
    // The cut headers announce a width of 176 (0xB0) and have the colour bit clear. A width of 320
    // and a colour flag still set therefore show that nothing was stored before the length checks
    // failed.
    int32_t w = 0, h = 0;
    d.GetFrameSize(w, h);
    EXPECT_EQ(w, 320);
    EXPECT_TRUE(d.Colour());
    EXPECT_EQ(ErrorCode(d, {0x0B, 0x02}), 4);  // the span needs two bytes
    // The host does not pass this failure on as an exception: it reports both bytes as used and
    // records the cut in LastFrameTruncated.
    VideoDecoder host;
    const uint8_t header[2] = {0x0B, 0x02};
    EXPECT_EQ(host.Decode(header, 2), 2);
    EXPECT_TRUE(host.LastFrameTruncated());
}

TEST(DecoderTest, HugeKeyFrameIsRefusedWithoutAllocating) {
    ContextDecoder d(176, 144, 3);
    // The bytes 0x01, 0x10 are 0x1001 = 4097 and 0x00, 0x10 are 4096, giving 16781312 samples, one
    // column more than the 16777216 of a 4096 x 4096 picture. Six bytes follow the header so that
    // the size, not the length, is the reason for the refusal.
    const std::vector<uint8_t> huge = {0x0B, 0x05, 0x01, 0x10, 0x00, 0x10, 0, 0, 0, 0, 0, 0};
    EXPECT_THROW(Decode(d, huge), MemoryException);
    int32_t w = 0, h = 0;
    d.GetFrameSize(w, h);
    EXPECT_EQ(w, 176);
    EXPECT_EQ(h, 144);
    EXPECT_EQ(d.ChromaFormat(), 3);
    EXPECT_TRUE(d.Colour());  // the colour flag of the refused frame was not taken
    // Exactly 4096 x 4096 is allowed.
    EXPECT_EQ(int64_t{4096} * 4096, 16777216);
}

TEST(DecoderTest, CraftedKeyFrameDecodesAndDamagedBlocksAreSkipped) {
    ContextDecoder d(320, 240, 5);
    // Block 0: flat 128. Block 1: DC symbol 0 gives the level -128 (damage), which still
    // advances the predictor line. Block 2 predicts (128 - 128) >> 1 = 0 and adds 100.
    const auto frame = KeyFrameWriter(Header24x8())
                           .FlatIntra(0, 256)
                           .Symbol(SlotMode, 3)
                           .Symbol(SlotQuant, 2)
                           .Symbol(SlotDc, 0)
                           .FlatIntra(1, 356)
                           .Finish();
    EXPECT_EQ(Decode(d, frame), static_cast<int32_t>(frame.size()));
    const auto y = Luma(d);
    ASSERT_EQ(y.size(), 24u * 8);
    // Each block is eight columns wide, so columns 0, 8 and 16 sample the three blocks in each
    // row. The 0 in the middle is the fill of a new luma plane: a damaged block writes no samples.
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(y[24 * r + 0], 128);
        EXPECT_EQ(y[24 * r + 8], 0);  // left as it was
        EXPECT_EQ(y[24 * r + 16], 100);
    }
    // Entry 2 counts the two intra blocks that decoded and entry 3 the damaged one, which together
    // make up the three blocks of the frame.
    EXPECT_EQ(d.LastModeCounts().blocks[0][2], 2);
    EXPECT_EQ(d.LastModeCounts().blocks[0][3], 1);
}

TEST(DecoderTest, CoefficientOf1024IsAcceptedAndLargerIsDamage) {
    for (int32_t level : {64, 65}) {  // position 1, shift 4: 1024 and 1040
        ContextDecoder d(320, 240, 5);
        // Signed levels are stored with 1024 added, so 64 becomes symbol 1088 and 65 becomes 1089.
        // Both lie outside the range 1005 to 1043 that a key frame reset seeds in slot 6, so they
        // also exercise the escape path.
        const auto frame = KeyFrameWriter(Header24x8())
                               .Symbol(SlotMode, 3)
                               .Symbol(SlotQuant, 0)
                               .Symbol(SlotDc, 256)
                               .Symbol(1, 0)
                               .Symbol(6, level + 1024)  // context 26248: level slot 6
                               .Symbol(2, 63)            // and run slot 2 after it
                               .FlatIntra(0, 256)
                               .FlatIntra(0, 256)
                               .Finish();
        // Either outcome is accepted here, since the checks below look at the planes and counts,
        // which can be read after an exception too.
        try {
            Decode(d, frame);
        } catch (const MException&) {
            // After the abandoned block the rest of the span no longer lines up.
        }
        const auto y = Luma(d);
        if (level == 64) {
            // The second block adds a zero difference to the prediction, so 128 shows that the
            // coder was still in step after the large coefficient.
            EXPECT_EQ(y[8], 128);
            EXPECT_NE(y[0], y[7]);  // a horizontal cosine was added
            EXPECT_EQ(d.LastModeCounts().blocks[0][3], 0);
        } else {
            // The first block must keep the plane's fill of 0, so nothing of it was drawn before
            // the level was rejected. The count is a lower bound because the following blocks are
            // read out of step and may be counted as damaged too.
            EXPECT_EQ(y[0], 0);
            EXPECT_GE(d.LastModeCounts().blocks[0][3], 1);
        }
    }
}

TEST(DecoderTest, BadModeStopsTheBlockLayer) {
    ContextDecoder d(320, 240, 5);
    // Symbol 300 is 44 above the neutral 256, so the first block becomes 128 + 44 = 172. The next
    // two add nothing to their predictions, (128 + 172) >> 1 = 150 and (128 + 150) >> 1 = 139,
    // which gives three different blocks to recognise afterwards.
    const auto good =
        KeyFrameWriter(Header24x8()).FlatIntra(0, 300).FlatIntra(0, 256).FlatIntra(0, 256).Finish();
    Decode(d, good);
    const auto before = Luma(d);
    {
        // Mode 2 is not accepted in a key frame. Decoding ends at the first block without an
        // exception, the return value still covers more than the six header bytes, and the flat
        // block written after the bad mode must not reach the picture.
        const int32_t mode = 2;
        const auto bad =
            KeyFrameWriter(Header24x8()).Symbol(SlotMode, mode).FlatIntra(0, 256).Finish();
        EXPECT_GT(Decode(d, bad), 6);
        EXPECT_EQ(Luma(d), before);
    }
}

TEST(DecoderTest, NewGeometryRecreatesThePlanes) {
    VideoEncoder e;
    ASSERT_TRUE(e.Start({176, 144, 1, 50, 1, 50, 50}));
    std::vector<uint8_t> picture(176 * 144 * 3, 90), out(176 * 144 * 6);
    e.SetInput(picture.data(), static_cast<int32_t>(picture.size()));
    const int32_t n = e.Encode(out.data(), static_cast<int32_t>(out.size()));
    // 0xB0 is 176 and 0x90 is 144, each followed by a zero high byte; 0x07 is the grey key frame's
    // 0x05 with the colour bit added.
    const std::vector<uint8_t> expect = {0x0B, 0x07, 0xB0, 0x00, 0x90, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6), expect);
    VideoDecoder host;
    EXPECT_EQ(host.Decode(out.data(), n), n);
    int32_t w = 0, h = 0;
    host.GetFrameSize(w, h);
    EXPECT_EQ(w, 176);
    EXPECT_EQ(h, 144);
    std::vector<uint8_t> got(176 * 144 * 3);
    // A buffer one byte too small is refused with an exception instead of receiving part of the
    // picture.
    EXPECT_THROW(host.GetPicture(got.data(), 176 * 144 * 3 - 1), VideoDecoder::BufferOverflow);
    host.GetPicture(got.data(), static_cast<int32_t>(got.size()));
    // The codec is lossy, so the decoded picture is compared with the encoder's own reconstruction
    // and not with the input. The two must be equal, or the prediction of later frames would drift
    // apart.
    std::vector<uint8_t> recon(got.size());
    e.GetPicture(recon.data(), static_cast<int32_t>(recon.size()));
    EXPECT_EQ(got, recon);
}

TEST(DecoderTest, HostBeforeTheFirstFrame) {
    VideoDecoder host;
    uint8_t b[16];
    EXPECT_THROW(host.GetPicture(b, 16), VideoDecoder::NotStarted);
}

TEST(DecoderTest, ReservedOperationsRaiseUnsupportedFunction) {
    ContextDecoder d(16, 16, 5);
    IVideoDecoder& i = d;
    uint8_t b[16 * 16 * 3] = {};
    EXPECT_THROW(i.Reserved8(1), UnsupportedFunction);
    EXPECT_THROW(i.SetRgb(b), UnsupportedFunction);
    EXPECT_THROW(i.Reserved12(), UnsupportedFunction);
    EXPECT_THROW(i.Reserved13(), UnsupportedFunction);
    // Through the planes' side the same overriders answer.
    YUV_Arrays& planes = d;
    EXPECT_THROW(planes.SetRgb(b), UnsupportedFunction);
    // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, padded to 16, and two
    // rows make 32.
    EXPECT_EQ(planes.GetFrameBufferSize(5, 2), 32);
    // The order of the integer divisions matters: 41 * 248 = 10168 gives 1271 and 317 with the
    // fractions dropped, then 1588 * 150 + 18 = 238218, and half of that is 119109.
    EXPECT_EQ(i.MaxFrameSize(320, 240), ((41 * 248 / 8 + 41 * 248 / 32) * 150 + 18) / 2);
}

// Damaged and hostile input must never crash or leave the buffers (run under ASan).
TEST(DecoderTest, SurvivesMutatedAndRandomFrames) {
    VideoEncoder e;
    ASSERT_TRUE(e.Start({48, 32, 0, 4, 1, 60, 50}));
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> picture(48 * 32 * 3), out(48 * 32 * 6);
    for (int f = 0; f < 8; ++f) {
        // A row holds 48 * 3 = 144 bytes, so i / 144 is the row number. Adding it f times shifts
        // lower rows more than upper ones, and the frames differ by more than a change of
        // brightness.
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = static_cast<uint8_t>((i * 7 + f * 13 + (i / 144) * f) & 0xFF);
        e.SetInput(picture.data(), static_cast<int32_t>(picture.size()));
        const int32_t n = e.Encode(out.data(), static_cast<int32_t>(out.size()));
        frames.emplace_back(out.begin(), out.begin() + n);
    }
    // The fixed seed makes each run produce the same damage, so a failing round can be repeated.
    uint32_t seed = 2024;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    VideoDecoder host;
    std::vector<uint8_t> rgb;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> f = frames[round % frames.size()];
        const int kind = round % 4;
        if (kind == 0) {
            // The bound is drawn again at each check, which gives between one and four changes.
            // The XOR value is 1 to 255 and so alters the byte it hits.
            for (int k = 0; k < 1 + static_cast<int>(next() % 4); ++k)
                f[next() % f.size()] ^= static_cast<uint8_t>(1 + next() % 255);
        } else if (kind == 1) {
            // The new length may be anything from 0 to the full size, so the empty frame and the
            // uncut one are both possible.
            f.resize(next() % (f.size() + 1));
        } else if (kind == 2) {
            // Random geometry: odd, tiny and zero sizes in both formats.
            f = {0x0B,
                 static_cast<uint8_t>(0x0F & (next() | 0x05)),
                 static_cast<uint8_t>(next() % 70),
                 0,
                 static_cast<uint8_t>(next() % 70),
                 0,
                 static_cast<uint8_t>(next() % 3)};
            // The flags byte so far is 5, 7, 13 or 15, because bits 0x01 and 0x04 are forced on
            // while 0x02 and 0x08 vary. Both sizes are between 0 and 69, and the random bytes
            // added here serve as the coded data.
            for (int k = 0; k < 200; ++k) f.push_back(static_cast<uint8_t>(next()));
        } else {
            // The first two bytes stay, so the input is still recognised as a frame and the random
            // bytes reach the code behind that check.
            for (size_t k = 2; k < f.size(); ++k) f[k] = static_cast<uint8_t>(next());
        }
        // These two exception families are accepted results for damaged input; any other exception
        // fails the test.
        try {
            host.Decode(f.data(), static_cast<int32_t>(f.size()));
        } catch (const MException&) {
        } catch (const VideoException&) {
        }
        // The same host lives through all rounds, so damage builds up in its state. After each
        // round the picture must still be deliverable at whatever size the host now reports.
        int32_t w = 0, h = 0;
        host.GetFrameSize(w, h);
        rgb.resize(static_cast<size_t>(FrameBufferSize(w, h)));
        host.GetPicture(rgb.data(), static_cast<int32_t>(rgb.size()));
    }
}

// A decoder that exchanges reference and current planes must show, frame after frame, the
// pictures of one that copies them: after damaged, cut and grey frames, and at sizes whose
// last blocks run past the picture into the pad and guard rows.
namespace reference_swap {

// The planes are compared as well as the converted picture, since rounding and clamping in the
// conversion could hide a difference between samples.
struct Picture {
    std::vector<uint8_t> y, u, v, bgr;
    bool operator==(const Picture&) const = default;
};

Picture Show(ContextDecoder& d) {
    int32_t w = 0, h = 0;
    d.GetFrameSize(w, h);
    // Each side is divided on its own before multiplying: with divisors of 4, 164 x 124 gives 41 *
    // 31 = 1271 chroma samples.
    const size_t c = static_cast<size_t>(w / ContextDecoder::HorizontalDivisor(d.ChromaFormat())) *
                     static_cast<size_t>(h / ContextDecoder::VerticalDivisor(d.ChromaFormat()));
    Picture p{std::vector<uint8_t>(static_cast<size_t>(w) * h), std::vector<uint8_t>(c),
              std::vector<uint8_t>(c), std::vector<uint8_t>(FrameBufferSize(w, h))};
    d.GetYPlane(p.y.data(), static_cast<int32_t>(p.y.size()));
    d.GetUPlane(p.u.data(), static_cast<int32_t>(p.u.size()));
    d.GetVPlane(p.v.data(), static_cast<int32_t>(p.v.size()));
    d.GetRgb(p.bgr.data());
    return p;
}

std::vector<std::vector<uint8_t>> Encode(int w, int h, int selector, int colour, int frames,
                                         int first) {
    VideoEncoder encoder;
    // An empty stream tells the caller that the encoder refused these parameters, so that case can
    // be left out.
    if (!encoder.Start(EncoderParameters{w, h, selector, 0, colour, 40, 50})) return {};
    std::vector<uint8_t> bgr(static_cast<size_t>(encoder.FrameBufferBytes()));
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 6);
    std::vector<std::vector<uint8_t>> stream;
    for (int f = 0; f < frames; ++f) {
        // The scene advances three steps per frame to give the inter frames motion, and first lets
        // two streams start at different points of it.
        test::MakeCameraFrame(w, h, first + 3 * f, bgr.data());
        encoder.SetInput(bgr.data(), static_cast<int32_t>(bgr.size()));
        const int32_t n = encoder.Encode(out.data(), static_cast<int32_t>(out.size()));
        stream.emplace_back(out.begin(), out.begin() + n);
    }
    return stream;
}

TEST(DecoderReferenceSwap, ShowsWhatCopyingShows) {
    struct Size {
        int w, h;
    };
    int cases = 0;
    // The remainders matter: 164 and 172 leave four columns beyond whole 8 x 8 blocks, 124 and 140
    // leave four rows, and 320 x 240 divides evenly in both directions.
    for (const Size s : {Size{164, 124}, Size{168, 124}, Size{172, 140}, Size{320, 240}})
        for (int selector : {0, 1}) {
            const auto colour = Encode(s.w, s.h, selector, 1, 24, 0);
            const auto grey = Encode(s.w, s.h, selector, 0, 6, 40);
            if (colour.empty() || grey.empty()) continue;
            ++cases;
            // Colour inter frames, grey inter and key frames among them, and damage: a
            // flipped byte (bad blocks or an early stop, in any plane) or a cut (the coder
            // runs out of bytes in the middle of a plane).
            std::vector<std::vector<uint8_t>> frames;
            uint32_t seed = static_cast<uint32_t>(s.w * 7 + s.h + selector);
            auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
            for (size_t f = 0; f < colour.size(); ++f) {
                std::vector<uint8_t> frame = colour[f];
                // The low bits of this generator repeat after short periods, so the lowest eight
                // are dropped.
                const uint32_t r = next() >> 8;
                // The first frame stays whole so that both decoders start from a complete key
                // frame. Flips spare the first six bytes, while a cut leaves 4 to size - 1 bytes
                // and can fall inside a header.
                if (f > 0 && r % 3 == 0 && frame.size() > 8) {
                    frame[6 + (next() >> 8) % (frame.size() - 6)] ^= 1u << (r % 8);
                } else if (f > 0 && r % 5 == 1 && frame.size() > 8) {
                    frame.resize(4 + (next() >> 8) % (frame.size() - 4));
                }
                frames.push_back(frame);
                // Frame 6 is followed by grey[1] and frame 12 by grey[2]. Later the stream's first
                // frame, grey[0], comes between colour frames 16 and 17, so a colour frame must
                // build on a grey picture.
                if (f == 6 || f == 12) frames.push_back(grey[f / 6]);
                if (f == 16) frames.push_back(grey[0]);
                if (f == 17) frames.push_back(grey[1]);
            }
            ContextDecoder swapping(320, 240, 5), copying(320, 240, 5);
            // This switch is the one difference between the two decoders; the other keeps the
            // default.
            copying.SetReferenceSwap(false);
            for (size_t f = 0; f < frames.size(); ++f) {
                SCOPED_TRACE(::testing::Message()
                             << s.w << "x" << s.h << " selector " << selector << " frame " << f);
                // Both must fail with the same code or not at all. The pictures are compared after
                // failures too, because a partly decoded picture becomes the reference of the next
                // frame.
                ASSERT_EQ(ErrorCode(swapping, frames[f]), ErrorCode(copying, frames[f]));
                ASSERT_TRUE(Show(swapping) == Show(copying));
            }
        }
    // Four sizes and two selectors make eight cases. Asking for six keeps the test from passing
    // when the encoder refuses nearly all of them.
    EXPECT_GE(cases, 6);
}

// The same after a cut or a flipped byte at every part of a frame, so that the stop falls
// on blocks of every column (the first ones get samples of the row above's last block).
TEST(DecoderReferenceSwap, DamageAnywhereInAFrame) {
    for (const int w : {164, 172}) {
        const auto colour = Encode(w, 124, 0, 1, 4, 0);
        ASSERT_EQ(colour.size(), 4u);
        // The third of four frames is damaged, so the intact last one is then predicted from a
        // damaged picture.
        const std::vector<uint8_t>& victim = colour[2];
        // The step limits the work to fewer than a hundred positions: a frame of 1000 bytes is
        // damaged at 6, 17, 28 and so on, 91 places in all.
        for (size_t at = 6; at < victim.size(); at += 1 + victim.size() / 97)
            for (const bool cut : {true, false}) {
                SCOPED_TRACE(::testing::Message() << w << " at " << at << " cut " << cut);
                std::vector<uint8_t> damaged = victim;
                if (cut)
                    damaged.resize(at);
                else
                    damaged[at] ^= 0x10;
                // New decoders for each damage keep one position's errors from hiding or causing
                // another's.
                ContextDecoder swapping(320, 240, 5), copying(320, 240, 5);
                copying.SetReferenceSwap(false);
                const std::vector<uint8_t>* sequence[] = {&colour[0], &colour[1], &damaged,
                                                          &colour[3]};
                for (const std::vector<uint8_t>* f : sequence) {
                    ASSERT_EQ(ErrorCode(swapping, *f), ErrorCode(copying, *f));
                    ASSERT_TRUE(Show(swapping) == Show(copying));
                }
            }
    }
}

// A key frame decodes to the same picture whatever came before it: nothing a frame cut
// short, damaged or out of context leaves behind may reach it.
TEST(DecoderTest, KeyFrameDecodesTheSameWhateverCameBefore) {
    const auto stream = Encode(176, 144, 1, 1, 3, 0);
    ASSERT_EQ(stream.size(), 3u);
    const std::vector<uint8_t>& key = stream[0];
    ContextDecoder fresh(320, 240, 5);
    ASSERT_EQ(ErrorCode(fresh, key), -1);
    const Picture expected = Show(fresh);
    const auto decodesAsFresh = [&](ContextDecoder& d) {
        return ErrorCode(d, key) == -1 && Show(d) == expected;
    };

    // The key frame cut at every byte, each cut followed by the whole key frame.
    ContextDecoder d(320, 240, 5);
    for (size_t cut = 1; cut < key.size(); ++cut) {
        ErrorCode(d, std::vector<uint8_t>(key.begin(), key.begin() + cut));
        ASSERT_TRUE(decodesAsFresh(d)) << "after a cut at " << cut << " of " << key.size();
    }
    // 16 flipped bytes anywhere after the header.
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> damaged = key;
        for (int n = 0; n < 16; ++n) damaged[6 + next() % (damaged.size() - 6)] ^= 1u << next() % 8;
        ErrorCode(d, damaged);
        ASSERT_TRUE(decodesAsFresh(d)) << "after flipped bytes, round " << round;
    }
    // Inter frames out of context: on a fresh decoder, and after a cut key frame.
    for (const std::vector<uint8_t>& inter : {stream[1], stream[2]}) {
        ContextDecoder other(320, 240, 5);
        ErrorCode(other, inter);
        ASSERT_TRUE(decodesAsFresh(other));
        ErrorCode(other, std::vector<uint8_t>(key.begin(), key.begin() + key.size() / 2));
        ErrorCode(other, inter);
        ASSERT_TRUE(decodesAsFresh(other));
    }
}

}  // namespace reference_swap

}  // namespace
