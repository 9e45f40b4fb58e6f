/*
 * Shows the call's figures in a frameless window of fixed size. StatsRefresh fetches inputs from
 * the source callback, lets RefreshSnapshot find what changed and schedules only those rectangles;
 * paintEvent then fetches the inputs again and draws the whole table, with Qt clipping to the
 * scheduled region. The window's place is shared with the layout, read once when the window is
 * built and written back at each move.
 */
#include "app/stats/StatisticsView.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>

#include "ui/ScreenPlace.h"
#include "ui/SkinImages.h"
#include "ui/WindowDragger.h"
#include "ui/WindowLayout.h"

namespace vorma {
namespace {

const QColor kTextColour(255, 255, 192);

}  // namespace

StatisticsView::StatisticsView(QWidget* owner, WindowLayout& layout, StatisticsSnapshot& snapshot,
                               Source source)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint),
      layout_(layout),
      snapshot_(snapshot),
      source_(std::move(source)),
      background_(LoadSkinBitmap(127)) {
    setObjectName(QStringLiteral("StatViewClass"));
    setWindowTitle(QStringLiteral("Statistics View"));
    // Qt no longer clears the window before a paint, so paintEvent must lay the background first,
    // or old digits would show under new ones.
    setAttribute(Qt::WA_OpaquePaintEvent);
    dragger_ = new WindowDragger(this, [this](const QRect& proposed) {
        return ToQRect(layout_.Moving(ViewWindow::Statistics, ToSnapRect(proposed)));
    });
    const SnapRect at = layout_.Recorded(ViewWindow::Statistics);
    setFixedSize(kStatisticsWidth, kStatisticsHeight);
    move(at.left, at.top);
    KeepReachable(this);
    // Recorded after KeepReachable, so that the final place counts; a window not yet shown gets
    // its move event only later.
    layout_.Record(ViewWindow::Statistics, ToSnapRect(frameGeometry()));
}

std::vector<QRect> StatisticsView::StatsRefresh() {
    const std::vector<QRect> changed =
        RefreshSnapshot(snapshot_, source_ ? source_() : StatisticsInputs{});
    for (const QRect& r : changed) update(r);
    return changed;
}

void StatisticsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (background_.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawPixmap(0, 0, background_);
    // The skin's picture ends where the two lines of the link begin.
    painter.fillRect(LinkLinesRect(), Qt::black);
    painter.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    painter.setPen(kTextColour);
    const StatisticsInputs in = source_ ? source_() : StatisticsInputs{};
    for (const StatisticsCell& cell : StatisticsCellTable()) {
        // The wide rectangle only sets centre and top: for x = 142 it runs from -58 to 342, whose
        // middle is 142.
        painter.drawText(QRect(cell.x - 200, cell.y, 400, 100),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, CellText(cell, in));
    }
    if (!in.security.isEmpty()) {
        QFont small = painter.font();
        small.setPixelSize(10);
        painter.setFont(small);
        painter.drawText(SecurityLineRect(), Qt::AlignHCenter | Qt::AlignVCenter, in.security);
    }
    const QRect band = LinkLinesRect();
    // The lines take 272 to 290 and 290 to 308, inside the band that ends at 310.
    painter.drawText(QRect(band.left() + 20, band.top() + 2, band.width() - 40, 18),
                     Qt::AlignLeft | Qt::AlignTop, TargetRateLine(in));
    painter.drawText(QRect(band.left() + 20, band.top() + 20, band.width() - 40, 18),
                     Qt::AlignLeft | Qt::AlignTop, RoundTripLine(in));
}

void StatisticsView::closeEvent(QCloseEvent* event) {
    // Only the main window's statistics button closes the view.
    event->ignore();
}

void StatisticsView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (securityAction_ && SecurityLineRect().contains(event->position().toPoint()))
        securityAction_();
}

void StatisticsView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    layout_.Record(ViewWindow::Statistics, ToSnapRect(frameGeometry()));
}

}  // namespace vorma
