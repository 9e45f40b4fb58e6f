/*
 * Checks the user's settings, builds one of two encoders from them and forwards pictures to it.
 * Start must succeed before SetInput, Encode and GetPicture, which otherwise throw, while the
 * three setting changes are then ignored. A usual round is SetInput, then Encode.
 */
#include "codec/VideoEncoder.h"

#include <algorithm>
#include <cmath>

#include "codec/CodecExceptions.h"
#include "codec/EfficientEncoder.h"

namespace vorma::codec {

int32_t LambdaOfQuality(int32_t quality) {
    // The formula would give 1 at quality 100, so 0 needs its own case.
    if (quality >= 100) return 0;
    // Quality 50 gives 5000^0.5 = 70.7, cut to 70; quality 0 gives 5000.
    return static_cast<int32_t>(std::trunc(std::pow(5000.0, (100 - quality) / 100.0)));
}

float ThresholdFactorOfComplexity(int32_t complexity) {
    // Complexity 0 gives 2.0, 50 gives 1.0 and 100 gives 0.
    return static_cast<float>(100 - complexity) / 50.0f;
}

VideoEncoder::VideoEncoder() = default;
VideoEncoder::~VideoEncoder() = default;

bool VideoEncoder::Start(const EncoderParameters& p) {
    // The old codec goes before the parameters are checked, so a rejected Start also ends the
    // earlier session.
    if (started_) {
        codec_.reset();
        started_ = false;
    }
    if (p.width <= 0 || p.height <= 0 || p.keyFrameInterval < 0 || p.quality < 0 ||
        p.quality > 100 || p.complexity < 0 || p.complexity > 100 ||
        (p.formatSelector != 0 && p.formatSelector != 1) ||
        (p.encoder != EncoderParameters::kCompatibleEncoder &&
         p.encoder != EncoderParameters::kEfficientEncoder))
        return false;
    const int32_t format = p.formatSelector == 0 ? 3 : 5;
    try {
        if (p.encoder == EncoderParameters::kEfficientEncoder)
            codec_ = std::make_unique<EfficientEncoder>(p.width, p.height, format, p.colour != 0);
        else
            codec_ = std::make_unique<ContextEncoder>(p.width, p.height, format, p.colour != 0);
    } catch (...) {
        codec_.reset();
        throw OutOfMemory();
    }
    if (!codec_->SupportsSize(p.width, p.height) || !codec_->SupportsFormat(format)) {
        codec_.reset();
        return false;
    }
    width_ = p.width;
    height_ = p.height;
    frameBufferSize_ = codec_->GetFrameBufferSize(p.width, p.height);
    codec_->SetKeyFrameInterval(p.keyFrameInterval);
    keyFrameInterval_ = p.keyFrameInterval;
    codec_->SetThresholdFactor(ThresholdFactorOfComplexity(p.complexity));
    codec_->SetLambda(LambdaOfQuality(p.quality));
    // Set last, so a failure on the way leaves the host not started.
    started_ = true;
    return true;
}

void VideoEncoder::SetInput(const uint8_t* frameBuffer, int32_t size) {
    if (!started_) throw NotStarted();
    if (frameBuffer == nullptr || size < frameBufferSize_) throw BufferOverflow();
    codec_->SetRgb(frameBuffer);
}

int32_t VideoEncoder::Encode(uint8_t* buffer, int32_t capacity) {
    if (!started_) throw NotStarted();
    try {
        return codec_->EncodeFrame(buffer, capacity);
    } catch (const MException& e) {
        // Only running out of space is translated; other codes reach the caller unchanged.
        if (e.Code() == MException::Overflow) throw BufferOverflow();
        throw;
    }
}

void VideoEncoder::GetPicture(uint8_t* buffer, int32_t size) {
    if (!started_) throw NotStarted();
    if (buffer == nullptr || size < frameBufferSize_) throw BufferOverflow();
    codec_->GetRgb(buffer);
}

void VideoEncoder::SetCodingQuality(int32_t quality) {
    if (!started_) return;
    // Start rejects values outside 0 to 100, whereas a change while running is pulled into that
    // range.
    codec_->SetLambda(LambdaOfQuality(std::clamp(quality, 0, 100)));
}

void VideoEncoder::RequestKeyFrame() {
    if (!started_) return;
    // Setting the interval again, with the value kept from Start, is what brings the key frame.
    codec_->SetKeyFrameInterval(keyFrameInterval_);
}

void VideoEncoder::SetComplexity(int32_t complexity) {
    if (!started_) return;
    codec_->SetThresholdFactor(ThresholdFactorOfComplexity(std::clamp(complexity, 0, 100)));
}

}  // namespace vorma::codec
