#include "audio/EchoCanceller.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <new>

#include "audio/AudioTypes.h"

namespace vorma::audio {

namespace {

constexpr int kSampleRate = 8000;
constexpr std::size_t kFrameSamples = 80;  // 10 ms

// The processing with the chosen parts switched on; null when it cannot be made.
std::unique_ptr<webrtc::AudioProcessing> MakeProcessing(const EchoCanceller::Stages& stages) {
    webrtc::Config config;
    // The delay between playing and recording is found by the processing itself: the
    // sound server's buffers make it vary from call to call.
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    // The microphone's own volume is the user's; only the digital gain is ours.
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create(config));
    if (!apm) return nullptr;
    const bool ok =
        apm->high_pass_filter()->Enable(stages.highPass) == webrtc::AudioProcessing::kNoError &&
        apm->echo_cancellation()->enable_drift_compensation(false) ==
            webrtc::AudioProcessing::kNoError &&
        apm->echo_cancellation()->set_suppression_level(
            webrtc::EchoCancellation::kLowSuppression) == webrtc::AudioProcessing::kNoError &&
        apm->echo_cancellation()->Enable(stages.echo) == webrtc::AudioProcessing::kNoError &&
        apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kModerate) ==
            webrtc::AudioProcessing::kNoError &&
        apm->noise_suppression()->Enable(stages.noise) == webrtc::AudioProcessing::kNoError &&
        apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital) ==
            webrtc::AudioProcessing::kNoError &&
        apm->gain_control()->Enable(stages.gain) == webrtc::AudioProcessing::kNoError;
    if (!ok) return nullptr;
    return apm;
}

void SetFrame(webrtc::AudioFrame& frame) {
    frame.sample_rate_hz_ = kSampleRate;
    frame.num_channels_ = 1;
    frame.samples_per_channel_ = kFrameSamples;
}

}  // namespace

struct EchoCanceller::Impl {
    std::unique_ptr<webrtc::AudioProcessing> apm;
    webrtc::AudioFrame far, near;
    // Played samples waiting for a whole frame.
    std::size_t farFill = 0;
};

EchoCanceller::EchoCanceller(Stages stages) : stages_(stages) {
    auto apm = MakeProcessing(stages_);
    if (!apm) return;
    try {
        impl_ = std::make_unique<Impl>();
    } catch (const std::bad_alloc&) {
        return;
    }
    impl_->apm = std::move(apm);
    SetFrame(impl_->far);
    SetFrame(impl_->near);
}

EchoCanceller::~EchoCanceller() = default;

void EchoCanceller::Reset() {
    if (!impl_) return;
    auto apm = MakeProcessing(stages_);
    if (apm) impl_->apm = std::move(apm);
    impl_->farFill = 0;
}

void EchoCanceller::Far(const std::uint8_t* samples, std::size_t count) {
    if (!impl_) return;
    Impl& d = *impl_;
    for (std::size_t i = 0; i < count; ++i) {
        d.far.data_[d.farFill++] = SampleToCoder(samples[i]);
        if (d.farFill < kFrameSamples) continue;
        d.farFill = 0;
        SetFrame(d.far);
        d.apm->ProcessReverseStream(&d.far);
    }
}

void EchoCanceller::Near(std::uint8_t* samples, std::size_t count) {
    if (!impl_) return;
    Impl& d = *impl_;
    for (std::size_t at = 0; at + kFrameSamples <= count; at += kFrameSamples) {
        for (std::size_t k = 0; k < kFrameSamples; ++k)
            d.near.data_[k] = SampleToCoder(samples[at + k]);
        SetFrame(d.near);
        // Only where the processing's own search for the echo's delay starts.
        d.apm->set_stream_delay_ms(0);
        if (d.apm->ProcessStream(&d.near) != webrtc::AudioProcessing::kNoError) continue;
        for (std::size_t k = 0; k < kFrameSamples; ++k)
            samples[at + k] = SampleFromCoder(d.near.data_[k]);
    }
}

}  // namespace vorma::audio
