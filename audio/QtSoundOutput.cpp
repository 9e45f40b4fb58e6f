#include "audio/QtSoundOutput.h"

#include <QAudioDevice>
#include <algorithm>
#include <cstring>
#include <utility>

#include "audio/QtSoundInput.h"

namespace vorma::audio {

PlayQueueDevice::PlayQueueDevice(std::function<void(std::unique_ptr<PlayBuffer>)> onTaken)
    : onTaken_(std::move(onTaken)) {}

void PlayQueueDevice::Push(std::unique_ptr<PlayBuffer> buffer) {
    queue_.push_back(std::move(buffer));
}

std::deque<std::unique_ptr<PlayBuffer>> PlayQueueDevice::TakeAll() {
    offset_ = 0;
    return std::exchange(queue_, {});
}

qint64 PlayQueueDevice::bytesAvailable() const {
    const auto queued = static_cast<qint64>(queue_.size() * kPcmBlockBytes - offset_);
    return (queue_.empty() ? 0 : queued) + QIODevice::bytesAvailable();
}

qint64 PlayQueueDevice::readData(char* data, qint64 maxSize) {
    qint64 given = 0;
    while (given < maxSize && !queue_.empty()) {
        const std::size_t take =
            std::min(static_cast<std::size_t>(maxSize - given), kPcmBlockBytes - offset_);
        std::memcpy(data + given, queue_.front()->data.data() + offset_, take);
        given += static_cast<qint64>(take);
        offset_ += take;
        if (offset_ == kPcmBlockBytes) {
            offset_ = 0;
            std::unique_ptr<PlayBuffer> played = std::move(queue_.front());
            queue_.pop_front();
            onTaken_(std::move(played));
        }
    }
    return given;
}

qint64 PlayQueueDevice::writeData(const char*, qint64) {
    return -1;
}

QtSoundOutput::QtSoundOutput(const QAudioDevice& device, SoundOutputListener& listener)
    : listener_(listener),
      queue_([this](std::unique_ptr<PlayBuffer> played) { HandBack(std::move(played)); }),
      sink_(device, PcmQtFormat()) {}

std::unique_ptr<QtSoundOutput> QtSoundOutput::Open(const QAudioDevice& device,
                                                   SoundOutputListener& listener) {
    std::unique_ptr<QtSoundOutput> output(new QtSoundOutput(device, listener));
    output->queue_.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    output->sink_.start(&output->queue_);
    if (output->sink_.error() != QAudio::NoError || output->sink_.state() == QAudio::StoppedState) {
        return nullptr;
    }
    return output;
}

QtSoundOutput::~QtSoundOutput() {
    sink_.stop();
}

void QtSoundOutput::Write(std::unique_ptr<PlayBuffer> buffer) {
    const bool wasEmpty = queue_.IsEmpty();
    queue_.Push(std::move(buffer));
    // A sink that ran dry has gone idle; new data wakes it.
    if (wasEmpty) emit queue_.readyRead();
}

void QtSoundOutput::Reset() {
    for (auto& buffer : queue_.TakeAll()) HandBack(std::move(buffer));
}

void QtSoundOutput::HandBack(std::unique_ptr<PlayBuffer> buffer) {
    // Notices come from the event loop in the order the blocks were taken, and die with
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
