#include "audio/QueuedSoundDevices.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vorma::audio {

QueuedSoundInput::QueuedSoundInput(SoundInputListener& listener)
    : listener_(listener), link_(std::make_shared<NoticeLink>(this)) {}

QueuedSoundInput::~QueuedSoundInput() {
    link_->Detach();
}

void QueuedSoundInput::AddBuffer(RecordBuffer* buffer) {
    buffer->recorded = 0;
    queue_.push_back(buffer);
}

void QueuedSoundInput::Start() {
    recording_ = true;
}

void QueuedSoundInput::Stop() {
    recording_ = false;
    while (!queue_.empty()) {
        HandBack(queue_.front());
        queue_.pop_front();
    }
}

void QueuedSoundInput::OnFailed() {
    if (failed_) return;
    failed_ = true;
    listener_.OnInputFailed(this);
}

void QueuedSoundInput::HandBack(RecordBuffer* buffer) {
    // Like a device notice, this reaches the listener from the event loop, and never once
    // the device is gone.
    QMetaObject::invokeMethod(
        this, [this, buffer] { listener_.OnRecordedBlock(this, buffer); }, Qt::QueuedConnection);
}

void QueuedSoundInput::OnSound(const char* sound, std::size_t size) {
    // Sound before Start() is thrown away.
    if (!recording_ || failed_) return;
    std::size_t used = 0;
    // Sound that finds no free buffer is lost, as with a device that ran out of them.
    while (used < size && !queue_.empty()) {
        RecordBuffer* buffer = queue_.front();
        const std::size_t take = std::min(size - used, kPcmBlockBytes - buffer->recorded);
        std::memcpy(buffer->data.data() + buffer->recorded, sound + used, take);
        buffer->recorded += take;
        used += take;
        if (buffer->recorded == kPcmBlockBytes) {
            queue_.pop_front();
            HandBack(buffer);
        }
    }
}

QueuedSoundOutput::QueuedSoundOutput(SoundOutputListener& listener)
    : listener_(listener), link_(std::make_shared<NoticeLink>(this)) {}

QueuedSoundOutput::~QueuedSoundOutput() {
    link_->Detach();
}

void QueuedSoundOutput::Write(std::unique_ptr<PlayBuffer> buffer) {
    runBytes_ += kPcmBlockBytes;
    Push(*buffer);
    written_.push_back({runBytes_, std::move(buffer)});
}

void QueuedSoundOutput::Reset() {
    for (Written& block : written_) HandBack(std::move(block.buffer));
    written_.clear();
    runBytes_ = 0;
    begun_ = 0;
    Restart(++run_);
}

void QueuedSoundOutput::OnPlayed(std::uint64_t run, std::uint64_t playedBytes) {
    if (run != run_) return;
    for (const Written& block : written_) {
        if (block.end - kPcmBlockBytes >= playedBytes) break;
        if (block.end <= begun_) continue;
        begun_ = block.end;
        QMetaObject::invokeMethod(
            this, [this, samples = block.buffer->data] { listener_.OnPlayingBlock(this, samples); },
            Qt::QueuedConnection);
    }
    while (!written_.empty() && written_.front().end <= playedBytes) {
        HandBack(std::move(written_.front().buffer));
        written_.pop_front();
    }
}

void QueuedSoundOutput::OnFailed() {
    if (failed_) return;
    failed_ = true;
    listener_.OnOutputFailed(this);
}

void QueuedSoundOutput::HandBack(std::unique_ptr<PlayBuffer> buffer) {
    // Notices come from the event loop in the order the blocks were played, and die with
    // the device; the blocks waiting for them are freed with it.
    handedBack_.push_back(std::move(buffer));
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (handedBack_.empty()) return;
            std::unique_ptr<PlayBuffer> played = std::move(handedBack_.front());
            handedBack_.pop_front();
            listener_.OnPlayedBlock(this, std::move(played));
        },
        Qt::QueuedConnection);
}

}  // namespace vorma::audio
