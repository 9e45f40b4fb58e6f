// A playback device over QAudioSink in pull mode: the sink takes its sound from a queue of
// 320-byte blocks, and a block counts as played once its last byte has been taken.
#pragma once

#include <QAudioSink>
#include <QIODevice>
#include <QObject>
#include <deque>
#include <functional>
#include <memory>

#include "audio/SoundLayer.h"

class QAudioDevice;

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

class QtSoundOutput : public QObject, public SoundOutput {
  public:
    // Empty when the device cannot be opened (absent, busy, or no sound server).
    static std::unique_ptr<QtSoundOutput> Open(const QAudioDevice& device,
                                               SoundOutputListener& listener);
    ~QtSoundOutput() override;

    void Write(std::unique_ptr<PlayBuffer> buffer) override;
    void Reset() override;

  private:
    QtSoundOutput(const QAudioDevice& device, SoundOutputListener& listener);
    void HandBack(std::unique_ptr<PlayBuffer> buffer);

    SoundOutputListener& listener_;
    std::deque<std::unique_ptr<PlayBuffer>> handedBack_;
    PlayQueueDevice queue_;
    // Declared after the queue it reads from, so it is stopped and gone first.
    QAudioSink sink_;
};

}  // namespace vorma::audio
