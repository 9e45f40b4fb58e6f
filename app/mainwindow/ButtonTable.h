// The twelve owner-drawn buttons of the main window: window texts, command numbers, bitmaps,
// tooltips and sizes, with the alternative faces of the buttons that change their meaning.
#pragma once

#include <QSize>
#include <array>
#include <cstddef>

#include "app/call/CallPorts.h"

namespace vorma {

// In the order in which the main window creates them.
enum class MainButton {
    Minimize,
    Close,
    Power,
    SizeUp,
    SizeDown,
    ExStyle,
    Connect,
    Options,
    Statistics,
    About,
    Settings,
    Compression,
};
inline constexpr std::size_t kMainButtonCount = 12;

// Command numbers of the main window's buttons.
namespace command {
inline constexpr int Minimize = 3998;
inline constexpr int Close = 3999;
inline constexpr int Power = 4002;
inline constexpr int SizeUp = 4003;
inline constexpr int SizeDown = 4004;
inline constexpr int AdvancedMode = 4005;
inline constexpr int SimpleMode = 4006;
inline constexpr int Connect = 4007;
inline constexpr int StopConnection = 4008;
inline constexpr int Disconnect = 4009;
inline constexpr int Options = 4010;
inline constexpr int OpenStatistics = 4011;
inline constexpr int CloseStatistics = 4012;
inline constexpr int VideoSettings = 4013;
inline constexpr int Compression = 4015;
inline constexpr int About = 4016;
}  // namespace command

// What a button does and shows in one of its modes.
struct ButtonFace {
    int command;
    int bitmap;
    const char* tooltip;
};

struct ButtonSpec {
    MainButton id;
    const char* windowText;
    QSize size;
    // faces[0] is the face at creation; ExStyle, Connect and Statistics have more.
    std::array<ButtonFace, 3> faces;
    int faceCount;
};

// Face indexes of the buttons with several faces.
enum class ExStyleFace { Simple = 0, Advanced = 1 };
enum class StatisticsFace { Closed = 0, Open = 1 };

// All twelve, in creation order.
const std::array<ButtonSpec, kMainButtonCount>& MainButtons();
const ButtonSpec& MainButtonSpec(MainButton id);

const ButtonFace& ExStyleButtonFace(ExStyleFace face);
const ButtonFace& ConnectButtonFace(ConnectMode mode);
int ConnectBitmap(ConnectMode mode);
const ButtonFace& StatisticsButtonFace(StatisticsFace face);

}  // namespace vorma
