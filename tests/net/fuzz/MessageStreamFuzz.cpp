// Fuzz entry point for the message stream receiver: the input is cut into pieces the
// way network reads might cut it, fed to the stream parser, and the messages must be
// the same as when the whole stream arrives at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/MessageStreamParser.h"

namespace {

using vorma::MessageStreamParser;

struct Outcome {
    std::vector<std::vector<std::uint8_t>> messages;
    bool failed = false;
};

void Check(bool condition) {
    if (!condition) std::abort();
}

// Piece sizes come from a small generator seeded by the input's first two bytes; a seed
// of 0 feeds everything in one piece.
Outcome Feed(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    // A small maximum keeps every run fast; the bound check is the same at any size.
    MessageStreamParser parser(1 << 20);
    Outcome outcome;
    std::uint32_t state = seed;
    std::size_t at = 0;
    while (at < size) {
        std::size_t piece = size - at;
        if (seed != 0) {
            state = state * 1103515245u + 12345u;
            piece = std::min<std::size_t>(piece, 1 + (state >> 16) % 300);
        }
        const auto space = parser.Space();
        if (space.empty()) {
            Check(parser.Failed());
            outcome.failed = true;
            return outcome;
        }
        piece = std::min(piece, space.size());
        std::memcpy(space.data(), data + at, piece);
        at += piece;
        switch (parser.Commit(piece)) {
            case MessageStreamParser::Result::Failed:
                outcome.failed = true;
                return outcome;
            case MessageStreamParser::Result::Message: {
                const auto message = parser.TakeMessage();
                Check(message != nullptr);
                const auto header = message->Header();
                Check(header.marker == vorma::kMessageMarker);
                Check(header.length >= 0 && header.length <= (1 << 20));
                Check(message->Length() == static_cast<std::size_t>(header.length));
                outcome.messages.emplace_back(message->Bytes().begin(), message->Bytes().end());
                break;
            }
            case MessageStreamParser::Result::NeedMore:
                break;
        }
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint32_t seed = static_cast<std::uint32_t>(data[0] | (data[1] << 8));
    const Outcome whole = Feed(data + 2, size - 2, 0);
    const Outcome pieces = Feed(data + 2, size - 2, seed);
    Check(whole.failed == pieces.failed);
    Check(whole.messages == pieces.messages);
    return 0;
}
