// A recording device over QAudioSource. The source itself lives on the sound thread and
// sends what it reads here; this side puts the pieces together into exact 320-byte blocks
// in the buffers the recorder lends it, on the main thread.
#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <deque>
#include <memory>

#include "SoundLayer.h"

namespace vorma::audio {

class NoticeLink;

// The sound format of every block, in Qt's terms.
QAudioFormat PcmQtFormat();

class QtSoundInput : public QObject, public SoundInput {
  public:
    // Opens device (kDefaultSoundDevice or an index of Qt's list) in the background; a
    // device that cannot be opened reports OnInputFailed.
    static std::unique_ptr<QtSoundInput> Open(int device, SoundInputListener& listener);
    ~QtSoundInput() override;

    void AddBuffer(RecordBuffer* buffer) override;
    void Start() override;
    void Stop() override;

    // The source's side, on the sound thread.
    class Source;

  private:
    explicit QtSoundInput(SoundInputListener& listener);
    void OnSound(const QByteArray& sound);
    void OnFailed();
    void HandBack(RecordBuffer* buffer);

    SoundInputListener& listener_;
    std::shared_ptr<NoticeLink> link_;
    // Touched only on the sound thread, by the tasks posted there.
    std::shared_ptr<std::unique_ptr<Source>> source_;
    std::deque<RecordBuffer*> queue_;
    bool recording_ = false;
    bool failed_ = false;
};

}  // namespace vorma::audio
