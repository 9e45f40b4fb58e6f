// The vormacodec tool's picture statistics: squared errors of a reconstruction against its
// input, per channel and for Y, and the PSNR they give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vormacodec {

// Running squared errors of reconstructions per channel, and of Y by the codec's grey
// weights (the codec's own conversion kernel). Summed in integers in loops the compiler
// vectorises: the statistics must not cost more than the encoding they describe.
class PictureQuality {
  public:
    // Adds the errors of one picture: frame buffers of pixels blue-green-red triples.
    void Add(const uint8_t* input, const uint8_t* reconstruction, size_t pixels);
    // 0: Y, 1: blue, 2: green, 3: red; 99.99 for no error, 0 before the first picture.
    double Psnr(int channel) const;

  private:
    uint64_t sse_[4] = {0, 0, 0, 0};
    uint64_t samples_ = 0;
    std::vector<uint8_t> ya_, yb_;
};

}  // namespace vormacodec
