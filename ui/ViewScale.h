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

// The partner's picture may also grow past 640 x 480, up to this scale (the screen
// permitting).
inline constexpr std::uint32_t kMaxPartnerScale = 200;

// Whether the partner view may take one more step up: within 640 x 480, or up to
// kMaxPartnerScale while the window (the picture and `extraWidth` x `extraHeight` of
// frame) still fits into `roomWidth` x `roomHeight`.
inline bool CanPartnerSizeUp(std::uint32_t scale, std::uint32_t width, std::uint32_t height,
                             std::uint32_t extraWidth, std::uint32_t extraHeight,
                             std::uint32_t roomWidth, std::uint32_t roomHeight) {
    if (CanSizeUp(scale, width, height)) return true;
    const std::uint32_t next = scale + kScaleStep;
    return next <= kMaxPartnerScale && ScaledLength(next, width) + extraWidth <= roomWidth &&
           ScaledLength(next, height) + extraHeight <= roomHeight;
}

// Whether one more step down keeps the picture at least 176 x 144.
inline bool CanSizeDown(std::uint32_t scale, std::uint32_t width, std::uint32_t height) {
    return scale >= kScaleStep && ScaledLength(scale - kScaleStep, width) >= kMinViewWidth &&
           ScaledLength(scale - kScaleStep, height) >= kMinViewHeight;
}

}  // namespace vorma
