// The phone's persistent settings: 22 numbers named after their stored value names,
// plus the test-device switch. One instance per running phone; a default-constructed
// object holds the defaults that a missing stored value keeps.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace vorma {

// A stored text in a fixed place, so that Settings stays a plain copyable record: UTF-8,
// NUL-terminated, the rest zero.
using StoredText = std::array<char, 256>;

inline std::string TextOf(const StoredText& text) {
    return std::string(text.data(), std::find(text.begin(), text.end(), '\0'));
}
// False (and the text left empty) when value does not fit.
inline bool SetText(StoredText& text, const std::string& value) {
    text.fill('\0');
    if (value.size() >= text.size() || value.find('\0') != std::string::npos) return false;
    std::copy(value.begin(), value.end(), text.begin());
    return true;
}

struct Settings {
    std::uint32_t SelfScale = 100;
    std::uint32_t SelfVideoWidth = 640;
    std::uint32_t SelfVideoHeight = 480;
    std::uint32_t PartnerScale = 100;
    std::uint32_t SendVideo = 1;
    std::uint32_t SendAudio = 1;
    std::uint32_t AudioInputDriver = 0;
    std::uint32_t AudioOutputDriver = 0;
    std::uint32_t VideoDriver = 0;
    std::uint32_t CaptureRate = 4;
    std::uint32_t NetworkPort = 4500;
    std::uint32_t AudioNoiseReduction = 1;
    std::uint32_t AudioNoiseSensitivity = 1;
    std::uint32_t AudioDelayBlocks = 4;
    std::uint32_t CompComplexity = 50;
    std::uint32_t QualityCoding = 50;
    std::int32_t SelfViewPosX = 100;
    std::int32_t SelfViewPosY = 100;
    std::int32_t PartnerViewPosX = 400;
    std::int32_t PartnerViewPosY = 100;
    std::int32_t StatisticsViewPosX = 100;
    std::int32_t StatisticsViewPosY = 10;

    // Not one of the 22: adds the built-in "Test Pattern" camera to the device list.
    std::uint32_t VideoTestSource = 0;
    // Seconds a placed call rings unanswered before it ends as "No response"; 0: for ever.
    std::uint32_t RingTimeout = 60;
    // Not one of the 22 either: who may ring (0 everyone, 1 only identities that the
    // address book knows) and whether calls may go without encryption (0 no, 1 yes).
    std::uint32_t OnlyKnownCallers = 0;
    std::uint32_t PlainCallsAllowed = 1;
    // Not one of the 22: which encoder codes the own picture, kCompatibleEncoderChoice or
    // kEfficientEncoderChoice (the "Compression" dialog). Both write the same format.
    std::uint32_t EncoderChoice = 0;
    static constexpr std::uint32_t kCompatibleEncoderChoice = 0;
    static constexpr std::uint32_t kEfficientEncoderChoice = 1;
    // Not one of the 22: asks the home router to forward "NetworkPort" (UPnP IGD or
    // NAT-PMP); off until the user switches it on in "Options".
    std::uint32_t AutoPortMapping = 0;
    // Not one of the 22 either: echo cancellation, noise suppression and gain control on
    // the sent sound; dropping silence from a queue that grew beyond the delay.
    std::uint32_t EchoCancellation = 1;
    std::uint32_t KeepDelayShort = 0;
    // The chosen sound devices by the sound server's stable names (empty: the choice of
    // "AudioInputDriver" / "AudioOutputDriver" holds).
    StoredText AudioInputDevice{};
    StoredText AudioOutputDevice{};
    // Not one of the 22: the camera's stable name (bus position or name) beside its
    // index "VideoDriver", so that it is found again when the device list changed.
    std::string VideoDriverName;
    // Not one of the 22 either: 1 lets the video sender follow what the link carries (the
    // coding quality is then the upper bound), 0 codes every picture at the coding quality.
    std::uint32_t AdaptiveRate = 1;

    bool operator==(const Settings&) const = default;
};

}  // namespace vorma
