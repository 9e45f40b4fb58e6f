// Byte-oriented range coder (31-bit low, delayed carry byte, pending 0xFF count) over the
// adaptive models. Running out of output or input space raises MException code 4.
#pragma once

#include <cstdint>

#include "AdaptiveModel.h"

namespace vorma::codec {

class RangeEncoder {
  public:
    void StartEncoding(uint8_t* buffer, int32_t capacity, uint8_t firstByte);
    void EncodeSymbol(int32_t s, const Model& model);
    void FinishEncoding();
    int32_t Length() const { return length_; }

  private:
    void Emit(uint32_t b);
    void Normalize();

    uint8_t* buffer_ = nullptr;
    int32_t capacity_ = 0;
    int32_t length_ = 0;
    uint32_t carry_ = 0;
    uint32_t low_ = 0;
    uint32_t range_ = 0;
    uint32_t pending_ = 0;
};

class RangeDecoder {
  public:
    // Returns the span's first byte, which the codec ignores.
    uint8_t StartDecoding(const uint8_t* data, int32_t size);
    // Can return N (one past the alphabet) on damaged input.
    int32_t DecodeSymbol(const Model& model);
    void FinishDecoding();
    int32_t Position() const { return position_; }

  private:
    void Normalize();

    const uint8_t* data_ = nullptr;
    int32_t size_ = 0;
    int32_t position_ = 0;
    uint32_t last_ = 0;
    uint32_t low_ = 0;
    uint32_t range_ = 0;
    uint32_t r_ = 0;
};

}  // namespace vorma::codec
