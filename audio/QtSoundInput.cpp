#include "audio/QtSoundInput.h"

#include <QAudioDevice>
#include <QIODevice>
#include <algorithm>
#include <array>
#include <cstring>

namespace vorma::audio {

QAudioFormat PcmQtFormat() {
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(PcmFormat.samplesPerSecond));
    format.setChannelCount(PcmFormat.channels);
    format.setSampleFormat(QAudioFormat::UInt8);
    return format;
}

QtSoundInput::QtSoundInput(const QAudioDevice& device, SoundInputListener& listener)
    : listener_(listener), source_(device, PcmQtFormat()) {}

std::unique_ptr<QtSoundInput> QtSoundInput::Open(const QAudioDevice& device,
                                                 SoundInputListener& listener) {
    std::unique_ptr<QtSoundInput> input(new QtSoundInput(device, listener));
    // One block of buffer keeps the delay short; the server holds more while we are busy.
    input->source_.setBufferSize(static_cast<qsizetype>(kPcmBlockBytes));
    // The source runs from opening on, so that a missing or refused device shows here;
    // until Start() its sound is read and thrown away.
    input->stream_ = input->source_.start();
    if (input->stream_ == nullptr || input->source_.error() != QAudio::NoError ||
        input->source_.state() == QAudio::StoppedState) {
        return nullptr;
    }
    QObject::connect(input->stream_, &QIODevice::readyRead, input.get(),
                     [raw = input.get()] { raw->ReadAvailable(); });
    return input;
}

QtSoundInput::~QtSoundInput() {
    // No more reads once the source is being taken down: Qt's stream is gone by then.
    if (stream_ != nullptr) QObject::disconnect(stream_, nullptr, this, nullptr);
    source_.stop();
}

void QtSoundInput::AddBuffer(RecordBuffer* buffer) {
    buffer->recorded = 0;
    queue_.push_back(buffer);
}

void QtSoundInput::Start() {
    recording_ = true;
}

void QtSoundInput::Stop() {
    recording_ = false;
    while (!queue_.empty()) {
        HandBack(queue_.front());
        queue_.pop_front();
    }
}

void QtSoundInput::HandBack(RecordBuffer* buffer) {
    // Like a device notice, this reaches the listener from the event loop, and never once
    // the device is gone.
    QMetaObject::invokeMethod(
        this, [this, buffer] { listener_.OnRecordedBlock(this, buffer); }, Qt::QueuedConnection);
}

void QtSoundInput::ReadAvailable() {
    std::array<char, 4096> chunk;
    qint64 got;
    while ((got = stream_->read(chunk.data(), static_cast<qint64>(chunk.size()))) > 0) {
        if (!recording_) continue;
        std::size_t used = 0;
        const auto total = static_cast<std::size_t>(got);
        // Sound that finds no free buffer is lost, as with a device that ran out of them.
        while (used < total && !queue_.empty()) {
            RecordBuffer* buffer = queue_.front();
            const std::size_t take = std::min(total - used, kPcmBlockBytes - buffer->recorded);
            std::memcpy(buffer->data.data() + buffer->recorded, chunk.data() + used, take);
            buffer->recorded += take;
            used += take;
            if (buffer->recorded == kPcmBlockBytes) {
                queue_.pop_front();
                HandBack(buffer);
            }
        }
    }
}

}  // namespace vorma::audio
