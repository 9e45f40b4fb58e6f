#include "audio/AudioRecorder.h"

#include <algorithm>
#include <utility>

#include "audio/SilenceGate.h"

namespace vorma::audio {

AudioRecorder::AudioRecorder(SoundLayer& layer, BlockSink sink)
    : layer_(layer), sink_(std::move(sink)) {}

AudioRecorder::~AudioRecorder() {
    StopRecorder();
    CloseRecorder();
}

AudioStatus AudioRecorder::OpenRecorder(unsigned inputDriver, const std::string& deviceId) {
    if (IsOpen()) return AudioStatus::AudioAlreadyOpen;
    auto input = OpenChosenInput(layer_, deviceId, inputDriver, *this, fellBack_);
    if (!input) return AudioStatus::AudioDeviceFailed;
    auto encoder = std::make_unique<GsmEncoder>();
    if (!encoder->IsValid()) return AudioStatus::AudioCodecFailed;
    buffers_ = std::make_unique<std::array<RecordBuffer, kBufferCount>>();
    for (RecordBuffer& buffer : *buffers_) input->AddBuffer(&buffer);
    input_ = std::move(input);
    onChosen_ = !deviceId.empty() && !fellBack_;
    failed_ = false;
    ++deviceGeneration_;
    encoder_ = std::move(encoder);
    return AudioStatus::AudioOk;
}

AudioStatus AudioRecorder::StartRecorder(std::uint8_t sensitivity, bool gateEnabled) {
    if (!IsOpen()) return AudioStatus::AudioNotOpen;
    if (running_) return AudioStatus::AudioRecording;
    gateEnabled_ = gateEnabled;
    sensitivity_ = sensitivity;
    running_ = true;
    input_->Start();
    return AudioStatus::AudioOk;
}

int AudioRecorder::OnRecordedBlock(SoundInput* device, RecordBuffer* buffer) {
    // Buffers handed back by a stop, or by a device that is no longer ours, stay put.
    if (!running_ || device != input_.get()) return 0;
    if (sensitivity_ > kMaxGateSensitivity) sensitivity_ = kMaxGateSensitivity;
    const std::uint64_t generation = deviceGeneration_;
    const std::size_t n = std::min(buffer->recorded, kPcmBlockBytes);
    if (canceller_ != nullptr) canceller_->Near(buffer->data.data(), n);
    bool voiced = false;
    if (gateEnabled_) {
        voiced = IsVoicedBlock(buffer->data.data(), n, sensitivity_);
        if (!voiced && !hangover_) {
            input_->AddBuffer(buffer);
            return 1;
        }
    }
    // A short block codes to nothing; an empty message would carry no sound, so none goes.
    const std::size_t length = encoder_->EncodePcm(buffer->data.data(), n, compressed_);
    if (length > 0 && sink_) sink_(compressed_.data(), length);
    hangover_ = voiced;
    // The sink may have closed the recorder (a call ending while it sends): then the
    // buffer is gone with the device.
    if (deviceGeneration_ != generation) return 1;
    input_->AddBuffer(buffer);
    return 1;
}

void AudioRecorder::OnInputMoved(SoundInput* device) {
    // The server has put the stream on another device itself: the sound goes on there.
    if (device != input_.get() || !onChosen_) return;
    onChosen_ = false;
    fellBack_ = true;
    if (onFallBack_) onFallBack_();
}

void AudioRecorder::OnInputFailed(SoundInput* device) {
    if (device != input_.get() || failed_) return;
    if (onChosen_) {
        // The remembered device went away: the default one takes over the same buffers
        // (the failed device touches them no more).
        onChosen_ = false;
        if (auto fallBack = layer_.OpenInput(kDefaultSoundDevice, *this)) {
            retired_ = std::exchange(input_, std::move(fallBack));
            ++deviceGeneration_;
            for (RecordBuffer& buffer : *buffers_) input_->AddBuffer(&buffer);
            if (running_) input_->Start();
            fellBack_ = true;
            if (onFallBack_) onFallBack_();
            return;
        }
    }
    failed_ = true;
    if (onFailure_) onFailure_();
}

AudioStatus AudioRecorder::StopRecorder() {
    if (!IsOpen()) return AudioStatus::AudioNotOpen;
    if (!running_) return AudioStatus::AudioNotRecording;
    running_ = false;
    input_->Stop();
    return AudioStatus::AudioOk;
}

AudioStatus AudioRecorder::CloseRecorder() {
    if (running_) return AudioStatus::AudioRecording;
    if (!IsOpen()) return AudioStatus::AudioNotOpen;
    // The devices go first: they must not hold a buffer that is already freed.
    input_.reset();
    retired_.reset();
    ++deviceGeneration_;
    buffers_.reset();
    encoder_.reset();
    return AudioStatus::AudioOk;
}

}  // namespace vorma::audio
