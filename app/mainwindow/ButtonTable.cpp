/*
 * Holds the constant table that the main window builds its buttons from, and the lookups into it.
 * A lookup turns an enum value straight into an array index: first the button's row, then, for a
 * button with several faces, the face in that row. The order of rows and faces is therefore tied
 * to the enums in the header and to ConnectMode. Callers get references into static data, not
 * copies.
 */
#include "app/mainwindow/ButtonTable.h"

namespace vorma {

namespace {

constexpr QSize kCaption(19, 18);
constexpr QSize kTall(36, 23);
constexpr QSize kLow(36, 13);
constexpr QSize kWide(36, 16);
constexpr QSize kMini(10, 10);

// Fills the places behind a button's last face. Its tooltip is null, so code that walks the faces
// has to stop at faceCount.
constexpr ButtonFace kNone{0, 0, nullptr};

// The rows have to stay in the order of MainButton, because MainButtonSpec indexes by the enum
// value: Connect is 6 and must be the seventh row.
const std::array<ButtonSpec, kMainButtonCount> kButtons = {{
    {MainButton::Minimize,
     "minimize",
     kCaption,
     {{{command::Minimize, 143, "Minimize"}, kNone, kNone}},
     1},
    {MainButton::Close, "close", kCaption, {{{command::Close, 144, "Close"}, kNone, kNone}}, 1},
    {MainButton::Power,
     "power",
     kTall,
     {{{command::Power, 109, "Power Off (exit)"}, kNone, kNone}},
     1},
    {MainButton::SizeUp,
     "sizeup",
     kLow,
     {{{command::SizeUp, 110, "Increase Screen Size"}, kNone, kNone}},
     1},
    {MainButton::SizeDown,
     "sizedown",
     kLow,
     {{{command::SizeDown, 114, "Decrease Screen Size"}, kNone, kNone}},
     1},
    {MainButton::ExStyle,
     "exstyle",
     kWide,
     {{{command::AdvancedMode, 118, "Switch To Advanced Mode"},
       {command::SimpleMode, 130, "Switch To Simple Mode"},
       kNone}},
     2},
    {MainButton::Connect,
     "connect",
     kWide,
     {{{command::Connect, 120, "Connect To"},
       {command::StopConnection, 599, "Stop Connection"},
       {command::Disconnect, 999, "Disconnect From"}}},
     3},
    {MainButton::Options,
     "options",
     kWide,
     {{{command::Options, 121, "Open Preferences"}, kNone, kNone}},
     1},
    {MainButton::Statistics,
     "statistics",
     kWide,
     {{{command::OpenStatistics, 123, "Open Statistics"},
       {command::CloseStatistics, 125, "Close Statistics"},
       kNone}},
     2},
    {MainButton::About,
     "about",
     kWide,
     {{{command::About, 590, "About Video Phone"}, kNone, kNone}},
     1},
    {MainButton::Settings,
     "settings",
     kMini,
     {{{command::VideoSettings, 400, "Open Video Settings"}, kNone, kNone}},
     1},
    {MainButton::Compression,
     "compression",
     kMini,
     {{{command::Compression, 400, "Open Compression Options"}, kNone, kNone}},
     1},
}};

}  // namespace

const std::array<ButtonSpec, kMainButtonCount>& MainButtons() {
    return kButtons;
}

const ButtonSpec& MainButtonSpec(MainButton id) {
    return kButtons[static_cast<std::size_t>(id)];
}

// The face is named after the current mode, while its command leads to the other one: Simple gives
// face 0, whose command is AdvancedMode.
const ButtonFace& ExStyleButtonFace(ExStyleFace face) {
    return MainButtonSpec(MainButton::ExStyle).faces[static_cast<std::size_t>(face)];
}

// The mode's numeric value picks the face, so 0, 1 and 2 have to mean connect, stop and
// disconnect; value 1 gives command 4008 and bitmap 599.
const ButtonFace& ConnectButtonFace(ConnectMode mode) {
    return MainButtonSpec(MainButton::Connect).faces[static_cast<std::size_t>(mode)];
}

int ConnectBitmap(ConnectMode mode) {
    return ConnectButtonFace(mode).bitmap;
}

const ButtonFace& StatisticsButtonFace(StatisticsFace face) {
    return MainButtonSpec(MainButton::Statistics).faces[static_cast<std::size_t>(face)];
}

}  // namespace vorma
