// Paints the main window from its skin: frame, title, scale label, advanced strip, the own
// picture (or the placeholder without a camera) and the status band.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>

#include "app/mainwindow/MainWindowLayout.h"

class QPainter;

namespace vorma {

// What the own view and the status line show while the camera is lost.
inline constexpr const char* kCameraLostText = "Camera lost";

// The main window's skin bitmaps, loaded once when the window is created.
struct MainWindowSkin {
    QPixmap topLeft, topRight, bottomLeft, bottomRight;     // 101, 102, 107, 108
    QPixmap top, bottom, left, right;                       // 103, 106, 104, 105
    QPixmap titleActive, titleInactive;                     // 117, 701
    QPixmap strip, stripLeftNarrow, stripLeft, stripRight;  // 300, 122, 301, 302
    QPixmap placeholder;                                    // 147

    // Loads the bitmaps from the compiled-in skin for a screen of `devicePixelRatio`
    // (0: the application's).
    static MainWindowSkin Load(qreal devicePixelRatio = 0);
};

// Everything of the phone's state that the painting shows.
struct MainWindowPaintState {
    std::uint32_t scale = 100;  // SelfScale
    std::uint32_t videoWidth = 640;
    std::uint32_t videoHeight = 480;
    bool advanced = false;
    bool active = true;  // the window is the active one
    bool cameraActive = false;
    bool statusShown = false;
    bool cameraLost = false;  // the placeholder says that the camera went away
    QString statusText;
    // The area to be repainted; empty for all of it.
    QRect dirty;
};

// Draws the own picture, stretched by `scale` percent, with its top-left corner at (20, 25).
// The main window hands in the drawing of the reconstruction or the capture buffer.
using PictureDrawer = std::function<void(QPainter& painter, std::uint32_t scale)>;

class MainWindowPainter {
  public:
    static inline const QColor kPictureColour{49, 156, 255};
    static inline const QColor kScaleLabelColour{235, 231, 254};
    static inline const QColor kStatusShadowColour{64, 64, 64};

    // `fixedFont` draws the scale label, `textFont` (the window's font) the status text.
    MainWindowPainter(MainWindowSkin skin, QFont fixedFont, QFont textFont);

    // Paints the whole window; `drawPicture` is called only while the camera is active.
    void Paint(QPainter& painter, const MainWindowPaintState& state,
               const PictureDrawer& drawPicture) const;

    // Height of a line of the status text.
    int TextHeight() const;

    // The area repainted when the window becomes active or inactive.
    static QRect TitleRect() { return QRect(10, 5, 112, 12); }
    // The area repainted when the status text changes: the band and the text.
    QRect StatusBandRect(const MainWindowGeometry& g) const;
    // The area repainted after a new own picture: the picture, without the status band while
    // a status text is shown.
    QRect PictureUpdateRect(const MainWindowGeometry& g, bool statusShown) const;
    // Where the scale label's text starts.
    static QPoint ScaleLabelPos(const MainWindowGeometry& g) {
        return QPoint(92, g.baseHeight - 51);
    }

    const MainWindowSkin& Skin() const { return skin_; }

  private:
    void PaintFrame(QPainter& p, const MainWindowGeometry& g) const;
    void PaintStrip(QPainter& p, const MainWindowGeometry& g) const;
    void PaintPicture(QPainter& p, const MainWindowGeometry& g, const MainWindowPaintState& state,
                      const PictureDrawer& drawPicture) const;
    void PaintStatus(QPainter& p, const MainWindowGeometry& g,
                     const MainWindowPaintState& state) const;

    MainWindowSkin skin_;
    QFont fixedFont_;
    QFont textFont_;
    // Asked for on every own picture while a status is shown; the fonts never change.
    int textHeight_;
    int fixedHeight_;
};

}  // namespace vorma
