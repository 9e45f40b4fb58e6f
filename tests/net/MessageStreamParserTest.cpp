#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "net/MessageStreamParser.h"

namespace vorma {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct ParseResult {
    std::vector<Bytes> messages;  // each as header and payload
    bool failed = false;
};

// Feeds `stream` in pieces of `chunk` bytes (the parser may take less per step).
ParseResult Parse(const Bytes& stream, std::size_t chunk,
                  std::int32_t maxPayload = kMaxPayloadLength) {
    MessageStreamParser parser(maxPayload);
    ParseResult result;
    std::size_t at = 0;
    while (at < stream.size()) {
        const std::size_t piece = std::min(chunk, stream.size() - at);
        std::size_t used = 0;
        while (used < piece) {
            const auto space = parser.Space();
            // Empty space is how the parser refuses more input. Without this return n would be 0,
            // `used` would never advance and the loop would not end.
            if (space.empty()) {
                result.failed = true;
                return result;
            }
            const std::size_t n = std::min(space.size(), piece - used);
            std::memcpy(space.data(), stream.data() + at + used, n);
            used += n;
            const auto r = parser.Commit(n);
            if (r == MessageStreamParser::Result::Failed) {
                result.failed = true;
                return result;
            }
            if (r == MessageStreamParser::Result::Message) {
                const auto m = parser.TakeMessage();
                // The bytes are copied, so the result does not depend on how long `m` or the
                // parser lives.
                result.messages.emplace_back(m->Bytes().begin(), m->Bytes().end());
            }
        }
        at += piece;
    }
    // A stream that stops inside a message is no failure: only the complete messages are returned,
    // with `failed` still false.
    return result;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Writes a header alone, so a test can announce a length that is negative, too large or different
// from the bytes that follow.
Bytes Header(std::uint8_t marker, std::uint8_t type, std::int32_t length) {
    Bytes h(kMessageHeaderSize);
    EncodeHeader(MessageHeader{marker, type, 0, length}, h.data());
    return h;
}

Bytes Message(MessageType type, const Bytes& payload) {
    return BuildMessage(type, payload);
}

struct StreamCase {
    const char* name;
    Bytes stream;
    std::vector<Bytes> expected;
    bool failed;
};

std::vector<StreamCase> Cases() {
    const Bytes audio = Message(MessageType::AudioBlock, Bytes(65, 0x5A));
    const Bytes reject = Message(MessageType::CallReject, {});
    const Bytes accept = Message(MessageType::CallAccept, {});
    const Bytes unknown = Concat({Header(2, 0x26, 4), Bytes{1, 2, 3, 4}});
    return {
        {"empty payloads", Concat({reject, accept}), {reject, accept}, false},
        {"marker 3 drops its 8 bytes", Concat({Header(3, 0x25, 65), audio}), {audio}, false},
        // The 8 bytes after a bad marker are the next header, whatever they were meant to be.
        {"bad marker eats only 8 bytes",
         Concat({Bytes{0, 1, 2, 3, 4, 5, 6, 7}, reject}),
         {reject},
         false},
        {"unknown type is handed on", Concat({unknown, audio}), {unknown, audio}, false},
        {"negative length fails", Concat({reject, Header(2, 0x24, -1), audio}), {reject}, true},
        {"length above the maximum fails", Concat({Header(2, 0x24, 5001), Bytes(5001)}), {}, true},
        {"length at the maximum is read",
         Concat({Header(2, 0x24, 5000), Bytes(5000, 7), reject}),
         {Concat({Header(2, 0x24, 5000), Bytes(5000, 7)}), reject},
         false},
        {"a long sound block is still read",
         Concat({Header(2, 0x25, 70), Bytes(70, 1)}),
         {Concat({Header(2, 0x25, 70), Bytes(70, 1)})},
         false},
        {"an offer of 4096 bytes is read",
         Concat({Header(2, 0x20, 4096), Bytes(4096, 'n')}),
         {Concat({Header(2, 0x20, 4096), Bytes(4096, 'n')})},
         false},
        {"an offer announcing 60 MB fails at its header",
         Concat({reject, Header(2, 0x20, 60 * 1000 * 1000), audio}),
         {reject},
         true},
        {"small types are bounded too",
         Concat({Header(2, 0x21, 4097), Bytes(4097)}),
         {},
         true},
        {"unknown types are bounded too", Concat({Header(2, 0x7F, 1 << 20)}), {}, true},
        {"truncated payload gives nothing",
         Concat({accept, Header(2, 0x24, 50), Bytes(49)}),
         {accept},
         false},
    };
}

TEST(MessageStreamParser, HandlesEveryCaseAtEverySplit) {
    for (const StreamCase& c : Cases()) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{8},
                                  std::size_t{9}, c.stream.size()}) {
            SCOPED_TRACE(testing::Message() << c.name << ", pieces of " << chunk);
            const ParseResult r = Parse(c.stream, chunk, 5000);
            EXPECT_EQ(r.failed, c.failed);
            EXPECT_EQ(r.messages, c.expected);
        }
    }
}

TEST(MessageStreamParser, BigAnnouncedLengthDoesNotAllocateItUpFront) {
    MessageStreamParser parser;
    const Bytes header = Header(2, 0x24, kMaxPayloadLength);
    auto space = parser.Space();
    std::memcpy(space.data(), header.data(), header.size());
    ASSERT_EQ(parser.Commit(header.size()), MessageStreamParser::Result::NeedMore);
    // The first payload buffer is far smaller than the 64 MiB announced.
    EXPECT_LE(parser.Space().size(), 1024u * 1024u);
    // Needed beside the upper bound, which an empty span, the sign of a failed parser, would also
    // meet.
    EXPECT_GT(parser.Space().size(), 0u);
}

TEST(MessageStreamParser, LargeMessageGrowsToItsFullLength) {
    // 3145745 bytes, more than the 1 MiB that the test above allows for the first buffer, so the
    // parser has to enlarge it while reading.
    Bytes payload(3 * 1024 * 1024 + 17);
    // The pattern repeats only every 256 bytes, so data lost or shifted while the buffer grows
    // shows up in the comparison.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
    const Bytes frame = Message(MessageType::VideoFrame, payload);
    const ParseResult r = Parse(frame, 100000);
    ASSERT_FALSE(r.failed);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], frame);
}

TEST(MessageStreamParser, FailureIsFinal) {
    MessageStreamParser parser;
    const Bytes bad = Header(2, 0x25, -5);
    std::memcpy(parser.Space().data(), bad.data(), bad.size());
    EXPECT_EQ(parser.Commit(bad.size()), MessageStreamParser::Result::Failed);
    EXPECT_TRUE(parser.Failed());
    EXPECT_TRUE(parser.Space().empty());
    // Nothing was written before this call; a failed parser must answer Failed again whatever
    // count it is given.
    EXPECT_EQ(parser.Commit(1), MessageStreamParser::Result::Failed);
    EXPECT_EQ(parser.TakeMessage(), nullptr);
}

}  // namespace
}  // namespace vorma
