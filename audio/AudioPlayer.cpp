#include "audio/AudioPlayer.h"

#include <algorithm>
#include <new>
#include <utility>

namespace vorma::audio {

AudioPlayer::AudioPlayer(SoundLayer& layer) : layer_(layer) {}

AudioPlayer::~AudioPlayer() {
    StopPlayer();
    ClosePlayer();
}

AudioStatus AudioPlayer::OpenPlayer(unsigned outputDriver) {
    if (IsOpen()) return AudioStatus::AudioAlreadyOpen;
    auto output = layer_.OpenOutput(DeviceFromChoice(outputDriver), *this);
    if (!output) return AudioStatus::AudioDeviceFailed;
    auto decoder = std::make_unique<GsmDecoder>();
    if (!decoder->IsValid()) return AudioStatus::AudioCodecFailed;
    output_ = std::move(output);
    decoder_ = std::move(decoder);
    return AudioStatus::AudioOk;
}

AudioStatus AudioPlayer::StartPlayer() {
    if (!IsOpen()) return AudioStatus::AudioNotOpen;
    if (running_) return AudioStatus::AudioPlaying;
    outstanding_ = 0;
    running_ = true;
    return AudioStatus::AudioOk;
}

AudioStatus AudioPlayer::Queue(const PcmBlock& samples) {
    if (outstanding_ >= kMaxOutstanding) return AudioStatus::AudioNoMemory;
    std::unique_ptr<PlayBuffer> buffer;
    try {
        buffer = std::make_unique<PlayBuffer>();
    } catch (const std::bad_alloc&) {
        return AudioStatus::AudioNoMemory;
    }
    buffer->data = samples;
    output_->Write(std::move(buffer));
    ++outstanding_;
    return AudioStatus::AudioOk;
}

AudioStatus AudioPlayer::PrefillPlayer(unsigned delayBlocks) {
    if (!IsOpen()) return AudioStatus::AudioNotOpen;
    if (!running_) return AudioStatus::AudioNotPlaying;
    if (delayBlocks == 0) return AudioStatus::AudioBadLength;
    constexpr PcmBlock silence = SilentPcmBlock();
    for (unsigned i = 0; i < std::min(delayBlocks, kMaxDelayBlocks); ++i) {
        const AudioStatus status = Queue(silence);
        if (status != AudioStatus::AudioOk) return status;
    }
    return AudioStatus::AudioOk;
}

AudioStatus AudioPlayer::PlayBlock(const std::uint8_t* data, std::size_t length) {
    if (!IsOpen()) return AudioStatus::AudioNotOpen;
    if (!running_) return AudioStatus::AudioNotPlaying;
    if (data == nullptr || length < kGsmBlockBytes) return AudioStatus::AudioBadLength;
    PcmBlock samples;
    // A block the coder rejects plays as silence rather than as stale or unset samples.
    if (!decoder_->DecodePcm(data, samples)) samples = SilentPcmBlock();
    return Queue(samples);
}

AudioStatus AudioPlayer::PlayReceivedBlock(const std::uint8_t* data, std::size_t length,
                                           unsigned delayBlocks) {
    if (outstanding_ == 0) PrefillPlayer(delayBlocks);
    return PlayBlock(data, length);
}

void AudioPlayer::OnPlayedBlock(SoundOutput* device, std::unique_ptr<PlayBuffer> buffer) {
    // The buffer is freed on leaving; only blocks of our own device count.
    buffer.reset();
    if (device == output_.get()) --outstanding_;
}

AudioStatus AudioPlayer::StopPlayer() {
    if (!IsOpen()) return AudioStatus::AudioNotOpen;
    if (!running_) return AudioStatus::AudioNotPlaying;
    running_ = false;
    output_->Reset();
    return AudioStatus::AudioOk;
}

AudioStatus AudioPlayer::ClosePlayer() {
    if (running_) return AudioStatus::AudioPlaying;
    if (!IsOpen()) return AudioStatus::AudioNotOpen;
    output_.reset();
    decoder_.reset();
    return AudioStatus::AudioOk;
}

}  // namespace vorma::audio
