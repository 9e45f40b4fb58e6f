/*
 * Keeps the main window's size, drag state and call control state, and tells others of changes by
 * signals. ApplySize() derives the picture and window sizes from the settings, and the status band
 * is computed from the stored picture size. The call control setters store a value and emit
 * callControlsChanged() for the buttons to follow. A drag runs through the press, move and release
 * handlers, which share dragging_ and dragOffset_, unless the platform takes it over at the press.
 */
#include "MainWindow.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMouseEvent>

#include "AppIcons.h"
#include "AppTitle.h"
#include "PlatformSelection.h"

namespace vorma {

namespace {
constexpr int kSideMargin = 40;
constexpr int kBaseExtraHeight = 87;
constexpr int kAdvancedStrip = 24;
constexpr QRect kTitleArea(10, 5, 112, 12);  // (10, 5)-(122, 17)
}  // namespace

// SelfScale is a percentage: 352 x 288 at 150 gives 528 x 432. Multiplying comes first, as 50 /
// 100 in whole numbers would be 0; fractions are cut off.
QSize MainWindow::PictureSize(const Settings& s) {
    return QSize(static_cast<int>(s.SelfScale * s.SelfVideoWidth / 100u),
                 static_cast<int>(s.SelfScale * s.SelfVideoHeight / 100u));
}

// A 352 x 288 picture gives a window of 392 x 375, or 392 x 399 with the advanced strip.
QSize MainWindow::WindowSize(const Settings& s, bool advanced) {
    const QSize picture = PictureSize(s);
    return QSize(picture.width() + kSideMargin,
                 picture.height() + kBaseExtraHeight + (advanced ? kAdvancedStrip : 0));
}

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint) {
    setWindowTitle(kAppTitle);
    setWindowIcon(AppIcon(kIconApp));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(true);
}

void MainWindow::ApplySize(const Settings& settings, bool advanced) {
    advanced_ = advanced;
    // Before the first call picture_ is an invalid size of -1 by -1, so StatusBandRect() has a
    // meaning only afterwards.
    picture_ = PictureSize(settings);
    setFixedSize(WindowSize(settings, advanced));
}

QRect MainWindow::StatusBandRect() const {
    // With a picture of 352 x 288 and a text height of 16 the band starts at (20, 296) and is 352
    // wide and 17 high. It follows the window's current font.
    const int textHeight = fontMetrics().height();
    // (20, picture height + 24 - text height)-(picture width + 20, picture height + 25)
    return QRect(20, picture_.height() + 24 - textHeight, picture_.width(), textHeight + 1);
}

void MainWindow::InvalidateStatusBand() {
    update(StatusBandRect());
}

void MainWindow::SetConnectMode(ConnectMode mode) {
    connectMode_ = mode;
    // Setting the mode also resets the bitmap to the mode's own, so a different bitmap must be set
    // after the mode.
    connectBitmap_ = ConnectBitmap(mode);
    emit callControlsChanged();
}

void MainWindow::SetConnectBitmap(int bitmap) {
    connectBitmap_ = bitmap;
    emit callControlsChanged();
}

void MainWindow::SetConnectEnabled(bool enabled) {
    connectEnabled_ = enabled;
    emit callControlsChanged();
}

void MainWindow::SetOptionsEnabled(bool enabled) {
    optionsEnabled_ = enabled;
    emit callControlsChanged();
}

void MainWindow::BringForward() {
    // show() alone would leave a minimized window minimized.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // When this returns true, dragging_ stays false: the move handler then does nothing and the
    // adjuster is not asked.
    if (HandDragToCompositor(windowHandle())) {
        event->accept();
        return;
    }
    dragging_ = true;
    // Pressing at (500, 300) with the frame at (480, 290) stores (20, 10); moving to (510, 300)
    // then proposes (490, 290), so the grabbed point stays under the pointer.
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    // The button is checked as well, in case its release never reached this window.
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    QRect proposed(event->globalPosition().toPoint() - dragOffset_, frameGeometry().size());
    // Only the top left corner of the answer is used; a changed size has no effect.
    if (adjuster_) proposed = adjuster_(proposed);
    move(proposed.topLeft());
    event->accept();
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Emitted for moves made by the program or the platform too, not just for drags.
    emit moved(frameGeometry().topLeft());
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        active_ = isActiveWindow();
        update(kTitleArea);
    }
    QWidget::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing ends the program like "power"; the phone tears everything down.
    event->accept();
    emit closeRequested();
}

}  // namespace vorma
