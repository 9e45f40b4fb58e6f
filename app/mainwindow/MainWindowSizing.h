// The main window's picture scale and mode: the size and mode commands, the enabled state
// of "sizeup" and "sizedown", and the window size that follows. Works on the phone's
// settings, whose SelfScale it changes.
#pragma once

#include <QSize>

#include "app/mainwindow/ButtonTable.h"
#include "app/mainwindow/MainWindowLayout.h"
#include "app/settings/Settings.h"

namespace vorma {

class MainWindowSizing {
  public:
    // Reads SelfScale, SelfVideoWidth and SelfVideoHeight and sets the initial button states.
    explicit MainWindowSizing(Settings& settings);

    // Recomputes the button states and the narrow flag from the settings, as at creation
    // (also after the camera size changed).
    void Reset();

    // The size commands: SelfScale up or down by 25. A step the button state does not allow
    // is refused and returns false; nothing changes then.
    bool SizeUp();
    bool SizeDown();

    // The mode commands; the exstyle button's face follows the mode.
    void SetAdvanced(bool advanced) { advanced_ = advanced; }
    bool Advanced() const { return advanced_; }
    const ButtonFace& ExStyleButton() const;

    bool SizeUpEnabled() const { return sizeUpEnabled_; }
    bool SizeDownEnabled() const { return sizeDownEnabled_; }
    bool Narrow() const { return narrow_; }

    MainWindowGeometry Geometry() const;
    // W x H, or W x (H + 24) in advanced mode.
    QSize WindowSize() const { return Geometry().Size(advanced_); }

  private:
    Settings& settings_;
    bool advanced_ = false;
    bool sizeUpEnabled_ = true;
    bool sizeDownEnabled_ = true;
    bool narrow_ = false;
};

}  // namespace vorma
