// The media of one phone: keeps the camera running, encodes and sends the own pictures on
// the video sender thread during a call, records and plays sound, hands received media to
// the decoder, the player and the partner view, and turns the traffic counters into the
// call's statistics once a second.
#pragma once

#include <QTimer>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>

#include "app/call/CallPorts.h"
#include "app/media/PhoneMedia.h"
#include "app/media/RateControl.h"
#include "app/media/WakeEvent.h"
#include "app/settings/Settings.h"
#include "audio/AudioPlayer.h"
#include "audio/AudioRecorder.h"
#include "audio/EchoCanceller.h"
#include "audio/SoundLayer.h"
#include "net/LinkReport.h"
#include "net/MessageFormat.h"
#include "net/TrafficCounters.h"
#include "video/CaptureDevice.h"

namespace vorma {

namespace codec {
struct EncoderParameters;
class VideoEncoder;
class VideoDecoder;
}  // namespace codec

class ConnectionManager;

// The send path and the traffic counters, as the media use them.
class IMediaNet {
  public:
    virtual ~IMediaNet() = default;
    // Called on the video sender thread; may wait while the connection is busy, returns
    // at once once the connection is closed.
    virtual bool SendVideoFrame(const std::uint8_t* data, std::size_t length) = 0;
    virtual bool SendAudioBlock(const std::uint8_t* data, std::size_t length) = 0;
    virtual TrafficCounters& Counters() = 0;
    // What the connection carries now (any thread, never waits); none without one, and
    // then the pictures go out at the coding quality.
    virtual std::optional<LinkReport> ReportLink() { return std::nullopt; }
};

// The connection manager as the media's send path.
class ConnectionMediaNet : public IMediaNet {
  public:
    explicit ConnectionMediaNet(ConnectionManager& manager) : m_(manager) {}
    bool SendVideoFrame(const std::uint8_t* data, std::size_t length) override;
    bool SendAudioBlock(const std::uint8_t* data, std::size_t length) override;
    TrafficCounters& Counters() override;
    std::optional<LinkReport> ReportLink() override;

  private:
    ConnectionManager& m_;
};

// The own view: the main window that shows the own picture, and the statistics view
// beside it, as the media use them.
class IMediaWindow {
  public:
    virtual ~IMediaWindow() = default;
    // Repaints the own picture without the status band (main thread).
    virtual void InvalidateSelfPicture() = 0;
    // The same from any thread: the repaint happens later on the main thread.
    virtual void InvalidateSelfPictureSoon() = 0;
    // The "Open Video Settings" button follows whether the camera runs.
    virtual void EnableVideoSettings(bool) {}
    // The camera started late, was lost or came back (main thread).
    virtual void CameraChanged() {}
    // The figures of the call, or what they describe, changed: an open statistics view
    // shows them again.
    virtual void StatisticsChanged() = 0;
};

// The partner view: the window that shows the partner's pictures during a call.
class IPartnerView {
  public:
    virtual ~IPartnerView() = default;
    // Opens the view afresh for pictures of `width` x `height` (a size ValidPartnerSize
    // accepts); an open one is closed first.
    virtual void Open(std::int32_t width, std::int32_t height) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Where the decoder puts the next picture; empty while the view is closed.
    virtual std::span<std::uint8_t> PictureBuffer() = 0;
    // A new picture is in the buffer (or a frame was lost): the view repaints.
    virtual void PictureChanged() = 0;
};

// Watches the pictures go by, for tests and measurements. Calls come from the thread
// named; keep them short.
class IMediaProbe {
  public:
    virtual ~IMediaProbe() = default;
    // Main thread: grab number `grab` is in the capture buffer.
    virtual void OnGrab(std::uint32_t grab) { (void)grab; }
    // Sender thread: woken for grab `grab`, about to encode it.
    virtual void OnFrameStart(std::uint32_t grab) { (void)grab; }
    // Sender thread: the picture of grab `grab` was sent; `reconstruction` is what the far
    // side will show (the first width x height x 3 bytes).
    virtual void OnFrameSent(std::uint32_t grab, std::span<const std::uint8_t> reconstruction) {
        (void)grab;
        (void)reconstruction;
    }
    // Main thread: a received picture was copied into the partner view's buffer.
    virtual void OnPartnerPicture(std::span<const std::uint8_t> picture) { (void)picture; }
};

// The devices the media are built with; each empty one is replaced by the real one.
struct MediaDevices {
    // Creates the capture kit; unset: this machine's cameras (and the test device when
    // "VideoTestSource" is on).
    std::function<std::unique_ptr<CaptureKit>()> captureKit;
    // Unset: the sound devices through the sound server (PulseAudio or PipeWire).
    audio::SoundLayer* sound = nullptr;
    // The millisecond tick; unset: a steady clock.
    std::function<std::uint32_t()> clock;
    // Timer 1 of the camera; unset: a timer of the media's own.
    CameraHost* cameraHost = nullptr;
    IMediaProbe* probe = nullptr;
};

// Largest side of a partner picture; larger ones are refused.
inline constexpr std::int32_t kMaxPartnerSide = 4096;
// True for a partner picture size the partner view can take: both sides positive,
// multiples of 4 and at most kMaxPartnerSide.
bool ValidPartnerSize(std::int32_t width, std::int32_t height);

class MediaFlow : public IPhoneMedia, private CameraHost {
  public:
    MediaFlow(Settings& settings, IMediaNet& net, IMessageBoxes& boxes, IMediaWindow& window,
              IPartnerView& partner, MediaDevices devices = {});
    ~MediaFlow() override;
    MediaFlow(const MediaFlow&) = delete;
    MediaFlow& operator=(const MediaFlow&) = delete;

