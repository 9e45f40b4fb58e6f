#include "Skin.h"

#include <QFile>

namespace vorma {

QString SkinBitmapPath(int number, bool doubled) {
    return QStringLiteral(":/skin/bitmap%1%2.png").arg(number).arg(doubled ? "@2x" : "");
}

QString SkinIconPath(int number, bool doubled) {
    return QStringLiteral(":/skin/icon%1%2.png").arg(number).arg(doubled ? "@2x" : "");
}

QPixmap LoadSkinBitmap(int number, qreal devicePixelRatio) {
    if (devicePixelRatio > 1.0) {
        QPixmap doubled(SkinBitmapPath(number, true));
        if (!doubled.isNull()) {
            doubled.setDevicePixelRatio(2.0);
            return doubled;
        }
    }
    return QPixmap(SkinBitmapPath(number));
}

QIcon LoadSkinIcon(int number) {
    QIcon icon;
    for (bool doubled : {false, true}) {
        const QString path = SkinIconPath(number, doubled);
        if (QFile::exists(path)) icon.addFile(path);
    }
    return icon;
}

}  // namespace vorma
