// Helpers for the codec tests: SHA-256, test data files, frame streams and test pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/ContextBase.h"
#include "codec/RangeCoder.h"

namespace vorma::codec::test {

class Sha256 {
  public:
    Sha256();
    void Add(const uint8_t* data, size_t size);
    std::string HexDigest();

  private:
    void Block(const uint8_t* p);
    uint32_t h_[8];
    uint8_t buffer_[64];
    size_t used_ = 0;
    uint64_t bytes_ = 0;
};

std::vector<uint8_t> ReadFile(const std::string& path);
// Frames of a stream file: 4-byte little-endian length, then the frame.
std::vector<std::vector<uint8_t>> SplitStream(const std::vector<uint8_t>& stream);

struct ConformanceCase {
    std::string name;
    int width, height, format, quality, complexity, keyint, colour, frames;
    std::string input, stream, hash;
};
std::vector<ConformanceCase> ReadCases(const std::string& directory);

// Writes a key frame symbol by symbol with freshly reset models, as an encoder would.
class KeyFrameWriter : ContextBase {
  public:
    explicit KeyFrameWriter(std::vector<uint8_t> header) : bytes_(std::move(header)) {
        h_ = bytes_.size();
        bytes_.resize(h_ + 4096);
        ResetModels();
        coder_.StartEncoding(bytes_.data() + h_, 4096, 0);
    }
    KeyFrameWriter& Symbol(int slot, int32_t s) {
        coder_.EncodeSymbol(s, models_[slot]);
        if (s < models_[slot].N()) models_[slot].Update(s);
        return *this;
    }
    // An intra block with only its DC symbol.
    KeyFrameWriter& FlatIntra(int q, int32_t dcSymbol) {
        return Symbol(SlotMode, 3).Symbol(SlotQuant, q).Symbol(SlotDc, dcSymbol).Symbol(1, 63);
    }
    std::vector<uint8_t> Finish() {
        coder_.FinishEncoding();
        bytes_.resize(h_ + static_cast<size_t>(coder_.Length()));
        return bytes_;
    }

  private:
    std::vector<uint8_t> bytes_;
    size_t h_;
    RangeEncoder coder_;
};

}  // namespace vorma::codec::test
