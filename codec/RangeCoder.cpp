/*
 * Opens and closes the coded spans whose symbols the inline coders handle. The encoder holds back
 * one byte and a run of 0xFF bytes until a carry is settled, so FinishEncoding must run for them
 * to reach the buffer.
 */
#include "codec/RangeCoder.h"

#include "codec/CodecExceptions.h"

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

void RangeEncoder::FinishEncoding() {
    Normalize();
    const uint32_t c = static_cast<uint32_t>(length_) + 5;
    uint32_t t = low_ >> 23;
    if ((low_ & 0x7FFFFFu) >= ((c >> 1) & 0x7FFFFFu)) t += 1;
    // A t above 255 is a carry: the held byte goes up by one and the pending 0xFF bytes become
    // 0x00.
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
    // Only seven bits enter low_; Normalize takes the eighth from last_.
    low_ = last_ >> 1;
    range_ = 0x80;
    return first;
}

void RangeDecoder::FinishDecoding() {
    Normalize();
}

}  // namespace vorma::codec
