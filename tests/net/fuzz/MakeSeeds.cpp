// Writes the seed corpus of the message stream fuzz target: message sequences built with
// the program's own encoders, each behind the two bytes that choose how it is cut.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net/MessageFormat.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using vorma::BuildMessage;
using vorma::MessageType;

void Append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// The length goes into the header as given and no payload is added, so a caller can announce a
// size that the bytes after it do not match.
Bytes Header(std::uint8_t marker, std::uint8_t type, std::int32_t length) {
    Bytes h(vorma::kMessageHeaderSize);
    vorma::EncodeHeader(vorma::MessageHeader{marker, type, 0, length}, h.data());
    return h;
}

// The cut is stored low byte first, the order in which the message stream target reads it back:
// 0x1234 becomes 34 12. Each cut used below is nonzero, because 0 feeds the stream in one piece
// and both runs of the target would then be the same.
void Write(const std::filesystem::path& dir, const std::string& name, std::uint16_t cut,
           const Bytes& stream) {
    Bytes file = {static_cast<std::uint8_t>(cut), static_cast<std::uint8_t>(cut >> 8)};
    Append(file, stream);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s corpus-directory\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    vorma::MediaParameters media;
    media.sendsAudio = true;
    media.sendsVideo = true;
    media.width = 160;
    media.height = 120;
    Bytes call;
    Append(call, BuildMessage(MessageType::CallOffer, vorma::EncodeCallOfferName("phone-a")));
    Append(call, BuildMessage(MessageType::CallAccept, {}));
    Append(call, BuildMessage(MessageType::MediaParameters, vorma::EncodeMediaParameters(media)));
    for (int i = 0; i < 3; ++i) {
        // Parentheses select the count-and-value constructor: the frames are 200, 250 and 300
        // bytes long, filled with 0x10, 0x11 and 0x12.
        Append(call, BuildMessage(MessageType::VideoFrame, Bytes(200 + 50 * i, 0x10 + i)));
        Append(call, BuildMessage(MessageType::AudioBlock, Bytes(65, 0x80 + i)));
    }
    Write(dir, "call", 0x1234, call);

    Bytes reject = BuildMessage(MessageType::CallOffer, Bytes(256, 'n'));
    Append(reject, BuildMessage(MessageType::CallReject, {}));
    Write(dir, "reject", 7, reject);

    // This header announces 65 bytes, but the next header follows at once. A well-formed
    // CallAccept ends the stream, after the odd headers.
    Bytes odd = Header(3, 0x25, 65);
    Append(odd, Header(2, 0x26, 4));
    Append(odd, Bytes{1, 2, 3, 4});
    Append(odd, BuildMessage(MessageType::CallAccept, {}));
    Write(dir, "marker-and-unknown-type", 1, odd);

    // A complete message comes first, so the bad length is met in the middle of a stream.
    Bytes negative = BuildMessage(MessageType::AudioBlock, Bytes(65, 1));
    Append(negative, Header(2, 0x24, -1));
    Write(dir, "negative-length", 99, negative);

    Write(dir, "oversized-length", 5, Header(2, 0x24, vorma::kMaxPayloadLength + 1));

    Bytes cut = BuildMessage(MessageType::CallAccept, {});
    // The header promises 1000 bytes and only 300 follow, so the input ends inside a payload.
    Append(cut, Header(2, 0x24, 1000));
    Append(cut, Bytes(300, 0x24));
    Write(dir, "cut-off-frame", 0xBEEF, cut);
    return 0;
}
