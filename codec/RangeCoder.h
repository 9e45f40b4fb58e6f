// Byte-oriented range coder (31-bit low, delayed carry byte, pending 0xFF count) over the
// adaptive models. Running out of output or input space raises MException code 4.
#pragma once

#include <cstdint>

#include "codec/AdaptiveModel.h"
#include "codec/CodecExceptions.h"

namespace vorma::codec {

class RangeEncoder {
  public:
    void StartEncoding(uint8_t* buffer, int32_t capacity, uint8_t firstByte);
    inline void EncodeSymbol(int32_t s, const Model& model);
    void FinishEncoding();
    int32_t Length() const { return length_; }

  private:
    inline void Emit(uint32_t b);
    inline void Normalize();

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
    inline int32_t DecodeSymbol(const Model& model);
    // The same, and the symbol counted in the model (a value outside the alphabet, which
    // only damage gives, is not counted). Always inlined: the block loops keep their copy
    // of the decoder in registers.
    [[gnu::always_inline]] inline int32_t DecodeCounted(Model& model);
    void FinishDecoding();
    int32_t Position() const { return position_; }

  private:
    inline void Normalize();
    // A value of 0 ... n - 1 sent raw after the escape symbol.
    inline int32_t DecodeEscaped(int32_t n);

    const uint8_t* data_ = nullptr;
    int32_t size_ = 0;
    int32_t position_ = 0;
    uint32_t last_ = 0;
    uint32_t low_ = 0;
    uint32_t range_ = 0;
};

// The per-symbol paths, inline for the block loops.
inline void RangeEncoder::Emit(uint32_t b) {
    if (length_ >= capacity_) throw MException(MException::Overflow);
    buffer_[length_++] = static_cast<uint8_t>(b);
}

inline void RangeEncoder::Normalize() {
    while (range_ <= 0x800000u) {
        if (low_ < 0x7F800000u) {
            Emit(carry_);
            for (; pending_ > 0; --pending_) Emit(0xFF);
            carry_ = low_ >> 23;
        } else if (low_ & 0x80000000u) {
            Emit((carry_ + 1) & 0xFF);
            for (; pending_ > 0; --pending_) Emit(0x00);
            carry_ = (low_ >> 23) & 0xFF;
        } else {
            ++pending_;
        }
        range_ <<= 8;
        low_ = (low_ & 0x7FFFFFu) << 8;
    }
}

inline void RangeEncoder::EncodeSymbol(int32_t s, const Model& model) {
    const int32_t p = model.PositionOf(s);
    if (p != 0) {
        Normalize();
        const uint32_t r = model.DivideByTotal(range_);
        low_ += r * model.Cum(p);
        range_ = r * model.Freq(p);
        return;
    }
    const int32_t e = model.PositionOf(model.N());
    Normalize();
    uint32_t r = model.DivideByTotal(range_);
    low_ += r * model.Cum(e);
    range_ = r * model.Freq(e);
    Normalize();
    r = range_ / static_cast<uint32_t>(model.N());
    low_ += r * static_cast<uint32_t>(s);
    range_ = r;
}

inline void RangeDecoder::Normalize() {
    while (range_ <= 0x800000u) {
        low_ = (low_ << 8) | ((last_ & 1) << 7);
        if (position_ >= size_) throw MException(MException::Overflow);
        const uint32_t b = data_[position_++];
        range_ <<= 8;
        low_ |= b >> 1;
        last_ = b;
    }
}

inline int32_t RangeDecoder::DecodeSymbol(const Model& model) {
    Normalize();
    uint32_t r = model.DivideByTotal(range_);
    // The first position whose cumulative count is at most low / r, found without the
    // division: Cum > low / r exactly when r * Cum > low, and r * Cum never exceeds range.
    int32_t i = 1;
    uint32_t base = r * model.Cum(1);
    while (base > low_) base = r * model.Cum(++i);
    low_ -= base;
    range_ = r * model.Freq(i);
    const int32_t s = model.SymbolAt(i);
    return s != model.N() ? s : DecodeEscaped(model.N());
}

inline int32_t RangeDecoder::DecodeCounted(Model& model) {
    Normalize();
    const uint32_t r = model.DivideByTotal(range_);
    // The search of DecodeSymbol, counting the positions it passes as it goes.
    uint32_t base;
    const int32_t i = model.SearchCounting(r, low_, base);
    low_ -= base;
    range_ = r * model.Freq(i);
    const int32_t s = model.SymbolAt(i);
    if (s != model.N()) {
        model.CountFound(i);
        return s;
    }
    model.UncountPassed(i);
    const int32_t raw = DecodeEscaped(model.N());
    if (raw < model.N()) model.Update(raw);
    return raw;
}

inline int32_t RangeDecoder::DecodeEscaped(int32_t n) {
    Normalize();
    const uint32_t r = range_ / static_cast<uint32_t>(n);
    const uint32_t raw = low_ / r;
    range_ = r;
    low_ -= r * raw;
    // A damaged span can give any quotient; report it as one past the alphabet.
    return raw >= static_cast<uint32_t>(n) ? n : static_cast<int32_t>(raw);
}

}  // namespace vorma::codec
