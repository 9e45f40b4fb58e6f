// The program's icons, drawn at run time: the window icon, the incoming call dialog's
// two blink phases and the notification-area icons for idle and connected.
#pragma once

#include <QIcon>

namespace vorma {

inline constexpr int kIconApp = 115;
inline constexpr int kIconRingLow = 139;
inline constexpr int kIconRingHigh = 140;
inline constexpr int kIconIdle = 145;
inline constexpr int kIconConnected = 146;

// One of the numbers above; an unknown number gives an empty icon.
QIcon AppIcon(int number);

}  // namespace vorma
