/*
 * Builds the resource paths of the skin pictures and loads an icon from those of its sizes that
 * exist.
 */
#include "resources/Skin.h"

#include <QFile>

namespace vorma {

QString SkinBitmapPath(int number, bool doubled) {
    return QStringLiteral(":/skin/bitmap%1%2.png").arg(number).arg(doubled ? "@2x" : "");
}

QString SkinIconPath(int number, bool doubled) {
    return QStringLiteral(":/skin/icon%1%2.png").arg(number).arg(doubled ? "@2x" : "");
}

QIcon LoadSkinIcon(int number) {
    QIcon icon;
    for (bool doubled : {false, true}) {
        const QString path = SkinIconPath(number, doubled);
        // addFile makes an icon non-null even for a file that does not exist.
        if (QFile::exists(path)) icon.addFile(path);
    }
    return icon;
}

}  // namespace vorma
