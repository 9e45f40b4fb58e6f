#include "app/RingSound.h"

#include <QSoundEffect>
#include <QUrl>

namespace vorma {

RingSound::RingSound(QObject* parent) : QObject(parent), effect_(new QSoundEffect(this)) {
    effect_->setSource(QUrl(QStringLiteral("qrc:/vorma/ring.wav")));
    effect_->setLoopCount(QSoundEffect::Infinite);
}

RingSound::~RingSound() {
    effect_->stop();
}

void RingSound::Start() {
    ringing_ = true;
    effect_->play();
}

void RingSound::Stop() {
    ringing_ = false;
    effect_->stop();
}

}  // namespace vorma
