/*
 * Paints a button from one image of a vertical strip, chosen afresh at each repaint from the
 * enabled and pressed state, and passes Qt's clicked signal on as CommandTriggered with the
 * command number held at that moment.
 */
#include "ui/ImageButton.h"

#include <QPainter>

#include "ui/SkinImages.h"

namespace vorma {

ImageButton::ImageButton(const QString& windowText, int command, const QPixmap& strip,
                         const QString& toolTip, QWidget* parent)
    : QAbstractButton(parent), command_(command), strip_(strip) {
    setText(windowText);
    setObjectName(windowText);
    setToolTip(toolTip);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { emit CommandTriggered(command_); });
}

void ImageButton::SetStrip(const QPixmap& strip) {
    strip_ = strip;
    update();
}

int ImageButton::ImageIndex() const {
    // Tested first, so a disabled button shows image 2 even while it is down.
    if (!isEnabled()) return 2;
    return isDown() ? 1 : 0;
}

void ImageButton::paintEvent(QPaintEvent*) {
    const QPixmap image = StripImage(strip_, ImageIndex(), size());
    if (image.isNull()) return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, image);
}

}  // namespace vorma
