#include "audio/QtSoundInput.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QIODevice>
#include <QPointer>

#include "audio/QtSoundLayer.h"
#include "audio/SoundThread.h"

namespace vorma::audio {

QAudioFormat PcmQtFormat() {
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(PcmFormat.samplesPerSecond));
    format.setChannelCount(PcmFormat.channels);
    format.setSampleFormat(QAudioFormat::UInt8);
    return format;
}

// Runs the QAudioSource on the sound thread and passes on every piece it reads.
class QtSoundInput::Source : public QObject {
  public:
    // input is reached only through the link's notices, on its own thread.
    Source(QtSoundInput* input, std::shared_ptr<NoticeLink> link)
        : input_(input), link_(std::move(link)) {}
    ~Source() override {
        if (source_) source_->stop();
    }

    void Open(int device) {
        const QAudioDevice found = FindSoundInput(device);
        if (found.isNull()) return Fail();
        source_ = std::make_unique<QAudioSource>(found, PcmQtFormat());
        // One block of buffer keeps the delay short; the server holds more while we are
        // busy.
        source_->setBufferSize(static_cast<qsizetype>(kPcmBlockBytes));
        QObject::connect(source_.get(), &QAudioSource::stateChanged, this, [this] {
            if (source_->state() == QAudio::StoppedState && source_->error() != QAudio::NoError)
                Fail();
        });
        // Qt deletes the stream itself after an error (the server gone, say); the
        // guarded pointer and the connection's context see to it that nothing reads it
        // afterwards.
        stream_ = source_->start();
        if (stream_.isNull() || source_->error() != QAudio::NoError ||
            source_->state() == QAudio::StoppedState) {
            return Fail();
        }
        QObject::connect(stream_, &QIODevice::readyRead, this, [this] { ReadAvailable(); });
    }

  private:
    void Fail() {
        if (failed_) return;
        failed_ = true;
        link_->Post([input = input_] { input->OnFailed(); });
    }

    void ReadAvailable() {
        if (stream_.isNull()) return;
        const QByteArray sound = stream_->readAll();
        if (!sound.isEmpty())
            link_->Post(
                [input = input_, sound] { input->OnSound(sound.constData(), sound.size()); });
    }

    QtSoundInput* const input_;
    std::shared_ptr<NoticeLink> link_;
    std::unique_ptr<QAudioSource> source_;
    QPointer<QIODevice> stream_;
    bool failed_ = false;
};

QtSoundInput::QtSoundInput(SoundInputListener& listener)
    : QueuedSoundInput(listener), source_(std::make_shared<std::unique_ptr<Source>>()) {}

std::unique_ptr<QtSoundInput> QtSoundInput::Open(int device, SoundInputListener& listener) {
    std::unique_ptr<QtSoundInput> input(new QtSoundInput(listener));
    SoundThread::Instance().Post(
        [source = input->source_, raw = input.get(), link = input->Link(), device] {
            *source = std::make_unique<Source>(raw, link);
            (*source)->Open(device);
        });
    return input;
}

QtSoundInput::~QtSoundInput() {
    Link()->Detach();
    // The source is closed on the sound thread, after every task posted for it.
    SoundThread::Instance().Post([source = source_] { source->reset(); });
}

}  // namespace vorma::audio
