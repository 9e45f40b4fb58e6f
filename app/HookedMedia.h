// The media of a phone whose calls run another object's media (a test's, say): the call's
// media go to that hook; there is no camera, nothing is announced, and the statistics
// know only whether a call runs and the own picture size.
#pragma once

#include "app/media/PhoneMedia.h"
#include "app/settings/Settings.h"

namespace vorma {

class HookedMedia final : public IPhoneMedia {
  public:
    HookedMedia(IMediaHook& hook, Settings& settings)
        : hook_(hook),
          settings_(settings),
          camera_(CameraSettings{settings.VideoDriver, settings.SelfVideoWidth,
                                 settings.SelfVideoHeight, settings.CaptureRate}) {}

    void StartMedia() override {
        inCall_ = true;
        hook_.StartMedia();
    }
    void StopMedia() override {
        inCall_ = false;
        hook_.StopMedia();
    }
    void ClosePartnerView() override { hook_.ClosePartnerView(); }
    void ResetStatistics() override { hook_.ResetStatistics(); }
    void StatisticsTick() override { hook_.StatisticsTick(); }
    void OnMediaMessage(std::uint8_t type, std::span<const std::uint8_t> payload) override {
        hook_.OnMediaMessage(type, payload);
    }

    // The camera is never set up: it stays inactive.
    void StartCamera() override {}
    void StopCamera() override {}
    CaptureDevice& Camera() override { return camera_; }
    bool VideoSending() const override { return false; }

    MediaParameters OwnParameters() const override {
        MediaParameters p;
        p.sendsAudio = false;
        p.sendsVideo = false;
        p.width = static_cast<std::int32_t>(settings_.SelfVideoWidth);
        p.height = static_cast<std::int32_t>(settings_.SelfVideoHeight);
        p.bitsPerPixel = 24;
        return p;
    }
    StatisticsInputs StatisticsSource() const override {
        StatisticsInputs in;
        in.established = inCall_;
        in.selfWidth = settings_.SelfVideoWidth;
        in.selfHeight = settings_.SelfVideoHeight;
        return in;
    }

  private:
    IMediaHook& hook_;
    const Settings& settings_;
    CaptureDevice camera_;
    bool inCall_ = false;
};

}  // namespace vorma
