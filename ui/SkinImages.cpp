/*
 * Loads numbered skin pictures from the resources and cuts or tiles them in layout pixels, so that
 * callers need not care whether the plain or the dense picture was loaded.
 */
#include "ui/SkinImages.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>

namespace vorma {

QPixmap LoadSkinBitmap(int number, qreal devicePixelRatio) {
    const QString base = QStringLiteral(":/skin/bitmap%1").arg(number);
    if (devicePixelRatio <= 0) devicePixelRatio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Any ratio above 1, such as 1.25, prefers the dense picture; if there is none, the plain one
    // is used.
    if (devicePixelRatio > 1.0) {
        QPixmap dense(base + QStringLiteral("@2x.png"));
        if (!dense.isNull()) {
            dense.setDevicePixelRatio(2.0);
            return dense;
        }
    }
    return QPixmap(base + QStringLiteral(".png"));
}

QSize LogicalSize(const QPixmap& pixmap) {
    return pixmap.deviceIndependentSize().toSize();
}

QPixmap StripImage(const QPixmap& strip, int index, const QSize& size) {
    if (strip.isNull() || index < 0) return {};
    // The strip must reach the end of the wanted image: at 20 pixels each, index 2 needs a height
    // of 60.
    if (LogicalSize(strip).height() < size.height() * (index + 1)) return {};
    const qreal dpr = strip.devicePixelRatio();
    QPixmap image = strip.copy(
        QRectF(0, size.height() * index * dpr, size.width() * dpr, size.height() * dpr).toRect());
    image.setDevicePixelRatio(dpr);
    return image;
}

void TileAcross(QPainter& painter, const QPixmap& tile, QPoint from, int count) {
    const int step = LogicalSize(tile).width();
    if (tile.isNull() || step <= 0) return;
    for (int i = 0; i < count; ++i) painter.drawPixmap(from + QPoint(i * step, 0), tile);
}

void TileDown(QPainter& painter, const QPixmap& tile, QPoint from, int count) {
    const int step = LogicalSize(tile).height();
    if (tile.isNull() || step <= 0) return;
    for (int i = 0; i < count; ++i) painter.drawPixmap(from + QPoint(0, i * step), tile);
}

}  // namespace vorma
