#include "audio/EchoCanceller.h"

#include <speex/speex_echo.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <deque>
#include <new>

#include "audio/AudioTypes.h"

namespace vorma::audio {

namespace {

constexpr int kSampleRate = 8000;
constexpr std::size_t kFrameSamples = 80;  // 10 ms
// The echo filter's length: 256 ms of the room's and the devices' echo after the sound
// is heard.
constexpr int kFilterSamples = 2048;
// What is recorded is held back this long (20 ms) before it is cleaned: the sound played
// is only known once the server has played it, and on its way back through the
// microphone it may come sooner than that.
constexpr std::size_t kHoldSamples = 2 * kFrameSamples;
// Played sound waiting for the recording it echoes in: more than a second means the
// recording has stopped coming, and the oldest is dropped.
constexpr std::size_t kMaxFarSamples = kSampleRate;

// High-pass, noise suppression and gain control; the echo is taken out before.
std::unique_ptr<webrtc::AudioProcessing> MakeProcessing(const EchoCanceller::Stages& stages) {
    webrtc::Config config;
    // The microphone's own volume is the user's; only the digital gain is ours.
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create(config));
    if (!apm) return nullptr;
    const bool ok =
        apm->high_pass_filter()->Enable(stages.highPass) == webrtc::AudioProcessing::kNoError &&
        apm->echo_cancellation()->Enable(false) == webrtc::AudioProcessing::kNoError &&
        apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kModerate) ==
            webrtc::AudioProcessing::kNoError &&
        apm->noise_suppression()->Enable(stages.noise) == webrtc::AudioProcessing::kNoError &&
        apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital) ==
            webrtc::AudioProcessing::kNoError &&
        apm->gain_control()->Enable(stages.gain) == webrtc::AudioProcessing::kNoError;
    if (!ok) return nullptr;
    return apm;
}

struct EchoFilterDeleter {
    void operator()(SpeexEchoState* state) const { speex_echo_state_destroy(state); }
};
using EchoFilter = std::unique_ptr<SpeexEchoState, EchoFilterDeleter>;

EchoFilter MakeEchoFilter() {
    EchoFilter filter(speex_echo_state_init(static_cast<int>(kFrameSamples), kFilterSamples));
    if (!filter) return nullptr;
    int rate = kSampleRate;
    speex_echo_ctl(filter.get(), SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    return filter;
}

}  // namespace

struct EchoCanceller::Impl {
    std::unique_ptr<webrtc::AudioProcessing> apm;
    EchoFilter echo;
    webrtc::AudioFrame frame;
    // Played samples, oldest first, each to be matched with the recorded frame taken
    // while it was heard: one frame of them goes with every recorded frame. When nothing
    // is being played they run out and silence stands in; the next sound played then
    // starts a new match with the recording.
    std::deque<std::int16_t> far;
    // Recorded samples held back, oldest first; kHoldSamples of them between frames.
    std::deque<std::int16_t> held;
};

EchoCanceller::EchoCanceller(Stages stages) : stages_(stages) {
    auto apm = MakeProcessing(stages_);
    EchoFilter echo = MakeEchoFilter();
    if (!apm || !echo) return;
    try {
        impl_ = std::make_unique<Impl>();
    } catch (const std::bad_alloc&) {
        return;
    }
    impl_->apm = std::move(apm);
    impl_->echo = std::move(echo);
    impl_->held.assign(kHoldSamples, 0);
}

EchoCanceller::~EchoCanceller() = default;

void EchoCanceller::Reset() {
    if (!impl_) return;
    auto apm = MakeProcessing(stages_);
    if (apm) impl_->apm = std::move(apm);
    speex_echo_state_reset(impl_->echo.get());
    impl_->far.clear();
    impl_->held.assign(kHoldSamples, 0);
}

void EchoCanceller::Far(const std::uint8_t* samples, std::size_t count) {
    if (!impl_) return;
    std::deque<std::int16_t>& far = impl_->far;
    for (std::size_t i = 0; i < count; ++i) far.push_back(SampleToCoder(samples[i]));
    while (far.size() > kMaxFarSamples) far.pop_front();
}

void EchoCanceller::Near(std::uint8_t* samples, std::size_t count) {
    if (!impl_) return;
    Impl& d = *impl_;
    for (std::size_t at = 0; at + kFrameSamples <= count; at += kFrameSamples) {
        std::int16_t recorded[kFrameSamples], played[kFrameSamples], cleaned[kFrameSamples];
        for (std::size_t k = 0; k < kFrameSamples; ++k) {
            d.held.push_back(SampleToCoder(samples[at + k]));
            recorded[k] = d.held.front();
            d.held.pop_front();
            played[k] = 0;
        }
        if (d.far.size() >= kFrameSamples) {
            for (std::size_t k = 0; k < kFrameSamples; ++k) {
                played[k] = d.far.front();
                d.far.pop_front();
            }
        } else {
            d.far.clear();
        }
        if (stages_.echo) {
            speex_echo_cancellation(d.echo.get(), recorded, played, cleaned);
        } else {
            for (std::size_t k = 0; k < kFrameSamples; ++k) cleaned[k] = recorded[k];
        }
        d.frame.sample_rate_hz_ = kSampleRate;
        d.frame.num_channels_ = 1;
        d.frame.samples_per_channel_ = kFrameSamples;
        for (std::size_t k = 0; k < kFrameSamples; ++k) d.frame.data_[k] = cleaned[k];
        if (d.apm->ProcessStream(&d.frame) == webrtc::AudioProcessing::kNoError)
            for (std::size_t k = 0; k < kFrameSamples; ++k) cleaned[k] = d.frame.data_[k];
        for (std::size_t k = 0; k < kFrameSamples; ++k)
            samples[at + k] = SampleFromCoder(cleaned[k]);
    }
}

}  // namespace vorma::audio
