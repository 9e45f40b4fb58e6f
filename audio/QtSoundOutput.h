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

#include "SoundLayer.h"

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

class NoticeLink;

class QtSoundOutput : public QObject, public SoundOutput {
  public:
    // Opens device (kDefaultSoundDevice or an index of Qt's list) in the background; a
    // device that cannot be opened reports OnOutputFailed.
    static std::unique_ptr<QtSoundOutput> Open(int device, SoundOutputListener& listener);
    ~QtSoundOutput() override;

    void Write(std::unique_ptr<PlayBuffer> buffer) override;
    void Reset() override;

    // The sink's side, on the sound thread.
    class Sink;

  private:
    explicit QtSoundOutput(SoundOutputListener& listener);
    void OnPlayed(std::uint64_t run, std::uint64_t playedBytes);
    void OnFailed();
    void HandBack(std::unique_ptr<PlayBuffer> buffer);

    struct Written {
        std::uint64_t end;  // bytes written in this run up to the block's last one
        std::unique_ptr<PlayBuffer> buffer;
    };

    SoundOutputListener& listener_;
    std::shared_ptr<NoticeLink> link_;
    // Touched only on the sound thread, by the tasks posted there.
    std::shared_ptr<std::unique_ptr<Sink>> sink_;
    // Blocks written and not yet played, in order. A run is the time from one Reset() to
    // the next; the sink counts what it played from the run's start.
    std::deque<Written> written_;
    std::uint64_t run_ = 0;
    std::uint64_t runBytes_ = 0;
    std::deque<std::unique_ptr<PlayBuffer>> handedBack_;
    bool failed_ = false;
};

}  // namespace vorma::audio
