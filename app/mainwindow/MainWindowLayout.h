// Geometry of the main window for a picture scale and camera size, and the places of its
// buttons in both modes.
#pragma once

#include <QRect>
#include <QSize>
#include <array>
#include <cstdint>

#include "app/mainwindow/ButtonTable.h"

namespace vorma {

struct MainWindowGeometry {
    std::uint32_t pictureWidth = 0;
    std::uint32_t pictureHeight = 0;
    int width = 0;       // W: picture width + 40
    int baseHeight = 0;  // H: picture height + 87, the height in simple mode

    static MainWindowGeometry For(std::uint32_t scale, std::uint32_t videoWidth,
                                  std::uint32_t videoHeight);

    // The advanced mode adds its 24-pixel strip below the base height.
    int Height(bool advanced) const { return advanced ? baseHeight + 24 : baseHeight; }
    QSize Size(bool advanced) const { return QSize(width, Height(advanced)); }
    // Below 280 pixels the bottom strip uses its short left end and moves its two buttons.
    bool Narrow() const { return width < 280; }
    // (20, 25) to (picture width + 20, picture height + 25).
    QRect PictureRect() const;
};

// A button's rectangle for a window of W x H (H the base height) in the narrow layout or not.
QRect MainButtonRect(MainButton button, int W, int H, bool narrow);

// All rectangles, indexed by MainButton.
std::array<QRect, kMainButtonCount> MainButtonLayout(int W, int H, bool narrow);

// The order in which the buttons are moved: from the top row downwards while the window
// grows, from the bottom strip upwards while it shrinks, so that a moved button never lands
// on one that has not moved yet.
std::array<MainButton, kMainButtonCount> MainButtonMoveOrder(bool growing);

}  // namespace vorma
