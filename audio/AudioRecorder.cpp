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

AudioStatus AudioRecorder::OpenRecorder(unsigned inputDriver) {
    if (IsOpen()) return AudioStatus::AudioAlreadyOpen;
    auto input = layer_.OpenInput(DeviceFromChoice(inputDriver), *this);
    if (!input) return AudioStatus::AudioDeviceFailed;
    auto encoder = std::make_unique<GsmEncoder>();
    if (!encoder->IsValid()) return AudioStatus::AudioCodecFailed;
    buffers_ = std::make_unique<std::array<RecordBuffer, kBufferCount>>();
    for (RecordBuffer& buffer : *buffers_) input->AddBuffer(&buffer);
    input_ = std::move(input);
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
    // The device goes first: it must not hold a buffer that is already freed.
    input_.reset();
    ++deviceGeneration_;
    buffers_.reset();
    encoder_.reset();
    return AudioStatus::AudioOk;
}

}  // namespace vorma::audio
