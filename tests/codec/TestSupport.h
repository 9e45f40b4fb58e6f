// Helpers for the codec tests: SHA-256, test data files, frame streams and test pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace vorma::codec::test
