#include "RangeCoder.h"

#include "CodecExceptions.h"

namespace vorma::codec {

void RangeEncoder::StartEncoding(uint8_t* buffer, int32_t capacity, uint8_t firstByte) {
    buffer_ = buffer;
    capacity_ = capacity;
    length_ = 0;
    low_ = 0;
    range_ = 0x80000000u;
    carry_ = firstByte;
    pending_ = 0;
}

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

void RangeEncoder::EncodeSymbol(int32_t s, const Model& model) {
    const uint32_t t = model.Total();
    const int32_t p = model.PositionOf(s);
    if (p != 0) {
        Normalize();
        const uint32_t r = range_ / t;
        low_ += r * model.Cum(p);
        range_ = r * model.Freq(p);
        return;
    }
    const int32_t e = model.PositionOf(model.N());
    Normalize();
    uint32_t r = range_ / t;
    low_ += r * model.Cum(e);
    range_ = r * model.Freq(e);
    Normalize();
    r = range_ / static_cast<uint32_t>(model.N());
    low_ += r * static_cast<uint32_t>(s);
    range_ = r;
}

void RangeEncoder::FinishEncoding() {
    Normalize();
    const uint32_t c = static_cast<uint32_t>(length_) + 5;
    uint32_t t = low_ >> 23;
    if ((low_ & 0x7FFFFFu) >= ((c >> 1) & 0x7FFFFFu)) t += 1;
    if (t > 255) {
        Emit((carry_ + 1) & 0xFF);
        for (; pending_ > 0; --pending_) Emit(0x00);
    } else {
        Emit(carry_);
        for (; pending_ > 0; --pending_) Emit(0xFF);
    }
    Emit(t & 0xFF);
    Emit((c >> 16) & 0xFF);
    Emit((c >> 8) & 0xFF);
    Emit(c & 0xFF);
}

uint8_t RangeDecoder::StartDecoding(const uint8_t* data, int32_t size) {
    data_ = data;
    size_ = size;
    position_ = 0;
    if (size < 1) throw MException(MException::Overflow);
    const uint8_t first = data[0];
    position_ = 1;
    if (size < 2) throw MException(MException::Overflow);
    last_ = data[1];
    position_ = 2;
    low_ = last_ >> 1;
    range_ = 0x80;
    r_ = 0;
    return first;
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

int32_t RangeDecoder::DecodeSymbol(const Model& model) {
    const uint32_t t = model.Total();
    Normalize();
    r_ = range_ / t;
    const uint32_t v = low_ / r_;
    int32_t i = 1;
    while (model.Cum(i) > v) ++i;
    low_ -= r_ * model.Cum(i);
    range_ = r_ * model.Freq(i);
    const int32_t s = model.SymbolAt(i);
    if (s != model.N()) return s;
    Normalize();
    r_ = range_ / static_cast<uint32_t>(model.N());
    const uint32_t raw = low_ / r_;
    range_ = r_;
    low_ -= r_ * raw;
    // A damaged span can give any quotient; report it as one past the alphabet.
    return raw >= static_cast<uint32_t>(model.N()) ? model.N() : static_cast<int32_t>(raw);
}

void RangeDecoder::FinishDecoding() {
    Normalize();
}

}  // namespace vorma::codec
