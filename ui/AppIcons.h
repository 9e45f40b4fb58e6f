// The program's icons by their numbers (loaded with LoadSkinIcon): the window icon, the
// incoming call dialog's two blink phases and the notification-area icons for idle and
// connected.
#pragma once

#include "resources/Skin.h"

namespace vorma {

inline constexpr int kIconApp = 115;
inline constexpr int kIconRingLow = 139;
inline constexpr int kIconRingHigh = 140;
inline constexpr int kIconIdle = 145;
inline constexpr int kIconConnected = 146;

}  // namespace vorma
