// Keeps the phone's settings in a per-user INI file: one integer per value name, read at
// start and written at exit. Also the rules that keep stored values from crashing the phone.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "app/settings/Settings.h"

namespace vorma {

// Calls `visit(name, field)` for every stored value, in the order in which the store
// reads and writes them. `S` is Settings or const Settings.
template <typename S, typename Visit>
void ForEachStoredSetting(S& s, Visit&& visit) {
    visit("SelfScale", s.SelfScale);
    visit("SelfVideoWidth", s.SelfVideoWidth);
    visit("SelfVideoHeight", s.SelfVideoHeight);
    visit("PartnerScale", s.PartnerScale);
    visit("SendVideo", s.SendVideo);
    visit("SendAudio", s.SendAudio);
    visit("AudioInputDriver", s.AudioInputDriver);
    visit("AudioOutputDriver", s.AudioOutputDriver);
    visit("VideoDriver", s.VideoDriver);
    visit("CaptureRate", s.CaptureRate);
    visit("NetworkPort", s.NetworkPort);
    visit("AudioNoiseReduction", s.AudioNoiseReduction);
    visit("AudioNoiseSensitivity", s.AudioNoiseSensitivity);
    visit("AudioDelayBlocks", s.AudioDelayBlocks);
    visit("CompComplexity", s.CompComplexity);
    visit("QualityCoding", s.QualityCoding);
    visit("SelfViewPosX", s.SelfViewPosX);
    visit("SelfViewPosY", s.SelfViewPosY);
    visit("PartnerViewPosX", s.PartnerViewPosX);
    visit("PartnerViewPosY", s.PartnerViewPosY);
    visit("StatisticsViewPosX", s.StatisticsViewPosX);
    visit("StatisticsViewPosY", s.StatisticsViewPosY);
    visit("VideoTestSource", s.VideoTestSource);
    visit("RingTimeout", s.RingTimeout);
    visit("OnlyKnownCallers", s.OnlyKnownCallers);
    visit("PlainCallsAllowed", s.PlainCallsAllowed);
    visit("EncoderChoice", s.EncoderChoice);
    visit("AutoPortMapping", s.AutoPortMapping);
    visit("EchoCancellation", s.EchoCancellation);
    visit("KeepDelayShort", s.KeepDelayShort);
    visit("AdaptiveRate", s.AdaptiveRate);
}

// The same for the stored texts.
template <typename S, typename Visit>
void ForEachStoredText(S& s, Visit&& visit) {
    visit("AudioInputDevice", s.AudioInputDevice);
    visit("AudioOutputDevice", s.AudioOutputDevice);
}

// Windows are never made wider or taller than this many pixels by a stored scale.
inline constexpr std::uint32_t kMaxWindowExtent = 16384;

// The scale to draw the own picture of width x height with: `scale`, or 100 when it is 0
// or would make the main window (picture + 40 wide, picture + 87 + 24 high in advanced
// mode) exceed kMaxWindowExtent.
std::uint32_t UsableSelfScale(std::uint32_t scale, std::uint32_t width, std::uint32_t height);

// The same for the partner view (picture + 40 wide, picture + 57 high).
std::uint32_t UsablePartnerScale(std::uint32_t scale, std::uint32_t width, std::uint32_t height);

// Brings the values that would crash or freeze the phone into range: "CaptureRate" 0
// acts as 1 and above 20 as 20, a "NetworkPort" outside 1..65535 as 4500, a "SelfScale"
// that is unusable for the requested camera size and a "PartnerScale" of 0 as 100, and a
// requested camera size whose main window would exceed kMaxWindowExtent even at 100 % as
// 640 x 480, a window place beyond 2^30 either way as 2^30, and an "EncoderChoice" other
// than the two encoders as the compatible one.
// Every other value is used as stored.
void BringIntoRange(Settings& settings);

// A settings file is a few hundred bytes; a larger one than this is refused.
inline constexpr std::size_t kMaxSettingsFileSize = 1024 * 1024;

class SettingsStore {
  public:
    // The per-user file of organisation "Vorma Media", application "VormaPhone"
    // (~/.config/Vorma Media/VormaPhone.conf, or under $XDG_CONFIG_HOME).
    SettingsStore();
    // A store in the given INI file.
    explicit SettingsStore(QString filePath);

    static QString DefaultFilePath();
    const QString& filePath() const { return filePath_; }

    struct LoadResult {
        enum class Status { Loaded, Missing, TooLarge, Unreadable };
        Status status;
        int error;  // errno for Unreadable, EFBIG for TooLarge
    };
    // Reads every value into `settings`; a value that is missing or not a 32-bit integer
    // keeps what `settings` holds. Values are then brought into range (BringIntoRange).
    // A file above kMaxSettingsFileSize is not read at all (TooLarge): nothing of it is
    // used, and it must not be saved over, as it was never read.
    LoadResult Load(Settings& settings) const;

    // Writes every value into the file, keeping its other lines, and replaces it whole
    // and atomically (through a link, if it is one). Returns 0 or the system's error.
    int Save(const Settings& settings) const;

  private:
    std::filesystem::path Path() const;

    QString filePath_;
};

}  // namespace vorma
