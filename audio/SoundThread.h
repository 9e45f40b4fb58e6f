// The one thread of the process that talks to the sound server through Qt Multimedia: it
// opens, runs and closes every sound device and keeps the list of devices, so that the
// main thread never waits for the server. It runs an event loop of its own and lives
// until the process ends.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vorma::audio {

class SoundThread {
  public:
    // Started at the first call; needs a QCoreApplication.
    static SoundThread& Instance();

    // Runs task on the sound thread, later, in the order of posting.
    void Post(std::function<void()> task);
    // True on the sound thread itself.
    bool IsCurrent() const { return std::this_thread::get_id() == id_; }

  private:
    SoundThread();

    std::mutex mutex_;
    QObject* context_ = nullptr;
    std::thread::id id_;
};

// Carries notices from the sound thread to an object of the main thread. Once the
// receiver is gone (Detach), notices are dropped; those already posted die with it.
class NoticeLink {
  public:
    explicit NoticeLink(QObject* receiver) : receiver_(receiver) {}
    // Called on the receiver's thread, before it goes.
    void Detach() {
        const std::lock_guard lock(mutex_);
        receiver_ = nullptr;
    }
    // Runs notice on the receiver's thread, later, unless the receiver has gone by then.
    void Post(std::function<void()> notice);

  private:
    std::mutex mutex_;
    QObject* receiver_;
};

}  // namespace vorma::audio
