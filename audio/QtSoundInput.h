// A recording device over QAudioSource: the source's small reads are put together into
// exact 320-byte blocks in the buffers the recorder lends it.
#pragma once

#include <QAudioSource>
#include <QObject>
#include <deque>
#include <memory>

#include "audio/SoundLayer.h"

class QAudioDevice;
class QIODevice;

namespace vorma::audio {

// The sound format of every block, in Qt's terms.
QAudioFormat PcmQtFormat();

class QtSoundInput : public QObject, public SoundInput {
  public:
    // Empty when the device cannot be opened (absent, busy, or no sound server).
    static std::unique_ptr<QtSoundInput> Open(const QAudioDevice& device,
                                              SoundInputListener& listener);
    ~QtSoundInput() override;

    void AddBuffer(RecordBuffer* buffer) override;
    void Start() override;
    void Stop() override;

  private:
    QtSoundInput(const QAudioDevice& device, SoundInputListener& listener);
    void ReadAvailable();
    void HandBack(RecordBuffer* buffer);

    SoundInputListener& listener_;
    QAudioSource source_;
    QIODevice* stream_ = nullptr;
    std::deque<RecordBuffer*> queue_;
    bool recording_ = false;
};

}  // namespace vorma::audio
