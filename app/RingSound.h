// The ring of an incoming call: the program's short ring sound repeated without a gap
// until it is stopped. Without a sound output it rings silently.
#pragma once

#include <QObject>

#include "app/call/CallPorts.h"

class QSoundEffect;

namespace vorma {

class RingSound : public QObject, public IRing {
    Q_OBJECT

  public:
    explicit RingSound(QObject* parent = nullptr);
    ~RingSound() override;

    void Start() override;
    void Stop() override;
    bool Ringing() const { return ringing_; }

  private:
    QSoundEffect* effect_;
    bool ringing_ = false;
};

}  // namespace vorma
