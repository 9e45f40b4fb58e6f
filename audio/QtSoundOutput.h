// A playback device over QAudioSink in pull mode. The sink lives on the sound thread and
// takes its sound from a queue of 320-byte blocks there; a block counts as played only
// once the sink reports its last byte as played, not when the sink took it into its
// buffer, so that the blocks still waiting in the sound server count as queued.
#pragma once

#include <QIODevice>
#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "audio/QueuedSoundDevices.h"
#include "audio/SoundLayer.h"

namespace vorma::audio {

// The queue the sink reads from. Unbuffered, so Qt takes no byte before the sink asks for
// it; when empty it gives nothing and the sink idles until the next block.
class PlayQueueDevice : public QIODevice {
  public:
    explicit PlayQueueDevice(std::function<void(std::unique_ptr<PlayBuffer>)> onTaken);

    void Push(std::unique_ptr<PlayBuffer> buffer);
    // Every block still queued, partly taken ones included, in queue order.
    std::deque<std::unique_ptr<PlayBuffer>> TakeAll();
    bool IsEmpty() const { return queue_.empty(); }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

  protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

  private:
    std::function<void(std::unique_ptr<PlayBuffer>)> onTaken_;
    std::deque<std::unique_ptr<PlayBuffer>> queue_;
    std::size_t offset_ = 0;
};

class QtSoundOutput : public QueuedSoundOutput {
  public:
    // Opens device (kDefaultSoundDevice or an index of Qt's list) in the background; a
    // device that cannot be opened reports OnOutputFailed.
    static std::unique_ptr<QtSoundOutput> Open(int device, SoundOutputListener& listener);
    ~QtSoundOutput() override;

    // The sink's side, on the sound thread.
    class Sink;

  private:
    explicit QtSoundOutput(SoundOutputListener& listener);
    void Push(const PlayBuffer& block) override;
    void Restart(std::uint64_t run) override;

    // Touched only on the sound thread, by the tasks posted there.
    std::shared_ptr<std::unique_ptr<Sink>> sink_;
};

}  // namespace vorma::audio
