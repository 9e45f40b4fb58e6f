/*
 * Carries received sound from compressed block to output device and follows each buffer until it
 * comes back. Decode yields samples, Queue hands them to the device, and OnPlayedBlock counts them
 * off again; that count decides when the delay is rebuilt and when quiet blocks are dropped. The
 * player must be opened, then started, before it takes blocks, and stopped before it can be
 * closed. If the chosen device fails, the default one takes over once.
 */
#include "audio/AudioPlayer.h"

#include <algorithm>
#include <new>
#include <utility>

#include "audio/SilenceGate.h"

namespace vorma::audio {

AudioPlayer::AudioPlayer(SoundLayer& layer) : layer_(layer) {}

AudioPlayer::~AudioPlayer() {
    // The stop must come first, since ClosePlayer refuses while the player runs.
    StopPlayer();
    ClosePlayer();
}

AudioStatus AudioPlayer::OpenPlayer(unsigned outputDriver, const std::string& deviceId) {
    if (IsOpen()) return AudioStatus::AudioAlreadyOpen;
    auto output = OpenChosenOutput(layer_, deviceId, outputDriver, *this, fellBack_);
    if (!output) return AudioStatus::AudioDeviceFailed;
    auto decoder = std::make_unique<GsmDecoder>();
    if (!decoder->IsValid()) return AudioStatus::AudioCodecFailed;
    // Members are set only once device and decoder are both there, so a failed open leaves IsOpen
    // false and the new device is freed on return.
    output_ = std::move(output);
    decoder_ = std::move(decoder);
    onChosen_ = !deviceId.empty() && !fellBack_;
    failed_ = false;
    trimming_ = false;
    dropped_ = 0;
    return AudioStatus::AudioOk;
}

AudioStatus AudioPlayer::StartPlayer() {
    if (!IsOpen()) return AudioStatus::AudioNotOpen;
    if (running_) return AudioStatus::AudioPlaying;
    outstanding_ = 0;
    running_ = true;
    return AudioStatus::AudioOk;
}

// Callers must have checked that the player is open, as output_ is used unchecked. Ownership of
// the buffer passes to the device until OnPlayedBlock returns it.
AudioStatus AudioPlayer::Queue(const PcmBlock& samples) {
    if (failed_) return AudioStatus::AudioDeviceFailed;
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
    // A stored delay of 40 queues 25 blocks; a refusal part way leaves the earlier ones queued.
    for (unsigned i = 0; i < std::min(delayBlocks, kMaxDelayBlocks); ++i) {
        const AudioStatus status = Queue(silence);
        if (status != AudioStatus::AudioOk) return status;
    }
    return AudioStatus::AudioOk;
}

AudioStatus AudioPlayer::Decode(const std::uint8_t* data, std::size_t length, PcmBlock& samples) {
    if (!IsOpen()) return AudioStatus::AudioNotOpen;
    if (!running_) return AudioStatus::AudioNotPlaying;
    if (data == nullptr || length < kGsmBlockBytes) return AudioStatus::AudioBadLength;
    // A block the coder rejects plays as silence rather than as stale or unset samples.
    if (!decoder_->DecodePcm(data, samples)) samples = SilentPcmBlock();
    return AudioStatus::AudioOk;
}

AudioStatus AudioPlayer::PlayBlock(const std::uint8_t* data, std::size_t length) {
    PcmBlock samples;
    const AudioStatus status = Decode(data, length, samples);
    return status == AudioStatus::AudioOk ? Queue(samples) : status;
}

AudioStatus AudioPlayer::PlayReceivedBlock(const std::uint8_t* data, std::size_t length,
                                           unsigned delayBlocks, bool keepShort) {
    // An unusable delay, such as 0, must not stop the block itself, so the result is ignored.
    if (outstanding_ == 0) PrefillPlayer(delayBlocks);
    PcmBlock samples;
    const AudioStatus status = Decode(data, length, samples);
    if (status != AudioStatus::AudioOk) return status;
    if (keepShort) {
        const int delay = static_cast<int>(std::min(delayBlocks, kMaxDelayBlocks));
        // Two limits keep the switch from flickering: with a delay of 3, dropping begins at 9
        // queued blocks and ends at 3, and from 4 to 8 the flag stays as it was. Voiced blocks are
        // queued either way.
        if (outstanding_ > delay + kKeepShortSlackBlocks) trimming_ = true;
        if (outstanding_ <= delay) trimming_ = false;
        // Near-silent as the silence gate sees it at its highest thresholds.
        if (trimming_ && !IsVoicedBlock(samples.data(), samples.size(), kMaxGateSensitivity)) {
            ++dropped_;
            return AudioStatus::AudioOk;
        }
    }
    return Queue(samples);
}

void AudioPlayer::OnPlayedBlock(SoundOutput* device, std::unique_ptr<PlayBuffer> buffer) {
    // The buffer is freed on leaving; only blocks of our own device count.
    if (device != output_.get()) return;
    --outstanding_;
    if (played_ && running_ && !failed_) played_(buffer->data);
}

void AudioPlayer::OnPlayingBlock(SoundOutput* device, const PcmBlock& samples) {
    if (device == output_.get() && playing_ && running_ && !failed_) playing_(samples);
}

void AudioPlayer::OnOutputMoved(SoundOutput* device) {
    // The server has put the stream on another device itself: the sound goes on there.
    if (device != output_.get() || !onChosen_) return;
    // The queue and its count stay as they are, but a later failure finds no chosen device to
    // replace and is final.
    onChosen_ = false;
    fellBack_ = true;
    if (onFallBack_) onFallBack_();
}

void AudioPlayer::OnOutputFailed(SoundOutput* device) {
    if (device != output_.get() || failed_) return;
    if (onChosen_) {
        // Cleared before the default device is tried, so a second failure cannot lead to another
        // switch.
        onChosen_ = false;
        if (auto fallBack = layer_.OpenOutput(kDefaultSoundDevice, *this)) {
            // The failed device's blocks are dropped with it; its notices no longer count.
            retired_ = std::exchange(output_, std::move(fallBack));
            outstanding_ = 0;
            fellBack_ = true;
            if (onFallBack_) onFallBack_();
            return;
        }
    }
    failed_ = true;
    // What is queued will never play: it comes back, so nothing counts as outstanding.
    output_->Reset();
    if (onFailure_) onFailure_();
}

AudioStatus AudioPlayer::StopPlayer() {
    if (!IsOpen()) return AudioStatus::AudioNotOpen;
    if (!running_) return AudioStatus::AudioNotPlaying;
    // Cleared before the reset, so blocks handed back unplayed are counted off but not shown to
    // the observer.
    running_ = false;
    output_->Reset();
    return AudioStatus::AudioOk;
}

AudioStatus AudioPlayer::ClosePlayer() {
    if (running_) return AudioStatus::AudioPlaying;
    if (!IsOpen()) return AudioStatus::AudioNotOpen;
    output_.reset();
    retired_.reset();
    decoder_.reset();
    return AudioStatus::AudioOk;
}

}  // namespace vorma::audio
