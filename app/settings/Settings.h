// The phone's persistent settings: 22 numbers named after their stored value names,
// plus the test-device switch. One instance per running phone; a default-constructed
// object holds the defaults that a missing stored value keeps.
#pragma once

#include <cstdint>

namespace vorma {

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
    // Not one of the 22 either: 1 lets the video sender follow what the link carries (the coding
    // quality is then the upper bound), 0 codes every picture at the coding quality.
    std::uint32_t AdaptiveRate = 1;

    bool operator==(const Settings&) const = default;
};

}  // namespace vorma
