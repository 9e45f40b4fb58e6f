// Waiting in tests for what the sound thread does in the background.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

#include "QtSoundLayer.h"

namespace vorma::audio {

// Runs the event loop until done() holds or the time is up.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || timer.elapsed() > timeoutMs) loop.quit();
    });
    poll.start(10);
    if (!done()) loop.exec();
    return done();
}

// Until the sound thread has asked the server for its devices (or found none).
inline bool WaitForSoundDevices(int timeoutMs) {
    return WaitFor([] { return CurrentSoundDevices().known; }, timeoutMs);
}

}  // namespace vorma::audio
