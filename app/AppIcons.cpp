/*
 * Paints the program's icons in code, so no image files are read here. AppIcon maps a number to a
 * badge colour, a handset colour and optional sound arcs, and Draw renders that choice at five
 * sizes into one QIcon. An unknown number gives a null icon.
 */
#include "AppIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vorma {

namespace {

// A telephone handset over a round badge; `badge` carries the state colour and `waves`
// adds sound arcs (the ringing phase).
QPixmap Handset(int size, QColor badge, QColor handset, bool waves) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are on a 32 by 32 grid; at size 16 the scale is 0.5, so the 29 unit
    // badge becomes 14.5 pixels wide.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(QPen(badge.darker(160), 1.2));
    p.setBrush(badge);
    p.drawEllipse(QRectF(1.5, 1.5, 29, 29));

    QPainterPath path;
    path.moveTo(8, 10);
    path.cubicTo(8, 7, 12, 6, 16, 6);
    path.cubicTo(20, 6, 24, 7, 24, 10);
    path.lineTo(24, 12.5);
    path.lineTo(20, 12.5);
    path.lineTo(19.5, 10.5);
    path.cubicTo(17.5, 10, 14.5, 10, 12.5, 10.5);
    path.lineTo(12, 12.5);
    path.lineTo(8, 12.5);
    path.closeSubpath();
    QPainterPath base;
    base.addRoundedRect(QRectF(9, 15, 14, 10), 2.5, 2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(handset);
    p.drawPath(path);
    p.drawPath(base);
    // Painted in the badge colour over the base, so the dial looks like a hole.
    p.setBrush(badge);
    p.drawEllipse(QRectF(13, 17, 6, 6));
    if (waves) {
        p.setPen(QPen(handset, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock:
        // this arc runs from 30 to 60 degrees, the next from 120 to 150.
        p.drawArc(QRectF(3, 3, 26, 26), 30 * 16, 30 * 16);
        p.drawArc(QRectF(3, 3, 26, 26), 120 * 16, 30 * 16);
    }
    return pixmap;
}

QIcon Draw(QColor badge, QColor handset, bool waves) {
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64}) icon.addPixmap(Handset(size, badge, handset, waves));
    return icon;
}

}  // namespace

QIcon AppIcon(int number) {
    switch (number) {
        case kIconApp:
            return Draw(QColor(49, 156, 255), Qt::white, false);
        case kIconRingLow:
            return Draw(QColor(235, 231, 254), QColor(40, 40, 90), false);
        case kIconRingHigh:
            return Draw(QColor(255, 190, 40), QColor(40, 40, 90), true);
        case kIconIdle:
            return Draw(QColor(120, 130, 150), Qt::white, false);
        case kIconConnected:
            return Draw(QColor(40, 180, 80), Qt::white, false);
        default:
            return QIcon();
    }
}

}  // namespace vorma
