/*
 * Ties the window's parts together: button clicks, moves and close requests leave it as signals,
 * while the ICallView overrides set the state of the call buttons. ApplySize stores the scale,
 * camera size and mode, from which the window size, the button places and the painting follow.
 * Painting asks the installed sources for the camera and status state at that moment, so whoever
 * changes that state has to request a repaint through CameraChanged or one of the Invalidate
 * methods.
 */
#include "app/mainwindow/MainWindow.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>

#include "app/call/StatusTray.h"
#include "app/mainwindow/MainWindowButtons.h"
#include "app/mainwindow/MainWindowPainter.h"
#include "app/mainwindow/MainWindowSizing.h"
#include "app/platform/PlatformSelection.h"
#include "ui/AppIcons.h"
#include "ui/AppTitle.h"
#include "ui/ImageButton.h"
#include "ui/SkinImages.h"

namespace vorma {

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint) {
    setWindowTitle(kAppTitle);
    setWindowIcon(LoadSkinIcon(kIconApp));
    // The skin covers every pixel, so nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAutoFillBackground(false);
    // The painter takes the window's font as it is now and measures it once; the height of the
    // status band rests on that measurement.
    painter_ = std::make_unique<MainWindowPainter>(
        MainWindowSkin::Load(), QFontDatabase::systemFont(QFontDatabase::FixedFont), font());
    // As a child of the window the button set is deleted by Qt along with it, so the raw pointer
    // needs no delete.
    buttons_ = new MainWindowButtons(this);
    connect(buttons_, &MainWindowButtons::CommandTriggered, this, &MainWindow::Command);
}

// Defined here because the header only forward-declares MainWindowPainter, and unique_ptr needs
// the complete type to delete it.
MainWindow::~MainWindow() = default;

QSize MainWindow::PictureSize() const {
    return QSize(static_cast<int>(geometry_.pictureWidth),
                 static_cast<int>(geometry_.pictureHeight));
}

void MainWindow::ApplySize(const Settings& settings, bool advanced) {
    // The old geometry and mode have to be copied before the members are overwritten. Going from
    // 100% of 640x480 to 50% in simple mode takes the window from 680x567 to 360x327, so growing
    // is false and the buttons move in reverse order. The first call compares with the defaults in
    // the header.
    const MainWindowGeometry old = geometry_;
    const bool oldAdvanced = advanced_;
    advanced_ = advanced;
    scale_ = settings.SelfScale;
    videoWidth_ = settings.SelfVideoWidth;
    videoHeight_ = settings.SelfVideoHeight;
    geometry_ = MainWindowGeometry::For(scale_, videoWidth_, videoHeight_);
    const bool growing =
        geometry_.Height(advanced_) > old.Height(oldAdvanced) || geometry_.width > old.width;
    setFixedSize(geometry_.Size(advanced_));
    // The buttons are placed from the base height, so a change of mode alone does not shift them.
    buttons_->Layout(geometry_.width, geometry_.baseHeight, geometry_.Narrow(), growing);
    update();
}

void MainWindow::ApplySizing(const MainWindowSizing& sizing) {
    buttons_->ApplySizing(sizing);
}

void MainWindow::SetVideoSettingsEnabled(bool enabled) {
    buttons_->Button(MainButton::Settings)->setEnabled(enabled);
}

void MainWindow::SetStatisticsOpen(bool open) {
    // The face carries the command too, so while the view is open the next click issues
    // CloseStatistics.
    buttons_->SetFace(MainButton::Statistics,
                      StatisticsButtonFace(open ? StatisticsFace::Open : StatisticsFace::Closed));
}

// A lost camera counts as a status as well. This has to match the choice of text in paintEvent,
// where one branch covers each of the two cases.
bool MainWindow::StatusShown() const {
    return (status_ && status_->StatusShown()) || CameraLost();
}

void MainWindow::CameraChanged() {
    // False asks for the whole picture including the status band, since losing the camera also
    // changes the text there.
    update(painter_->PictureUpdateRect(geometry_, false));
}

QRect MainWindow::StatusBandRect() const {
    return painter_->StatusBandRect(geometry_);
}

void MainWindow::InvalidateStatusBand() {
    update(StatusBandRect());
}