    void StartCamera() override;
    void StopCamera() override;
    // Timer 1: grabs a picture; wakes the sender during a call, else repaints the own picture.
    void OnCaptureTick();

    // Receives the status texts about the call's sound (a device gone, the sound lost).
    void SetSoundNotice(std::function<void(const QString&)> notice) {
        soundNotice_ = std::move(notice);
    }

    void StartMedia() override;
    void StopMedia() override;
    void ClosePartnerView() override;
    void ResetStatistics() override;
    void StatisticsTick() override;
    void OnMediaMessage(std::uint8_t type, std::span<const std::uint8_t> payload) override;

    MediaParameters OwnParameters() const override;

    // The dialogs' changes; they reach the encoder between two pictures.
    // Mute: recorded blocks are not sent. Camera off: the partner gets a key frame of
    // CameraOffPicture once a second instead of the camera's pictures, and the own view
    // shows it too. Both hold until turned back, or until the call ends.
    void SetMuted(bool muted) { muted_ = muted; }
    bool Muted() const { return muted_; }
    void SetCameraOff(bool off) { cameraOff_ = off; }
    bool CameraOff() const { return cameraOff_; }

    void SetCodingQuality(std::int32_t quality);
    void SetComplexity(std::int32_t complexity);

    StatisticsInputs StatisticsSource() const override;
    const CallStatistics& Statistics() const { return stats_; }

    CaptureDevice& Camera() override { return camera_; }
    // Timer 1 again with a new period (the options dialog's capture rate).
    void RestartCaptureTimer(int periodMs);
    audio::SoundLayer& Sound() { return sound_; }
    bool RecordingActive() const { return recordingActive_; }
    bool PlaybackActive() const { return playbackActive_; }
    bool VideoSending() const override { return sender_.joinable(); }
    // True while the sender waits for a picture.
    bool SenderWaiting() const;

    // Figures of the pictures, for measurements.
    struct PictureCounts {
        std::uint32_t grabbed = 0;       // pictures grabbed during calls
        std::uint32_t pulsesLost = 0;    // of those, the ones the sender was too busy for
        std::uint32_t encoded = 0;       // pictures encoded and sent
        std::uint32_t shown = 0;         // received pictures copied into the partner view
        std::uint32_t skipped = 0;       // pictures the rate control did not send
        std::uint32_t keyAfterLoss = 0;  // key frames forced after a picture was not queued
    };
    PictureCounts Counts() const;
    // The rate control's last target (bits per second) and round trip (ms); kNoRate: none.
    std::uint32_t TargetBits() const { return targetBits_.load(); }
    std::uint32_t RoundTripMs() const { return roundTripMs_.load(); }
    // The codec hosts, for tests that look at what was sent and received.
    const codec::VideoEncoder& Encoder() const { return *encoder_; }
    const codec::VideoDecoder& Decoder() const { return *decoder_; }

