/*
 * Turns a scale and a camera size into the window's measures and places the buttons from them.
 * MainWindowGeometry::For comes first; its width and base height are the W and H that the button
 * functions take. Nothing here keeps state, so equal input gives equal places.
 */
#include "app/mainwindow/MainWindowLayout.h"

#include <algorithm>

namespace vorma {

MainWindowGeometry MainWindowGeometry::For(std::uint32_t scale, std::uint32_t videoWidth,
                                           std::uint32_t videoHeight) {
    MainWindowGeometry g;
    // Multiplying first keeps the precision, and the division then cuts off the fraction: 33% of
    // 640 is 21120 / 100 = 211, which gives a width of 251 and so the narrow layout. The product
    // has to fit into 32 bits.
    g.pictureWidth = scale * videoWidth / 100;
    g.pictureHeight = scale * videoHeight / 100;
    g.width = static_cast<int>(g.pictureWidth) + 40;
    g.baseHeight = static_cast<int>(g.pictureHeight) + 87;
    return g;
}

QRect MainWindowGeometry::PictureRect() const {
    return QRect(20, 25, static_cast<int>(pictureWidth), static_cast<int>(pictureHeight));
}

// Buttons on the left have a fixed x, those on the right follow W. Below the title row y counts
// from H, so the lower rows keep their distance from the bottom edge.
QRect MainButtonRect(MainButton button, int W, int H, bool narrow) {
    const QSize size = MainButtonSpec(button).size;
    switch (button) {
        case MainButton::Minimize:
            return QRect(QPoint(W - 40, 0), size);
        case MainButton::Close:
            return QRect(QPoint(W - 19, 0), size);
        case MainButton::Power:
            return QRect(QPoint(W - 52, H - 50), size);
        case MainButton::SizeUp:
            return QRect(QPoint(12, H - 51), size);
        case MainButton::SizeDown:
            return QRect(QPoint(48, H - 51), size);
        case MainButton::Connect:
            return QRect(QPoint(12, H - 25), size);
        case MainButton::Options:
            return QRect(QPoint(48, H - 25), size);
        case MainButton::About:
            return QRect(QPoint(88, H - 25), size);
        case MainButton::Statistics:
            return QRect(QPoint(W - 88, H - 25), size);
        case MainButton::ExStyle:
            return QRect(QPoint(W - 52, H - 25), size);
        case MainButton::Settings:
            // Five pixels below the base height is inside the advanced strip. In simple mode the
            // window ends at H, so this button and the next lie outside it.
            return QRect(QPoint(narrow ? 56 : 86, H + 5), size);
        case MainButton::Compression:
            return QRect(QPoint(narrow ? 140 : 170, H + 5), size);
    }
    return {};
}

std::array<QRect, kMainButtonCount> MainButtonLayout(int W, int H, bool narrow) {
    std::array<QRect, kMainButtonCount> rects;
    for (const ButtonSpec& def : MainButtons())
        rects[static_cast<std::size_t>(def.id)] = MainButtonRect(def.id, W, H, narrow);
    return rects;
}

std::array<MainButton, kMainButtonCount> MainButtonMoveOrder(bool growing) {
    // Differs from the enum's order: ExStyle comes after Statistics, next to which it sits in the
    // bottom row.
    std::array<MainButton, kMainButtonCount> order = {
        MainButton::Minimize,   MainButton::Close,   MainButton::Power,    MainButton::SizeUp,
        MainButton::SizeDown,   MainButton::Connect, MainButton::Options,  MainButton::About,
        MainButton::Statistics, MainButton::ExStyle, MainButton::Settings, MainButton::Compression,
    };
    if (!growing) std::reverse(order.begin(), order.end());
    return order;
}

}  // namespace vorma
