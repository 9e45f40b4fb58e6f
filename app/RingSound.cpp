/*
 * Loads the ring from the program's resources once, at construction, and hands the samples to a
 * player that Start and Stop control.
 */
#include "app/RingSound.h"

#include <QFile>

#include "audio/RingPlayer.h"

namespace vorma {

namespace {

std::vector<std::uint8_t> RingSamples() {
    QFile file(QStringLiteral(":/vorma/ring.wav"));
    // A missing resource yields no samples rather than an error.
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.read(1 << 20);
    return audio::WaveTo8kHz(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                             static_cast<std::size_t>(bytes.size()));
}

}  // namespace

RingSound::RingSound(std::function<audio::SoundLayer*()> layer, const Settings& settings)
    : layer_(std::move(layer)),
      settings_(settings),
      player_(std::make_unique<audio::RingPlayer>(RingSamples())) {}

RingSound::~RingSound() = default;

void RingSound::Start() {
    // Set before the layer is asked for, so Ringing() is true even when there is no layer to play
    // on.
    ringing_ = true;
    if (audio::SoundLayer* layer = layer_())
        player_->Start(*layer, TextOf(settings_.AudioOutputDevice), settings_.AudioOutputDriver);
}

void RingSound::Stop() {
    ringing_ = false;
    player_->Stop();
}

}  // namespace vorma
