// The phone's frameless main window: painted from the skin with the own picture, carries
// the twelve skin buttons, can be dragged by any point, and forwards its commands to the
// phone.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/call/CallPorts.h"
#include "app/mainwindow/ButtonTable.h"
#include "app/mainwindow/MainWindowLayout.h"
#include "app/settings/Settings.h"

class QPainter;

namespace vorma {

class MainWindowButtons;
class MainWindowPainter;
class MainWindowSizing;
class StatusTray;

class MainWindow : public QWidget, public ICallView {
    Q_OBJECT

  public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Sets the window to the size the settings and the mode ask for and lays out the
    // buttons for it.
    void ApplySize(const Settings& settings, bool advanced);
    const MainWindowGeometry& Geometry() const { return geometry_; }
    QSize PictureSize() const;
    bool AdvancedMode() const { return advanced_; }

    // The buttons follow the size rules and the mode.
    void ApplySizing(const MainWindowSizing& sizing);
    // The "Open Video Settings" button: enabled only while the camera runs.
    void SetVideoSettingsEnabled(bool enabled);
    // The statistics button's face: "Close Statistics" while the view is open.
    void SetStatisticsOpen(bool open);
    MainWindowButtons& Buttons() const { return *buttons_; }
    const MainWindowPainter& Painter() const { return *painter_; }

    // Adjusts the proposed rectangle while the user drags the window (window snapping).
    using MoveAdjuster = std::function<QRect(const QRect& proposed)>;
    void SetMoveAdjuster(MoveAdjuster adjuster) { adjuster_ = std::move(adjuster); }

    // The status text that the painting shows; null shows none.
    void SetStatusSource(const StatusTray* status) { status_ = status; }
    // Repaints the band at the bottom of the picture that carries the status text.
    void InvalidateStatusBand();
    QRect StatusBandRect() const;

    // Draws the own picture into the window (the media's painting) while the camera
    // runs; without a camera the window shows the placeholder.
    using PicturePainter = std::function<void(QPainter& painter)>;
    void SetPicturePainter(PicturePainter painter) { picturePainter_ = std::move(painter); }
    void SetCameraActiveSource(std::function<bool()> cameraActive) {
        cameraActive_ = std::move(cameraActive);
    }
    // Whether the camera was lost while it ran: the own view and the status line say so.
    void SetCameraLostSource(std::function<bool()> cameraLost) {
        cameraLost_ = std::move(cameraLost);
    }
    // The camera started, stopped or was lost: the picture and the status band repaint.
    void CameraChanged();
    // Repaints the own picture without erasing, leaving out the status band while a
    // status text is shown.
    Q_INVOKABLE void InvalidateSelfPicture();
    QRect SelfPictureUpdateRect() const;

    // Buttons issue their command here.
    void Command(int id) { emit commandIssued(id); }

    // The call controls' state, for drawing the buttons.
    ConnectMode ConnectButtonMode() const { return connectMode_; }
    bool ConnectButtonEnabled() const { return connectEnabled_; }
    bool OptionsButtonEnabled() const { return optionsEnabled_; }

    void SetConnectMode(ConnectMode mode) override;
    void ShowDialBlink(bool stopFace) override;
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
    // A double-click on the window outside its buttons.
    void doubleClicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    bool CameraActive() const { return cameraActive_ && cameraActive_(); }
    bool CameraLost() const { return cameraLost_ && cameraLost_(); }
    bool StatusShown() const;

    std::unique_ptr<MainWindowPainter> painter_;
    MainWindowButtons* buttons_ = nullptr;
    MoveAdjuster adjuster_;
    PicturePainter picturePainter_;
    std::function<bool()> cameraActive_;
    std::function<bool()> cameraLost_;
    const StatusTray* status_ = nullptr;
    std::uint32_t scale_ = 100, videoWidth_ = 640, videoHeight_ = 480;
    MainWindowGeometry geometry_ = MainWindowGeometry::For(100, 640, 480);
    bool advanced_ = false;
    bool active_ = true;
    bool dragging_ = false;
    QPoint dragOffset_;
    ConnectMode connectMode_ = ConnectMode::Connect;
    bool connectEnabled_ = true;
    bool optionsEnabled_ = true;
};

}  // namespace vorma
