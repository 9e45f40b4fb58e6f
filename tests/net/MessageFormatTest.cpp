#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/MessageFormat.h"

namespace vorma {
namespace {

TEST(MessageFormat, HeaderIsLittleEndianWithMarkerTypeAndReservedZero) {
    const std::vector<std::uint8_t> payload = {9, 8, 7};
    const auto message = BuildMessage(MessageType::AudioBlock, payload);
    // The length field holds 3, the size of the payload alone, without the eight header bytes.
    EXPECT_EQ(message, (std::vector<std::uint8_t>{2, 0x25, 0, 0, 3, 0, 0, 0, 9, 8, 7}));

    std::uint8_t bytes[8];
    EncodeHeader(MessageHeader{2, 0x24, 0, 0x12345678}, bytes);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 8),
              (std::vector<std::uint8_t>{2, 0x24, 0, 0, 0x78, 0x56, 0x34, 0x12}));
    // Decoding only takes the fields apart: it passes on a length of -1 and a non-zero reserved
    // field, so whoever uses the header has to check them.
    const std::uint8_t negative[8] = {2, 0x20, 0xAA, 0xBB, 0xFF, 0xFF, 0xFF, 0xFF};
    const MessageHeader header = DecodeHeader(negative);
    EXPECT_EQ(header.length, -1);
    EXPECT_EQ(header.reserved, 0xBBAA);
    EXPECT_EQ(header.type, 0x20);
}

TEST(MessageFormat, EmptyCallMessagesAreHeaderOnly) {
    EXPECT_EQ(BuildMessage(MessageType::CallReject, {}),
              (std::vector<std::uint8_t>{2, 0x21, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(BuildMessage(MessageType::CallAccept, {}),
              (std::vector<std::uint8_t>{2, 0x22, 0, 0, 0, 0, 0, 0}));
}

TEST(MessageFormat, CallOfferNameIsTerminatedAndPadded) {
    const auto payload = EncodeCallOfferName("alpha");
    EXPECT_EQ(std::string(payload.begin(), payload.begin() + 5), "alpha");
    for (std::size_t i = 5; i < payload.size(); ++i) ASSERT_EQ(payload[i], 0) << i;
    EXPECT_EQ(DecodeCallOfferName(payload), "alpha");

    // A name too long for the payload keeps its terminator.
    const auto cut = EncodeCallOfferName(std::string(300, 'x'));
    // The payload has 256 bytes and one is kept for the terminator, so 300 letters shrink to 255.
    EXPECT_EQ(DecodeCallOfferName(cut), std::string(255, 'x'));
    EXPECT_EQ(DecodeCallOfferName(EncodeCallOfferName("")), "");
}

TEST(MessageFormat, CallOfferNameWithoutTerminatorTakesAll256Bytes) {
    std::vector<std::uint8_t> payload(kCallOfferNameSize, 'n');
    EXPECT_EQ(DecodeCallOfferName(payload), std::string(256, 'n'));
}

TEST(MessageFormat, MediaParametersRoundTripLittleEndian) {
    MediaParameters p;
    p.sendsAudio = true;
    p.sendsVideo = false;
    p.width = 320;
    p.height = -2;
    p.bitsPerPixel = 24;
    const auto payload = EncodeMediaParameters(p);
    // Five four-byte fields make 20 bytes: two flags, width 320 (0x140) as 0x40 0x01 and two
    // zeros, height -2 as 0xFE and three 0xFF, then the bit depth.
    EXPECT_EQ(std::vector<std::uint8_t>(payload.begin(), payload.end()),
              (std::vector<std::uint8_t>{1, 0, 0,    0,    0,    0,    0,  0, 0x40, 1,
                                         0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 24, 0, 0,    0}));
    MediaParameters back;
    ASSERT_TRUE(DecodeMediaParameters(payload, back));
    EXPECT_TRUE(back.sendsAudio);
    EXPECT_FALSE(back.sendsVideo);
    EXPECT_EQ(back.width, 320);
    EXPECT_EQ(back.height, -2);
    EXPECT_EQ(back.bitsPerPixel, 24);

    // Any non-zero flag counts as set; a short payload is refused.
    std::vector<std::uint8_t> odd(payload.begin(), payload.end());
    // Byte 4 is the lowest byte of the second flag.
    odd[4] = 7;
    ASSERT_TRUE(DecodeMediaParameters(odd, back));
    EXPECT_TRUE(back.sendsVideo);
    MediaParameters untouched;
    untouched.width = 99;
    // With 19 bytes the input is one short of 20: decoding must fail without changing the target.
    EXPECT_FALSE(DecodeMediaParameters(std::span(odd).first(19), untouched));
    EXPECT_EQ(untouched.width, 99);
}

}  // namespace
}  // namespace vorma
