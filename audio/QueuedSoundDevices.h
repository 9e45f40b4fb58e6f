// The main thread's side of a sound device whose stream runs on another thread: the
// stream sends what it recorded, how much it has played and when it failed through a
// NoticeLink, and these classes turn that into the SoundInput / SoundOutput behaviour.
#pragma once

#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <deque>
#include <memory>

#include "audio/SoundLayer.h"
#include "audio/SoundThread.h"

namespace vorma::audio {

class QueuedSoundInput : public QObject, public SoundInput {
  public:
    explicit QueuedSoundInput(SoundInputListener& listener);
    // Detaches the link: from here on nothing the stream sends arrives.
    ~QueuedSoundInput() override;

    void AddBuffer(RecordBuffer* buffer) override;
    void Start() override;
    void Stop() override;

    // Notices, on the main thread: recorded sound in any piece sizes; the end of the device.
    void OnSound(const char* sound, std::size_t size);
    void OnFailed();
    void OnMoved() { listener_.OnInputMoved(this); }

    const std::shared_ptr<NoticeLink>& Link() const { return link_; }

  private:
    void HandBack(RecordBuffer* buffer);

    SoundInputListener& listener_;
    std::shared_ptr<NoticeLink> link_;
    std::deque<RecordBuffer*> queue_;
    bool recording_ = false;
    bool failed_ = false;
};

class QueuedSoundOutput : public QObject, public SoundOutput {
  public:
    explicit QueuedSoundOutput(SoundOutputListener& listener);
    ~QueuedSoundOutput() override;

    void Write(std::unique_ptr<PlayBuffer> buffer) override;
    void Reset() override;

    // Notices, on the main thread: playedBytes of run `run` have really been played (the
    // run counted from its start); the end of the device.
    void OnPlayed(std::uint64_t run, std::uint64_t playedBytes);
    void OnFailed();
    void OnMoved() { listener_.OnOutputMoved(this); }

    const std::shared_ptr<NoticeLink>& Link() const { return link_; }

  protected:
    // Hands a copy of a block to the stream, behind those given before.
    virtual void Push(const PlayBuffer& block) = 0;
    // Tells the stream to drop everything and count a new run from 0.
    virtual void Restart(std::uint64_t run) = 0;

  private:
    void HandBack(std::unique_ptr<PlayBuffer> buffer);

    struct Written {
        std::uint64_t end;  // bytes written in this run up to the block's last one
        std::unique_ptr<PlayBuffer> buffer;
    };

    SoundOutputListener& listener_;
    std::shared_ptr<NoticeLink> link_;
    // Blocks written and not yet played, in order. A run is the time from one Reset() to
    // the next.
    std::deque<Written> written_;
    std::uint64_t run_ = 0;
    std::uint64_t runBytes_ = 0;
    // The end of the last block whose start has been told.
    std::uint64_t begun_ = 0;
    std::deque<std::unique_ptr<PlayBuffer>> handedBack_;
    bool failed_ = false;
};

}  // namespace vorma::audio
