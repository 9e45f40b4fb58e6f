// A test phone whose media run by themselves: its own media flow with the built-in "Test
// Pattern" camera and a fake sound layer that a timer drives like a sound card (one block
// recorded and one played every 40 ms), so that calls carry real video and real compressed
// sound for as long as they last (unlike MediaRig.h, which feeds sound by hand and keeps
// every picture). Also the encoded frames a scripted peer sends.
#pragma once

// clang-format off
// The codec's headers come before Qt's keywords.
#include "codec/VideoEncoder.h"
// clang-format on

#include <QTimer>
#include <cstdint>
#include <string>
#include <vector>

#include "app/media/MediaFlow.h"
#include "tests/app/PhoneRig.h"
#include "tests/audio/AudioTestSignals.h"
#include "tests/audio/FakeSoundLayer.h"
#include "video/SystemCaptureKit.h"
#include "video/TestPatternSource.h"

namespace vorma::test {

struct MediaOptions {
    std::uint32_t width = 640;
    std::uint32_t height = 480;
    std::uint32_t picturesPerSecond = 20;
    bool video = true;
    bool sound = true;
    std::uint32_t quality = 50;
    std::uint32_t encoder = Settings::kCompatibleEncoderChoice;
    // False: the sound devices through Qt Multimedia (needs a sound server).
    bool fakeSound = true;
    // The desktop's own ring, incoming call dialog, tray icon, notifications and timers,
    // not fakes.
    bool realDesktop = false;
    // False: every picture is coded at `quality` and waits for room in the connection.
    bool adaptiveRate = true;
};

class LivePhone {
  public:
    // With `identity`, the phone speaks TLS; with a `cameraDirectory`, the cameras found
    // there instead of the test pattern.
    explicit LivePhone(const std::string& name, MediaOptions o = {},
                       std::shared_ptr<const PhoneIdentity> identity = nullptr,
                       const std::string& cameraDirectory = {})
        : phone_(name, false, [this, o, identity, cameraDirectory](Settings& s, PhoneParts& parts) {
              parts.identity = identity;
              s.SendVideo = o.video ? 1 : 0;
              s.SendAudio = o.sound ? 1 : 0;
              s.VideoTestSource = cameraDirectory.empty() ? 1 : 0;
              s.VideoDriver = 0;
              s.SelfVideoWidth = o.width;
              s.SelfVideoHeight = o.height;
              s.CaptureRate = o.picturesPerSecond;
              s.QualityCoding = o.quality;
              s.EncoderChoice = o.encoder;
              s.AdaptiveRate = o.adaptiveRate ? 1 : 0;
              parts.media = nullptr;
              if (o.fakeSound) parts.mediaDevices.sound = &sound_;
              if (o.realDesktop) {
                  parts.ring = nullptr;
                  parts.incoming = nullptr;
                  parts.tray = nullptr;
                  parts.timers = nullptr;
                  parts.notifications = nullptr;
              }
              // The real layer records what the input gives, silence included.
              if (!o.fakeSound) s.AudioNoiseReduction = 0;
              // No camera of this machine: the test pattern is device 0.
              parts.mediaDevices.captureKit = [dir = cameraDirectory] {
                  return dir.empty() ? CreateSystemCaptureKit(true, "/nonexistent-vorma-devices")
                                     : CreateSystemCaptureKit(false, dir);
              };
          }) {
        QObject::connect(&soundClock_, &QTimer::timeout, [this] { SoundTick(); });
        soundClock_.start(40);
    }

    TestPhone& T() { return phone_; }
    Phone& P() { return *phone_.phone; }
    MediaFlow& M() { return *phone_.phone->Media(); }
    audio::testing::FakeSoundLayer& Sound() { return sound_; }
    // Blocks the fake output has played so far, over all calls.
    std::size_t PlayedBlocks() const { return played_; }

  private:
    void SoundTick() {
        if (audio::testing::FakeSoundInput* in = sound_.input(); in && in->started()) {
            in->Record(audio::testing::Tone(440, 80, sample_));
            sample_ += audio::kPcmBlockBytes;
            in->DeliverNotices();
        }
        if (audio::testing::FakeSoundOutput* out = sound_.output()) {
            played_ += out->Play(1);
            out->DeliverNotices();
        }
    }

    // Declared first: the phone's media use the layer until the phone is gone.
    audio::testing::FakeSoundLayer sound_;
    TestPhone phone_;
    QTimer soundClock_;
    std::size_t sample_ = 0;
    std::size_t played_ = 0;
};

// `count` compressed frames of the moving test pattern at width x height, the first a key
// frame, as a peer's encoder would send them.
inline std::vector<std::vector<std::uint8_t>> EncodedFrames(int width, int height, int count) {
    codec::VideoEncoder encoder;
    encoder.Start(codec::EncoderParameters{width, height, 1, 50, 1, 50, 50});
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(encoder.FrameBufferBytes()));
    std::vector<std::uint8_t> topDown(static_cast<std::size_t>(width) * height * 3);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 6);
    std::vector<std::vector<std::uint8_t>> frames;
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    for (int n = 0; n < count; ++n) {
        RenderTestPattern(static_cast<std::uint32_t>(n), width, height, topDown.data());
        // Frame buffers hold the bottom line first.
        for (int y = 0; y < height; ++y)
            std::copy_n(topDown.data() + (height - 1 - y) * row, row, picture.data() + y * row);
        encoder.SetInput(picture.data(), static_cast<std::int32_t>(picture.size()));
        const std::int32_t n32 = encoder.Encode(out.data(), static_cast<std::int32_t>(out.size()));
        frames.emplace_back(out.begin(), out.begin() + n32);
    }
    return frames;
}

}  // namespace vorma::test
