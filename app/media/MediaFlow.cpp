// The codec first: one of its headers uses a name that Qt defines as a keyword.
#include "codec/FrameHeader.h"
#include "codec/VideoDecoder.h"
#include "codec/VideoEncoder.h"
// Then the rest.
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <vector>

#include "app/media/MediaFlow.h"
#include "app/call/LogLines.h"
#include "app/media/CameraOffPicture.h"
#include "audio/PulseSoundLayer.h"
#include "net/ConnectionManager.h"
#include "video/SystemCaptureKit.h"

namespace vorma {
namespace {

constexpr std::int32_t kChromaFormat5 = 1;
constexpr std::int32_t kKeyFrameInterval = 50;

std::uint32_t SteadyTick() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

bool ConnectionMediaNet::SendVideoFrame(const std::uint8_t* data, std::size_t length) {
    return m_.SendVideoFrame(data, length);
}

bool ConnectionMediaNet::SendAudioBlock(const std::uint8_t* data, std::size_t length) {
    return m_.SendAudioBlock(data, length);
}

TrafficCounters& ConnectionMediaNet::Counters() {
    return m_.Counters();
}

std::optional<LinkReport> ConnectionMediaNet::ReportLink() {
    return m_.ReportLink();
}

namespace {

// The frame header's flags byte says whether a frame is a key frame.
bool IsKeyFrame(const std::vector<std::uint8_t>& frame, std::int32_t length) {
    return length >= 2 && (frame[1] & codec::FrameHeader::kKeyFrame) != 0;
}

}  // namespace

bool ValidPartnerSize(std::int32_t width, std::int32_t height) {
    return width > 0 && height > 0 && width % 4 == 0 && height % 4 == 0 &&
           width <= kMaxPartnerSide && height <= kMaxPartnerSide;
}

MediaFlow::MediaFlow(Settings& settings, IMediaNet& net, IMessageBoxes& boxes, IMediaWindow& window,
                     IPartnerView& partner, MediaDevices devices)
    : settings_(settings),
      net_(net),
      boxes_(boxes),
      window_(window),
      partner_(partner),
      probe_(devices.probe),
      clock_(devices.clock ? std::move(devices.clock) : std::function<std::uint32_t()>(SteadyTick)),
      ownSound_(devices.sound ? nullptr : std::make_unique<audio::PulseSoundLayer>()),
      sound_(devices.sound ? *devices.sound : *ownSound_),
      cameraHost_(devices.cameraHost ? *devices.cameraHost : static_cast<CameraHost&>(*this)),
      camera_(CameraSettings{settings.VideoDriver, settings.SelfVideoWidth,
                             settings.SelfVideoHeight, settings.CaptureRate,
                             &settings.VideoDriverName}),
      encoderParameters_(std::make_unique<codec::EncoderParameters>(codec::EncoderParameters{
          static_cast<std::int32_t>(settings.SelfVideoWidth),
          static_cast<std::int32_t>(settings.SelfVideoHeight), kChromaFormat5, kKeyFrameInterval, 1,
          static_cast<std::int32_t>(settings.QualityCoding),
          static_cast<std::int32_t>(settings.CompComplexity)})),
      encoder_(std::make_unique<codec::VideoEncoder>()),
      decoder_(std::make_unique<codec::VideoDecoder>()),
      recorder_(sound_,
                [this](const std::uint8_t* data, std::size_t length) {
                    // Muted, a block goes the way of one the silence gate holds back.
                    // Counted with the message header, as the connection carries it.
                    if (!muted_ && net_.SendAudioBlock(data, length)) soundBytes_ += length + 8;
                }),
      player_(sound_) {
    recorder_.SetFailureHandler([this] { TellSoundLost(); });
    player_.SetFailureHandler([this] { TellSoundLost(); });
    recorder_.SetFallBackHandler([this] { TellFallBack(); });
    player_.SetFallBackHandler([this] { TellFallBack(); });
    // What is played is the echo canceller's far end, from when it begins to be heard.
    player_.SetPlayingObserver([this](const audio::PcmBlock& samples) {
        if (settings_.EchoCancellation != 0) canceller_.Far(samples.data(), samples.size());
    });
    camera_.CreateCapture(devices.captureKit
                              ? devices.captureKit()
                              : CreateSystemCaptureKit(settings.VideoTestSource != 0));
    QObject::connect(&grabTimer_, &QTimer::timeout, [this] { OnCaptureTick(); });
}

MediaFlow::~MediaFlow() {
    StopMedia();
    ClosePartnerView();
    StopCamera();
}

void MediaFlow::StartCaptureTimer(int periodMs) {
    grabTimer_.start(periodMs);
}

void MediaFlow::StopCaptureTimer() {
    grabTimer_.stop();
}

void MediaFlow::EnableVideoSettings(bool enabled) {
    window_.EnableVideoSettings(enabled);
}

void MediaFlow::CameraChanged() {
    window_.CameraChanged();
}

void MediaFlow::RestartCaptureTimer(int periodMs) {
    cameraHost_.StopCaptureTimer();
    cameraHost_.StartCaptureTimer(periodMs);
}

void MediaFlow::StartCamera() {
    camera_.StartCamera(cameraHost_);
    if (camera_.IsActive())
        qCInfo(lcDevices) << "camera opened";
    else
        qCWarning(lcDevices) << "no camera could be opened";
}

void MediaFlow::StopCamera() {
    camera_.StopCamera(cameraHost_);
}

void MediaFlow::OnCaptureTick() {
    if (!camera_.Kit() || !camera_.GrabFrame()) return;
    if (wake_) {
        ++grabbed_;
        if (probe_) probe_->OnGrab(grabbed_);
        if (!wake_->Pulse(grabbed_)) ++pulsesLost_;
    } else {
        window_.InvalidateSelfPicture();
    }
}

void MediaFlow::TellSoundLost() {
    if (soundLostTold_ || !soundNotice_) return;
    soundLostTold_ = true;
    soundNotice_(QStringLiteral("Sound lost: the sound device or server went away"));
}

void MediaFlow::TellFallBack() {
    if (fallBackTold_ || !soundNotice_) return;
    fallBackTold_ = true;
    soundNotice_(QStringLiteral("Sound device not found: the default device is used"));
}

void MediaFlow::StartMedia() {
    inCall_ = true;
    soundLostTold_ = fallBackTold_ = false;
    if (settings_.SendAudio) {
        canceller_.Reset();
        recorder_.SetEchoCanceller(settings_.EchoCancellation != 0 ? &canceller_ : nullptr);
        recordingActive_ = recorder_.OpenRecorder(settings_.AudioInputDriver,
                                                  TextOf(settings_.AudioInputDevice)) ==
                           audio::AudioStatus::AudioOk;
        if (recordingActive_ && recorder_.FellBack()) TellFallBack();
        if (recordingActive_)
            qCInfo(lcDevices) << "sound input opened";
        else
            qCWarning(lcDevices) << "sound input failed to open";
        if (recordingActive_) {
            recorder_.StartRecorder(static_cast<std::uint8_t>(settings_.AudioNoiseSensitivity),
                                    settings_.AudioNoiseReduction != 0);
        } else {
            boxes_.Show(BoxIcon::Warning,
                        QStringLiteral("Initialize audio record hardware failed,\npossible "
                                       "driver is busy or not installed correctly."));
        }
    }
    if (settings_.SendVideo && camera_.IsActive() && !sender_.joinable()) {
        const auto width = static_cast<std::int32_t>(settings_.SelfVideoWidth);
        const auto height = static_cast<std::int32_t>(settings_.SelfVideoHeight);
        encoderParameters_->width = width;
        encoderParameters_->height = height;
        // The encoder chosen in the "Compression" dialog, taken up at each call's start.
        encoderParameters_->encoder = settings_.EncoderChoice == Settings::kEfficientEncoderChoice
                                          ? codec::EncoderParameters::kEfficientEncoder
                                          : codec::EncoderParameters::kCompatibleEncoder;
        bool started = false;
        try {
            started = encoder_->Start(*encoderParameters_);
        } catch (...) {
            started = false;
        }
        // An encoder that cannot take the camera's size sends nothing rather than
        // starting a sender that fails on every picture.
        if (started) {
            adaptive_ = settings_.AdaptiveRate != 0;
            userQuality_ = encoderParameters_->quality;
            rate_.Start(clock_());
            codedQuality_ = encoderParameters_->quality;
            pendingQuality_ = -1;
            pendingComplexity_ = -1;
            wake_ = std::make_unique<WakeEvent>();
            // Pictures a second, for the camera-off picture's pace; read here, on the
            // thread that owns the settings.
            const std::uint32_t perSecond = std::max<std::uint32_t>(1, settings_.CaptureRate);
            sender_ = std::thread(
                [this, width, height, perSecond] { SenderLoop(width, height, perSecond); });
        }
    }
    net_.Counters().ResetForCallStart(clock_());
}

void MediaFlow::SenderLoop(int width, int height, std::uint32_t perSecond) {
    // Named so that per-thread figures (top -H, perf, the call bench) tell it apart.
    pthread_setname_np(pthread_self(), "vorma sender");
    std::vector<std::uint8_t> output;
    try {
        output.resize(static_cast<std::size_t>(width) * height * 6);
    } catch (const std::bad_alloc&) {
        // Without room for a frame every picture is dropped until the call ends.
    }
    const auto capacity = static_cast<std::int32_t>(output.size());
    const std::size_t pictureBytes = static_cast<std::size_t>(width) * height * 3;
    CameraOffFrame off;
    std::uint32_t offPulses = 0;
    bool restart = false;
    while (const std::optional<std::uint32_t> grab = wake_->Wait()) {
        if (output.empty()) continue;
        if (probe_) probe_->OnFrameStart(*grab);
        try {
            ApplyPendingSettings();
            if (cameraOff_) {
                // Once a second, whatever the capture rate; a key frame every time, so a
                // partner who joins late or lost a frame shows it too.
                if (offPulses++ % perSecond == 0) SendCameraOff(off, width, height);
                restart = true;
                continue;
            }
            offPulses = 0;
            if (restart) {
                // The partner's decoder holds the camera-off picture: start again from a
                // key frame of the camera's.
                encoder_->Start(*encoderParameters_);
                codedQuality_ = encoderParameters_->quality;
                restart = false;
            }
            // The capture buffer is turned into the encoder's planes under the camera's
            // short lock, so a grab never changes it half-way.
            if (!camera_.ReadCaptureBuffer([this](const std::uint8_t* bits, std::size_t size) {
                    encoder_->SetInput(bits, static_cast<std::int32_t>(size));
                }))
                continue;
            if (!ChooseQuality()) continue;
            const std::int32_t n = encoder_->Encode(output.data(), capacity);
            if (net_.SendVideoFrame(output.data(), static_cast<std::size_t>(n))) {
                if (adaptive_)
                    rate_.Sent(clock_(), static_cast<std::size_t>(n) + 8, IsKeyFrame(output, n));
            } else {
                // The far side's decoder never sees this frame, and every later inter
                // frame would build on a picture it does not have.
                encoder_->RequestKeyFrame();
                keyAfterLoss_.fetch_add(1);
            }
            encoded_.fetch_add(1);
            if (camera_.WriteReconstruction(
                    [this, &grab, pictureBytes](std::uint8_t* bits, std::size_t size) {
                        encoder_->GetPicture(bits, static_cast<std::int32_t>(size));
                        if (probe_)
                            probe_->OnFrameSent(*grab, {bits, std::min(size, pictureBytes)});
                    }))
                window_.InvalidateSelfPictureSoon();
        } catch (...) {
            // A codec failure costs this picture only; the next wake starts afresh.
        }
    }
}

bool MediaFlow::ChooseQuality() {
    if (!adaptive_) return true;
    const std::optional<LinkReport> link = net_.ReportLink();
    RateDecision d{true, userQuality_.load()};
    if (link) {
        d = rate_.Decide(clock_(), *link, soundBytes_.load(), d.quality);
        targetBits_ = rate_.TargetBitsPerSecond();
        if (link->tcpKnown) roundTripMs_ = rate_.RoundTripMs();
    }
    if (!d.send) {
        // Not encoded at all: the encoder's reference stays the picture the far side
        // decoded last, so the next inter frame is right there.
        skipped_.fetch_add(1);
        return false;
    }
    if (d.quality != codedQuality_) {
        encoder_->SetCodingQuality(d.quality);
        codedQuality_ = d.quality;
    }
    return true;
}

void MediaFlow::ApplyPendingSettings() {
    const std::int32_t quality = pendingQuality_.exchange(-1);
    if (quality >= 0) {
        // With the rate control the user's quality is only its bound (userQuality_).
        if (!adaptive_) encoder_->SetCodingQuality(quality);
        encoderParameters_->quality = quality;  // kept when the encoder starts again
    }
    const std::int32_t complexity = pendingComplexity_.exchange(-1);
    if (complexity >= 0) {
        encoder_->SetComplexity(complexity);
        encoderParameters_->complexity = complexity;
    }
}

void MediaFlow::SendCameraOff(CameraOffFrame& off, int width, int height) {
    if (off.bytes.empty()) {
        // Coded once, as a key frame, by an encoder of its own.
        codec::EncoderParameters p = *encoderParameters_;
        p.keyFrameInterval = 1;
        codec::VideoEncoder encoder;
        if (!encoder.Start(p)) return;
        const std::vector<std::uint8_t> picture = CameraOffPicture(width, height);
        encoder.SetInput(picture.data(), static_cast<std::int32_t>(picture.size()));
        off.bytes.resize(static_cast<std::size_t>(width) * height * 6);
        off.bytes.resize(static_cast<std::size_t>(
            encoder.Encode(off.bytes.data(), static_cast<std::int32_t>(off.bytes.size()))));
        off.shown.resize(picture.size());
        encoder.GetPicture(off.shown.data(), static_cast<std::int32_t>(off.shown.size()));
    }
    net_.SendVideoFrame(off.bytes.data(), off.bytes.size());
    encoded_.fetch_add(1);
    if (camera_.WriteReconstruction([&off](std::uint8_t* bits, std::size_t size) {
            std::memcpy(bits, off.shown.data(), std::min(size, off.shown.size()));
        }))
        window_.InvalidateSelfPictureSoon();
}

void MediaFlow::SetCodingQuality(std::int32_t quality) {
    encoderParameters_->quality = quality;
    userQuality_ = quality;
    if (sender_.joinable())
        pendingQuality_ = quality;
    else
        encoder_->SetCodingQuality(quality);
}

void MediaFlow::SetComplexity(std::int32_t complexity) {
    encoderParameters_->complexity = complexity;
    if (sender_.joinable())
        pendingComplexity_ = complexity;
    else
        encoder_->SetComplexity(complexity);
}

void MediaFlow::StopMedia() {
    inCall_ = false;
    // Each call starts heard and seen.
    muted_ = false;
    cameraOff_ = false;
    if (recordingActive_) {
        recorder_.StopRecorder();
        recorder_.CloseRecorder();
        recordingActive_ = false;
    }
    if (playbackActive_) {
        player_.StopPlayer();
        player_.ClosePlayer();
        playbackActive_ = false;
    }
    if (sender_.joinable()) {
        // The data socket is already shut down, so a sender inside a write returns at
        // once; a waiting one is released by the close. Either way it ends promptly.
        wake_->Close();
        sender_.join();
        wake_.reset();
    }
}

bool MediaFlow::SenderWaiting() const {
    return wake_ && wake_->Waiting();
}

void MediaFlow::ClosePartnerView() {
    partner_.Close();
}

MediaParameters MediaFlow::OwnParameters() const {
    MediaParameters p;
    p.sendsAudio = settings_.SendAudio != 0 && recordingActive_;
    p.sendsVideo = settings_.SendVideo != 0 && camera_.IsActive() && sender_.joinable();
    p.width = static_cast<std::int32_t>(settings_.SelfVideoWidth);
    p.height = static_cast<std::int32_t>(settings_.SelfVideoHeight);
    p.bitsPerPixel = 24;
    return p;
}

void MediaFlow::OnMediaMessage(std::uint8_t type, std::span<const std::uint8_t> payload) {
    switch (static_cast<MessageType>(type)) {
        case MessageType::MediaParameters:
            OnMediaParameters(payload);
            return;
        case MessageType::VideoFrame:
            OnVideoFrame(payload);
            return;
        case MessageType::AudioBlock:
            OnAudioBlock(payload);
            return;
        default:
            return;
    }
}

void MediaFlow::OnMediaParameters(std::span<const std::uint8_t> payload) {
    MediaParameters p;
    if (!DecodeMediaParameters(payload, p)) return;
    // A repeated announcement keeps a player that already runs: opening it again would
    // fail and lose it for the rest of the call.
    if (p.sendsAudio && !playbackActive_) {
        playbackActive_ =
            player_.OpenPlayer(settings_.AudioOutputDriver, TextOf(settings_.AudioOutputDevice)) ==
            audio::AudioStatus::AudioOk;
        if (playbackActive_ && player_.FellBack()) TellFallBack();
        if (playbackActive_) player_.StartPlayer();
        if (playbackActive_)
            qCInfo(lcDevices) << "sound output opened";
        else
            qCWarning(lcDevices) << "sound output failed to open";
    }
    // The size comes from the network: one the view cannot take allocates nothing.
    if (p.sendsVideo && ValidPartnerSize(p.width, p.height)) {
        partnerWidth_ = p.width;
        partnerHeight_ = p.height;
        partnerBitsPerPixel_ = p.bitsPerPixel;
        partner_.Open(partnerWidth_, partnerHeight_);
        window_.StatisticsChanged();
    }
}

void MediaFlow::OnVideoFrame(std::span<const std::uint8_t> payload) {
    const std::span<std::uint8_t> picture = partner_.PictureBuffer();
    try {
        decoder_->Decode(payload.data(), static_cast<std::int32_t>(payload.size()));
        if (!picture.empty()) {
            decoder_->GetPicture(picture.data(), static_cast<std::int32_t>(picture.size()));
            ++shown_;
            if (probe_) probe_->OnPartnerPicture(picture);
        }
    } catch (...) {
        // The picture of this frame is lost; it is still counted and repainted.
    }
    net_.Counters().framesReceived.fetch_add(1);
    if (partner_.IsOpen()) partner_.PictureChanged();
}

void MediaFlow::OnAudioBlock(std::span<const std::uint8_t> payload) {
    if (!playbackActive_) return;
    player_.PlayReceivedBlock(payload.data(), payload.size(), settings_.AudioDelayBlocks,
                              settings_.KeepDelayShort != 0);
}

void MediaFlow::ResetStatistics() {
    stats_ = CallStatistics{};
    targetBits_ = CallStatistics::kNoRate;
    roundTripMs_ = CallStatistics::kNoRate;
    // The end of a call: the open view turns its figures into "N/A".
    window_.StatisticsChanged();
}

void MediaFlow::StatisticsTick() {
    stats_.Tick(net_.Counters(), clock_());
    stats_.targetRate = targetBits_.load();
    stats_.roundTripMs = roundTripMs_.load();
    window_.StatisticsChanged();
}

StatisticsInputs MediaFlow::StatisticsSource() const {
    StatisticsInputs in;
    in.stats = stats_;
    in.established = inCall_;
    in.cameraActive = camera_.IsActive();
    in.selfWidth = settings_.SelfVideoWidth;
    in.selfHeight = settings_.SelfVideoHeight;
    in.partnerViewOpen = partner_.IsOpen();
    in.partnerWidth = static_cast<std::uint32_t>(partnerWidth_);
    in.partnerHeight = static_cast<std::uint32_t>(partnerHeight_);
    return in;
}

MediaFlow::PictureCounts MediaFlow::Counts() const {
    return PictureCounts{grabbed_, pulsesLost_,     encoded_.load(),
                         shown_,   skipped_.load(), keyAfterLoss_.load()};
}

}  // namespace vorma
