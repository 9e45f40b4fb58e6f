// A media flow on fakes for tests: a hand-fed capture kit, a hand-driven sound layer, a
// send path that records what it is given, a set clock, and the real codec.
#pragma once

#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/PartnerWindow.h"
#include "app/SelfPicture.h"
#include "app/media/MediaFlow.h"
#include "tests/app/CallFakes.h"
#include "tests/app/PhoneRig.h"
#include "tests/audio/FakeSoundLayer.h"
#include "tests/video/FakeCaptureKit.h"
#include "ui/WindowLayout.h"
#include "video/SystemCaptureKit.h"

namespace vorma::test {

// A deterministic picture of w x h, different for every n.
inline std::vector<std::uint8_t> TestPicture(int n, int w, int h) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = &p[(static_cast<std::size_t>(y) * w + x) * 3];
            px[0] = static_cast<std::uint8_t>(x * 2 + n * 7);
            px[1] = static_cast<std::uint8_t>(y * 3 + n * 5);
            px[2] = static_cast<std::uint8_t>(((x / 16 + y / 16 + n) % 2) * 200);
        }
    return p;
}

struct RecordingMediaNet : IMediaNet {
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> videoFrames;
    std::vector<std::vector<std::uint8_t>> audioBlocks;
    TrafficCounters counters;
    // What ReportLink gives; none: a connection that reports nothing.
    std::optional<LinkReport> link;
    // The connection refuses the next pictures (as a closing one does).
    bool refuseVideo = false;

    bool SendVideoFrame(const std::uint8_t* data, std::size_t length) override {
        std::lock_guard lock(mutex);
        if (refuseVideo) return false;
        videoFrames.emplace_back(data, data + length);
        counters.framesSent += 1;
        return true;
    }
    bool SendAudioBlock(const std::uint8_t* data, std::size_t length) override {
        std::lock_guard lock(mutex);
        audioBlocks.emplace_back(data, data + length);
        return true;
    }
    TrafficCounters& Counters() override { return counters; }
    std::optional<LinkReport> ReportLink() override {
        std::lock_guard lock(mutex);
        return link;
    }
    void SetLink(std::optional<LinkReport> report, bool refuse = false) {
        std::lock_guard lock(mutex);
        link = report;
        refuseVideo = refuse;
    }
    std::size_t VideoCount() {
        std::lock_guard lock(mutex);
        return videoFrames.size();
    }
};

struct FakeMediaWindow : IMediaWindow {
    QWidget owner;
    int invalidated = 0;
    std::atomic<int> invalidatedSoon{0};
    int statisticsChanged = 0;
    void InvalidateSelfPicture() override { ++invalidated; }
    void InvalidateSelfPictureSoon() override { invalidatedSoon += 1; }
    void StatisticsChanged() override { ++statisticsChanged; }
    void CameraChanged() override { ++cameraChanges; }
    int cameraChanges = 0;
};

struct FakeCameraHost : CameraHost {
    int period = 0;
    void StartCaptureTimer(int periodMs) override { period = periodMs; }
    void StopCaptureTimer() override { period = 0; }
    void EnableVideoSettings(bool) override {}
    void CameraChanged() override { ++cameraChanges; }
    int cameraChanges = 0;
};

// Keeps every reconstruction the sender produced; can hold the sender inside a picture.
struct RecordingProbe : IMediaProbe {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::vector<std::uint8_t>> sent;
    std::vector<std::vector<std::uint8_t>> shown;
    bool hold = false;
    bool inside = false;

    void OnFrameSent(std::uint32_t, std::span<const std::uint8_t> reconstruction) override {
        std::unique_lock lock(mutex);
        sent.emplace_back(reconstruction.begin(), reconstruction.end());
        inside = true;
        cv.wait(lock, [this] { return !hold; });
        inside = false;
    }
    void OnPartnerPicture(std::span<const std::uint8_t> picture) override {
        std::lock_guard lock(mutex);
        shown.emplace_back(picture.begin(), picture.end());
    }
    void Hold(bool on) {
        std::lock_guard lock(mutex);
        hold = on;
        cv.notify_all();
    }
    bool Inside() {
        std::lock_guard lock(mutex);
        return inside;
    }
    std::size_t SentCount() {
        std::lock_guard lock(mutex);
        return sent.size();
    }
};

struct MediaRig {
    Settings settings;
    RecordingMediaNet net;
    FakeBoxes boxes;
    FakeMediaWindow window;
    WindowLayout layout;
    // The real partner view over the window, as the phone has it.
    PartnerWindow partner{&window.owner, layout, settings};
    FakeCameraHost host;
    audio::testing::FakeSoundLayer sound;
    RecordingProbe probe;
    FakeCaptureKit* kit = nullptr;
    std::uint32_t now = 100000;
    int pictures = 0;
    std::unique_ptr<MediaFlow> media;
    std::unique_ptr<SelfPicture> self;

