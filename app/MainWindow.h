// The phone's frameless main window: carries the own picture and the buttons, can be
// dragged by any point, and forwards its commands to the phone.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>

#include "CallPorts.h"
#include "Settings.h"

namespace vorma {

class StatusTray;

namespace command {
inline constexpr int kMinimize = 3998;
inline constexpr int kClose = 3999;
inline constexpr int kPower = 4002;
}  // namespace command

class MainWindow : public QWidget, public ICallView {
    Q_OBJECT

  public:
    // Picture size and window size for the settings; `advanced` adds the strip.
    static QSize PictureSize(const Settings& settings);
    static QSize WindowSize(const Settings& settings, bool advanced);

    explicit MainWindow(QWidget* parent = nullptr);

    // Sets the window to the size the settings and the mode ask for.
    void ApplySize(const Settings& settings, bool advanced);
    QSize PictureSize() const { return picture_; }
    bool AdvancedMode() const { return advanced_; }
    bool IsActiveFrame() const { return active_; }

    // Adjusts the proposed rectangle while the user drags the window (window snapping).
    using MoveAdjuster = std::function<QRect(const QRect& proposed)>;
    void SetMoveAdjuster(MoveAdjuster adjuster) { adjuster_ = std::move(adjuster); }

    // The status text that the painting shows; null shows none.
    void SetStatusSource(const StatusTray* status) { status_ = status; }
    const StatusTray* StatusSource() const { return status_; }
    // Repaints the band at the bottom of the picture that carries the status text.
    void InvalidateStatusBand();
    QRect StatusBandRect() const;

    // Buttons issue their command here.
    void Command(int id) { emit commandIssued(id); }

    // The call controls' state, for drawing the buttons.
    ConnectMode ConnectButtonMode() const { return connectMode_; }
    int ConnectButtonBitmap() const { return connectBitmap_; }
    bool ConnectButtonEnabled() const { return connectEnabled_; }
    bool OptionsButtonEnabled() const { return optionsEnabled_; }

    void SetConnectMode(ConnectMode mode) override;
    void SetConnectBitmap(int bitmap) override;
    void SetConnectEnabled(bool enabled) override;
    void SetOptionsEnabled(bool enabled) override;
    void BringForward() override;

  signals:
    void commandIssued(int id);
    // The platform asked the window to close.
    void closeRequested();
    void moved(QPoint topLeft);
    // A call control changed and its button needs drawing.
    void callControlsChanged();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    MoveAdjuster adjuster_;
    const StatusTray* status_ = nullptr;
    QSize picture_;
    bool advanced_ = false;
    bool active_ = true;
    bool dragging_ = false;
    QPoint dragOffset_;
    ConnectMode connectMode_ = ConnectMode::Connect;
    int connectBitmap_ = ConnectBitmap(ConnectMode::Connect);
    bool connectEnabled_ = true;
    bool optionsEnabled_ = true;
};

}  // namespace vorma
