// A recording device over QAudioSource. The source itself lives on the sound thread and
// sends what it reads here; this side puts the pieces together into exact 320-byte blocks
// in the buffers the recorder lends it, on the main thread.
#pragma once

#include <QAudioFormat>
#include <memory>

#include "audio/QueuedSoundDevices.h"
#include "audio/SoundLayer.h"

namespace vorma::audio {

// The sound format of every block, in Qt's terms.
QAudioFormat PcmQtFormat();

class QtSoundInput : public QueuedSoundInput {
  public:
    // Opens device (kDefaultSoundDevice or an index of Qt's list) in the background; a
    // device that cannot be opened reports OnInputFailed.
    static std::unique_ptr<QtSoundInput> Open(int device, SoundInputListener& listener);
    ~QtSoundInput() override;

    // The source's side, on the sound thread.
    class Source;

  private:
    explicit QtSoundInput(SoundInputListener& listener);

    // Touched only on the sound thread, by the tasks posted there.
    std::shared_ptr<std::unique_ptr<Source>> source_;
};

}  // namespace vorma::audio