    explicit MediaRig(bool camera = true, int width = 176, int height = 144) {
        settings.SelfVideoWidth = static_cast<std::uint32_t>(width);
        settings.SelfVideoHeight = static_cast<std::uint32_t>(height);
        MediaDevices d;
        d.captureKit = [this, camera, width, height] {
            auto k = std::make_unique<FakeCaptureKit>();
            if (camera) k->devices.push_back({"Fake Camera", width, height});
            kit = k.get();
            return k;
        };
        d.sound = &sound;
        d.clock = [this] { return now; };
        d.cameraHost = &host;
        d.probe = &probe;
        media = std::make_unique<MediaFlow>(settings, net, boxes, window, partner, std::move(d));
        self = std::make_unique<SelfPicture>(settings, *media);
        media->StartCamera();
    }
    ~MediaRig() {
        probe.Hold(false);
        self.reset();
        media.reset();
    }

    // A new picture arrives at the kit and timer 1 fires.
    void Grab() {
        kit->picture = TestPicture(++pictures, static_cast<int>(settings.SelfVideoWidth),
                                   static_cast<int>(settings.SelfVideoHeight));
        kit->frameNew = true;
        media->OnCaptureTick();
    }
    bool SenderWaits() {
        return WaitFor([this] { return media->SenderWaiting(); });
    }
    void Message(MessageType type, const std::vector<std::uint8_t>& payload) {
        media->OnMediaMessage(static_cast<std::uint8_t>(type), payload);
    }
    void Parameters(bool audio, bool video, std::int32_t w, std::int32_t h) {
        MediaParameters p{audio, video, w, h, 24};
        const auto bytes = EncodeMediaParameters(p);
        Message(MessageType::MediaParameters, {bytes.begin(), bytes.end()});
    }
};

// A real phone with its own media flow on the built-in test camera (the only camera it
// sees), the real codec and a hand-driven sound layer, capturing 20 pictures a second.
struct MediaPhone : FakeDesktop {
    audio::testing::FakeSoundLayer sound;
    RecordingProbe probe;
    std::uint16_t port = FreePort();
    std::unique_ptr<Phone> phone;

    // `watch` replaces the recording probe; `realSound` uses the machine's sound devices
    // instead of the hand-driven layer. With `identity`, the phone's calls go over TLS;
    // `adaptiveRate` false codes every picture at the coding quality.
    MediaPhone(const std::string& name, int width, int height, IMediaProbe* watch = nullptr,
               bool realSound = false, std::shared_ptr<const PhoneIdentity> identity = nullptr,
               bool adaptiveRate = true) {
        Settings s;
        s.AdaptiveRate = adaptiveRate ? 1 : 0;
        s.NetworkPort = port;
        s.SelfVideoWidth = static_cast<std::uint32_t>(width);
        s.SelfVideoHeight = static_cast<std::uint32_t>(height);
        s.CaptureRate = 20;
        s.VideoTestSource = 1;
        PhoneParts parts = DesktopParts();
        parts.net.computerName = name;
        parts.mediaDevices.captureKit = [] {
            return CreateSystemCaptureKit(true, "/nonexistent-vorma-devices");
        };
        parts.mediaDevices.sound = realSound ? nullptr : &sound;
        parts.mediaDevices.probe = watch ? watch : &probe;
        parts.identity = std::move(identity);
        phone = std::make_unique<Phone>(s, std::move(parts));
        phone->Start();
    }
    MediaFlow& Media() { return *phone->Media(); }
    Phone& P() { return *phone; }
    CallState State() { return phone->Controller().State(); }
    std::size_t Shown() {
        std::lock_guard lock(probe.mutex);
        return probe.shown.size();
    }
    // Calls `callee`, which answers; true once both are established.
    bool Establish(MediaPhone& callee, const QString& host = QStringLiteral("127.0.0.1")) {
        chooser.next = AddressChoice{QStringLiteral("partner"),
                                     QStringLiteral("%1:%2").arg(host).arg(callee.port)};
        phone->OnCommand(command::Connect);
        if (!WaitFor([&] { return callee.State() == CallState::Ringing; })) return false;
        callee.phone->Controller().OnAnswerYes();
        return WaitFor([&] {
            return State() == CallState::Established && callee.State() == CallState::Established;
        });
    }
};

}  // namespace vorma::test
