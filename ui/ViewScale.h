// The geometry that the self view and the partner view share: the picture scaled by a
// percentage, and the limits the scale buttons keep it within.
#pragma once

#include <cstdint>

namespace vorma {

inline constexpr std::uint32_t kScaleStep = 25;
inline constexpr std::uint32_t kMaxViewWidth = 640, kMaxViewHeight = 480;
inline constexpr std::uint32_t kMinViewWidth = 176, kMinViewHeight = 144;
inline constexpr int kPictureLeft = 20, kPictureTop = 25;

inline std::uint32_t ScaledLength(std::uint32_t scale, std::uint32_t length) {
    return scale * length / 100;
}

// Whether one more step up keeps the picture within 640 x 480.
inline bool CanSizeUp(std::uint32_t scale, std::uint32_t width, std::uint32_t height) {
    return ScaledLength(scale + kScaleStep, width) <= kMaxViewWidth &&
           ScaledLength(scale + kScaleStep, height) <= kMaxViewHeight;
}

// Whether one more step down keeps the picture at least 176 x 144.
inline bool CanSizeDown(std::uint32_t scale, std::uint32_t width, std::uint32_t height) {
    return scale >= kScaleStep && ScaledLength(scale - kScaleStep, width) >= kMinViewWidth &&
           ScaledLength(scale - kScaleStep, height) >= kMinViewHeight;
}

}  // namespace vorma
