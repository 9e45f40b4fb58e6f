/*
 * Builds a GSM wave file in memory and writes it out in one go, or loads a whole file and picks
 * out its format and data. Writing appends tags and little-endian numbers to one byte vector, so
 * the order of the Put calls is the file's layout. Reading walks the chunks in whatever order they
 * come and skips tags it does not know.
 */
#include "tests/audio/GsmWaveFile.h"

#include <fstream>
#include <iterator>

namespace vorma::audio::testing {

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, static_cast<std::uint16_t>(v));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

// Goes from the highest byte down so that the first byte ends up lowest: 0x40 0x1F gives 0x1F,
// then 0x1F40 = 8000. Nothing checks the range here, so the caller must know that at + bytes lies
// within the vector.
std::uint32_t Get(const std::vector<std::uint8_t>& in, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | in[at + static_cast<std::size_t>(i)];
    return v;
}

}  // namespace

bool WriteGsmWave(const std::string& path, const std::vector<GsmBlock>& blocks) {
    const auto dataBytes = static_cast<std::uint32_t>(blocks.size() * kGsmBlockBytes);
    std::vector<std::uint8_t> file;
    PutTag(file, "RIFF");
    Put32(file, 0);  // filled in below
    PutTag(file, "WAVE");
    PutTag(file, "fmt ");
    // The eight fields that follow add up to 20 bytes. A field added or widened must change this
    // count, or readers look for the next chunk in the wrong place.
    Put32(file, 20);
    Put16(file, GsmFormat.formatTag);
    Put16(file, GsmFormat.channels);
    Put32(file, GsmFormat.samplesPerSecond);
    Put32(file, GsmFormat.averageBytesPerSecond);
    Put16(file, GsmFormat.blockAlign);
    Put16(file, GsmFormat.bitsPerSample);
    Put16(file, GsmFormat.extraSize);
    Put16(file, GsmFormat.samplesPerBlock);
    PutTag(file, "fact");
    Put32(file, 4);
    // Counts samples; a PCM sample is one byte, so the PCM block size serves.
    Put32(file, static_cast<std::uint32_t>(blocks.size() * kPcmBlockBytes));
    PutTag(file, "data");
    Put32(file, dataBytes);
    for (const GsmBlock& block : blocks) file.insert(file.end(), block.begin(), block.end());
    if (dataBytes % 2 != 0) file.push_back(0);  // chunks are padded to even length
    // Taken after the padding, as the RIFF size covers everything behind its own field, pad byte
    // included, while the data chunk's size leaves the pad out.
    const auto riffBytes = static_cast<std::uint32_t>(file.size() - 8);
    for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>(riffBytes >> (8 * i));

    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

std::optional<WaveContents> ReadWave(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    if (file.size() < 12 || std::string(file.begin(), file.begin() + 4) != "RIFF" ||
        std::string(file.begin() + 8, file.begin() + 12) != "WAVE") {
        return std::nullopt;
    }
    WaveContents contents;
    bool haveFormat = false, haveData = false;
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::string tag(file.begin() + static_cast<std::ptrdiff_t>(at),
                              file.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const std::size_t size = Get(file, at + 4, 4);
        at += 8;
        // The loop condition keeps at within the file, so this subtraction cannot wrap.
        if (size > file.size() - at) return std::nullopt;
        if (tag == "fmt " && size >= 16) {
            WaveFormat& f = contents.format;
            f.formatTag = static_cast<std::uint16_t>(Get(file, at, 2));
            f.channels = static_cast<std::uint16_t>(Get(file, at + 2, 2));
            f.samplesPerSecond = Get(file, at + 4, 4);
            f.averageBytesPerSecond = Get(file, at + 8, 4);
            f.blockAlign = static_cast<std::uint16_t>(Get(file, at + 12, 2));
            f.bitsPerSample = static_cast<std::uint16_t>(Get(file, at + 14, 2));
            if (size >= 18) f.extraSize = static_cast<std::uint16_t>(Get(file, at + 16, 2));
            if (size >= 20) f.samplesPerBlock = static_cast<std::uint16_t>(Get(file, at + 18, 2));
            haveFormat = true;
        } else if (tag == "data") {
            contents.data.assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                                 file.begin() + static_cast<std::ptrdiff_t>(at + size));
            haveData = true;
        }
        // Steps over the pad byte of an odd chunk. If the last chunk lacks it, at lands one past
        // the end, which just ends the loop.
        at += size + (size % 2);
    }
    if (!haveFormat || !haveData) return std::nullopt;
    return contents;
}

}  // namespace vorma::audio::testing
