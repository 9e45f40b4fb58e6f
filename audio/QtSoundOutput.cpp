#include "audio/QtSoundOutput.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <utility>

#include "audio/QtSoundInput.h"
#include "audio/QtSoundLayer.h"
#include "audio/SoundThread.h"

namespace vorma::audio {

PlayQueueDevice::PlayQueueDevice(std::function<void(std::unique_ptr<PlayBuffer>)> onTaken)
    : onTaken_(std::move(onTaken)) {}

void PlayQueueDevice::Push(std::unique_ptr<PlayBuffer> buffer) {
    queue_.push_back(std::move(buffer));
}

std::deque<std::unique_ptr<PlayBuffer>> PlayQueueDevice::TakeAll() {
    // The offset counts into the front block, so it goes back to 0 with the queue; otherwise the
    // next block pushed would start part way in.
    offset_ = 0;
    return std::exchange(queue_, {});
}

qint64 PlayQueueDevice::bytesAvailable() const {
    // Only the front block can be partly taken: 2 blocks with 100 bytes read leave 640 - 100 =
    // 540.
    const auto queued = static_cast<qint64>(queue_.size() * kPcmBlockBytes - offset_);
    return (queue_.empty() ? 0 : queued) + QIODevice::bytesAvailable();
}

qint64 PlayQueueDevice::readData(char* data, qint64 maxSize) {
    qint64 given = 0;
    while (given < maxSize && !queue_.empty()) {
        // A read may span blocks. Asked for 500 bytes with two fresh blocks queued, it takes 320
        // from the first, passes that one on, then takes 180 from the second and leaves offset_ at
        // 180.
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

namespace {

// The sink's buffer: about two blocks, so little waits in the server beyond the queue.
constexpr qsizetype kSinkBufferBytes = 2 * static_cast<qsizetype>(kPcmBlockBytes);
// How often the sink's played time is looked at, and the sink woken for new blocks.
constexpr int kPlayedPollMs = 10;

}  // namespace

// Runs the QAudioSink on the sound thread: plays the blocks posted to it and reports how
// many bytes of the run have really been played.
class QtSoundOutput::Sink : public QObject {
  public:
    // output is reached only through the link's notices, on its own thread.
    Sink(QtSoundOutput* output, std::shared_ptr<NoticeLink> link)
        : output_(output),
          link_(std::move(link)),
          queue_([this](std::unique_ptr<PlayBuffer>) { taken_ += kPcmBlockBytes; }) {
        queue_.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~Sink() override {
        if (sink_) sink_->stop();
    }

    void Open(int device) {
        const QAudioDevice found = FindSoundOutput(device);
        if (found.isNull()) return Fail();
        sink_ = std::make_unique<QAudioSink>(found, PcmQtFormat());
        sink_->setBufferSize(kSinkBufferBytes);
        QObject::connect(sink_.get(), &QAudioSink::stateChanged, this, [this] {
            if (sink_->state() == QAudio::StoppedState && sink_->error() != QAudio::NoError &&
                !restarting_)
                Fail();
        });
        if (!StartSink()) return;
        QObject::connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
        poll_.start(kPlayedPollMs);
    }

    void Push(const PlayBuffer& block) {
        if (failed_) return;
        queue_.Push(std::make_unique<PlayBuffer>(block));
        // A sink that ran dry has gone idle; new data wakes it.
        emit queue_.readyRead();
    }

    // Drops what is queued and what the sink holds, and starts the run counted from 0.
    void Reset(std::uint64_t run) {
        run_ = run;
        queue_.TakeAll();
        taken_ = 0;
        reported_ = 0;
        if (!sink_ || failed_) return;
        restarting_ = true;
        sink_->stop();
        restarting_ = false;
        StartSink();
    }

  private:
    bool StartSink() {
        sink_->start(&queue_);
        if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState) {
            Fail();
            return false;
        }
        return true;
    }

    void Poll() {
        if (!sink_ || failed_) return;
        if (!queue_.IsEmpty()) emit queue_.readyRead();
        // The sink's played time can run ahead of what it was given while it starves.
        const auto played = std::min<std::uint64_t>(
            static_cast<std::uint64_t>(std::max<qint64>(sink_->processedUSecs(), 0)) *
                PcmFormat.averageBytesPerSecond / 1000000u,
            taken_);
        if (played <= reported_) return;
        reported_ = played;
        link_->Post([output = output_, run = run_, played] { output->OnPlayed(run, played); });
    }

    void Fail() {
        if (failed_) return;
        failed_ = true;
        poll_.stop();
        link_->Post([output = output_] { output->OnFailed(); });
    }

    QtSoundOutput* const output_;
    std::shared_ptr<NoticeLink> link_;
    PlayQueueDevice queue_;
    // Declared after the queue it reads from, so it is stopped and gone first.
    std::unique_ptr<QAudioSink> sink_;
    QTimer poll_;
    std::uint64_t run_ = 0;
    std::uint64_t taken_ = 0;
    std::uint64_t reported_ = 0;
    bool restarting_ = false;
    bool failed_ = false;
};

QtSoundOutput::QtSoundOutput(SoundOutputListener& listener)
    : QueuedSoundOutput(listener), sink_(std::make_shared<std::unique_ptr<Sink>>()) {}

std::unique_ptr<QtSoundOutput> QtSoundOutput::Open(int device, SoundOutputListener& listener) {
    std::unique_ptr<QtSoundOutput> output(new QtSoundOutput(listener));
    SoundThread::Instance().Post(
        [sink = output->sink_, raw = output.get(), link = output->Link(), device] {
            *sink = std::make_unique<Sink>(raw, link);
            (*sink)->Open(device);
        });
    return output;
}

QtSoundOutput::~QtSoundOutput() {
    Link()->Detach();
    // The sink is closed on the sound thread, after every task posted for it.
    SoundThread::Instance().Post([sink = sink_] { sink->reset(); });
}

void QtSoundOutput::Push(const PlayBuffer& block) {
    SoundThread::Instance().Post([sink = sink_, block] { (*sink)->Push(block); });
}

void QtSoundOutput::Restart(std::uint64_t run) {
    SoundThread::Instance().Post([sink = sink_, run] { (*sink)->Reset(run); });
}

}  // namespace vorma::audio
