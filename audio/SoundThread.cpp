#include "audio/SoundThread.h"

#include <pthread.h>

#include <QEventLoop>
#include <condition_variable>

namespace vorma::audio {

SoundThread& SoundThread::Instance() {
    // Never destroyed: Qt's sound server connection belongs to this thread until the
    // process ends (see SoundSafeExit).
    static SoundThread* const instance = new SoundThread();
    return *instance;
}

SoundThread::SoundThread() {
    std::condition_variable ready;
    std::unique_lock lock(mutex_);
    std::thread thread([this, &ready] {
        pthread_setname_np(pthread_self(), "vorma sound");
        QObject context;
        {
            const std::lock_guard started(mutex_);
            context_ = &context;
        }
        ready.notify_one();
        QEventLoop loop;
        loop.exec();
    });
    // Only the thread's start is waited for, never the sound server.
    ready.wait(lock, [this] { return context_ != nullptr; });
    id_ = thread.get_id();
    thread.detach();
}

void SoundThread::Post(std::function<void()> task) {
    QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection);
}

void NoticeLink::Post(std::function<void()> notice) {
    const std::lock_guard lock(mutex_);
    if (receiver_ != nullptr)
        QMetaObject::invokeMethod(receiver_, std::move(notice), Qt::QueuedConnection);
}

}  // namespace vorma::audio
