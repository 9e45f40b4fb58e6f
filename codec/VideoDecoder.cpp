/*
 * Creates the codec on the first Decode call and hands later frames to the same object. Input that
 * runs out becomes a truncated frame instead of an error, and the picture calls read what the
 * codec holds at that point.
 */
#include "codec/VideoDecoder.h"

#include "codec/CodecExceptions.h"

namespace vorma::codec {

VideoDecoder::VideoDecoder() = default;
VideoDecoder::~VideoDecoder() = default;

int32_t VideoDecoder::Decode(const uint8_t* data, int32_t length) {
    if (!started_) {
        try {
            codec_ = std::make_unique<ContextDecoder>(320, 240, 5);
        } catch (...) {
            throw OutOfMemory();
        }
        started_ = true;
    }
    // Cleared before decoding, so the flag describes this call even when another exception leaves
    // it.
    truncated_ = false;
    try {
        return codec_->DecodeFrame(data, length);
    } catch (const MException& e) {
        if (e.Code() == MException::Overflow) {
            truncated_ = true;
            return length;
        }
        throw;
    }
}

void VideoDecoder::GetPicture(uint8_t* buffer, int32_t size) {
    if (!started_) throw NotStarted();
    int32_t w = 0, h = 0;
    codec_->GetFrameSize(w, h);
    const int32_t need = FrameBufferSize(w, h);
    // With need at 0 a null buffer is accepted.
    if (size < need || (need > 0 && buffer == nullptr)) throw BufferOverflow();
    codec_->GetRgb(buffer);
}

void VideoDecoder::GetFrameSize(int32_t& width, int32_t& height) const {
    width = height = 0;
    if (codec_) codec_->GetFrameSize(width, height);
}

}  // namespace vorma::codec
