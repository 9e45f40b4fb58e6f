// Waiting in tests for what the sound thread does in the background.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

#include "audio/SoundLayer.h"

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

// Until the layer has asked the server for its devices (or found none).
inline bool WaitForSoundDevices(const SoundLayer& layer, int timeoutMs) {
    return WaitFor([&] { return layer.Devices().known; }, timeoutMs);
}

}  // namespace vorma::audio