QRect MainWindow::SelfPictureUpdateRect() const {
    return painter_->PictureUpdateRect(geometry_, StatusShown());
}

void MainWindow::InvalidateSelfPicture() {
    update(SelfPictureUpdateRect());
}

void MainWindow::paintEvent(QPaintEvent* event) {
    MainWindowPaintState state;
    state.scale = scale_;
    state.videoWidth = videoWidth_;
    state.videoHeight = videoHeight_;
    state.advanced = advanced_;
    state.active = active_;
    state.cameraActive = CameraActive();
    state.statusShown = StatusShown();
    state.cameraLost = CameraLost();
    // The call's status goes first; without one a lost camera has the line.
    if (status_ && status_->StatusShown())
        state.statusText = status_->StatusText();
    else if (state.cameraLost)
        state.statusText = kCameraLostText;
    // The bounding rectangle of the update lets the painter skip the frame when only the picture
    // needs redrawing.
    state.dirty = event->rect();
    QPainter painter(this);
    painter_->Paint(painter, state, [this](QPainter& p, std::uint32_t) {
        if (picturePainter_) picturePainter_(p);
    });
}

void MainWindow::SetConnectMode(ConnectMode mode) {
    connectMode_ = mode;
    buttons_->SetFace(MainButton::Connect, ConnectButtonFace(mode));
    emit callControlsChanged();
}

// Swaps only the image on the button. Its command and connectMode_ stay as SetConnectMode left
// them, so a click during the blinking still issues that mode's command.
void MainWindow::ShowDialBlink(bool stopFace) {
    const int bitmap = ConnectBitmap(stopFace ? ConnectMode::Stop : ConnectMode::Connect);
    buttons_->Button(MainButton::Connect)->SetStrip(LoadSkinBitmap(bitmap));
    emit callControlsChanged();
}

void MainWindow::SetConnectEnabled(bool enabled) {
    connectEnabled_ = enabled;
    buttons_->Button(MainButton::Connect)->setEnabled(enabled);
    emit callControlsChanged();
}

void MainWindow::SetOptionsEnabled(bool enabled) {
    optionsEnabled_ = enabled;
    buttons_->Button(MainButton::Options)->setEnabled(enabled);
    emit callControlsChanged();
}

void MainWindow::BringForward() {
    if (isMinimized()) showNormal();
    show();
    raise();
    // A dialog open over the window stays above it, and keeps the keyboard.
    QWidget* active = this;
    // The search is recursive, so dialogs nested deeper are found too. Visible modal windows are
    // raised in turn, and the last one found gets the activation.
    for (QWidget* w : findChildren<QWidget*>())
        if (w->isWindow() && w->isVisible() && w->isModal()) {
            w->raise();
            active = w;
        }
    active->activateWindow();
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Once the drag is handed over, dragging_ stays false and mouseMoveEvent does not move the
    // window itself.
    if (HandDragToCompositor(windowHandle())) {
        event->accept();
        return;
    }
    dragging_ = true;
    // Distance from the frame's corner to the grabbed point: a press at (510, 320) on a window at
    // (500, 300) gives (10, 20), and a pointer at (530, 340) then proposes (520, 320).
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    // Testing the held buttons as well stops the movement even if the release never arrived here.
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    QRect proposed(event->globalPosition().toPoint() - dragOffset_, frameGeometry().size());
    if (adjuster_) proposed = adjuster_(proposed);
    // Only the corner of the adjusted rectangle counts; a size changed by the adjuster has no
    // effect.
    move(proposed.topLeft());
    event->accept();
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit doubleClicked();
    // Qt's default handler calls mousePressEvent, so the second press can start a drag too. With
    // the signal emitted first, the drag offset is measured after directly connected slots have
    // run.
    QWidget::mouseDoubleClickEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    emit moved(frameGeometry().topLeft());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The other windows snap to the new size as well.
    emit moved(frameGeometry().topLeft());
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        active_ = isActiveWindow();
        update(MainWindowPainter::TitleRect());
    }
    QWidget::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing ends the program like "power"; the phone tears everything down.
    event->accept();
    emit closeRequested();
}

}  // namespace vorma