  private:
    void StartCaptureTimer(int periodMs) override;
    void StopCaptureTimer() override;
    void EnableVideoSettings(bool enabled) override;
    void CameraChanged() override;

    void SenderLoop(int width, int height, std::uint32_t perSecond);
    struct CameraOffFrame {
        std::vector<std::uint8_t> bytes;  // the coded key frame
        std::vector<std::uint8_t> shown;  // what the partner's decoder makes of it
    };
    void SendCameraOff(CameraOffFrame& off, int width, int height);
    void ApplyPendingSettings();
    // Whether the picture of this wake goes out, with the quality set for it.
    bool ChooseQuality();
    void OnMediaParameters(std::span<const std::uint8_t> payload);
    void OnVideoFrame(std::span<const std::uint8_t> payload);
    void OnAudioBlock(std::span<const std::uint8_t> payload);

    Settings& settings_;
    IMediaNet& net_;
    IMessageBoxes& boxes_;
    IMediaWindow& window_;
    IPartnerView& partner_;
    IMediaProbe* probe_;
    std::function<std::uint32_t()> clock_;
    std::unique_ptr<audio::SoundLayer> ownSound_;
    audio::SoundLayer& sound_;
    CameraHost& cameraHost_;
    QTimer grabTimer_;

    CaptureDevice camera_;
    // Kept out of this header: the codec's headers must come before Qt's keywords.
    std::unique_ptr<codec::EncoderParameters> encoderParameters_;
    std::unique_ptr<codec::VideoEncoder> encoder_;
    std::unique_ptr<codec::VideoDecoder> decoder_;
    audio::AudioRecorder recorder_;
    audio::AudioPlayer player_;
    audio::EchoCanceller canceller_;
    // Tells the user of the call's sound troubles, each kind once a call.
    std::function<void(const QString&)> soundNotice_;
    bool soundLostTold_ = false;
    bool fallBackTold_ = false;
    void TellSoundLost();
    void TellFallBack();
    bool inCall_ = false;
    bool recordingActive_ = false;
    bool playbackActive_ = false;

    // The sender thread runs while joinable; the wake event belongs to the call.
    std::unique_ptr<WakeEvent> wake_;
    std::thread sender_;
    // The rate control of this call's pictures (sender thread), whether it runs, the
    // user's quality as its bound, and what it reports to the statistics.
    RateControl rate_;
    bool adaptive_ = false;
    std::atomic<std::int32_t> userQuality_{0};
    std::int32_t codedQuality_ = -1;  // what the encoder codes at now (sender thread)
    std::atomic<std::uint32_t> targetBits_{CallStatistics::kNoRate};
    std::atomic<std::uint32_t> roundTripMs_{CallStatistics::kNoRate};
    // Bytes of sound handed to the connection since the media started.
    std::atomic<std::uint64_t> soundBytes_{0};
    std::atomic<std::uint32_t> skipped_{0}, keyAfterLoss_{0};
    // Settings waiting for the sender to take them before its next picture; -1: none.
    std::atomic<bool> muted_{false};
    std::atomic<bool> cameraOff_{false};
    std::atomic<std::int32_t> pendingQuality_{-1};
    std::atomic<std::int32_t> pendingComplexity_{-1};

    std::int32_t partnerWidth_ = 640, partnerHeight_ = 480;
    std::uint16_t partnerBitsPerPixel_ = 24;
    CallStatistics stats_;

    std::uint32_t grabbed_ = 0, pulsesLost_ = 0, shown_ = 0;
    std::atomic<std::uint32_t> encoded_{0};
};

}  // namespace vorma
