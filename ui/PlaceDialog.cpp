#include "ui/PlaceDialog.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vorma {

QRect PlaceDialogRect(const QRect& dialog, const QRect& parent, const QRect& screen) {
    QRect r = dialog;
    // Centre over centre, in integer pixels like the original rectangles.
    const int left = parent.left() + (parent.width() - dialog.width()) / 2;
    const int top = parent.top() + (parent.height() - dialog.height()) / 2;
    r.moveTo(left, top);
    if (r.left() + r.width() > screen.left() + screen.width())
        r.moveLeft(screen.left() + screen.width() - r.width());
    if (r.top() + r.height() > screen.top() + screen.height())
        r.moveTop(screen.top() + screen.height() - r.height());
    // Last, so that a dialog larger than the screen keeps its title bar and its first
    // buttons on it.
    if (r.left() < screen.left()) r.moveLeft(screen.left());
    if (r.top() < screen.top()) r.moveTop(screen.top());
    return r;
}

void PlaceDialog(QWidget* dialog, const QWidget* parent) {
    if (!dialog) return;
    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 1 << 15, 1 << 15);
    const QRect parentRect = parent ? parent->frameGeometry() : screenRect;
    QRect dialogRect = dialog->frameGeometry();
    if (!dialog->isVisible()) dialogRect.setSize(dialog->sizeHint().expandedTo(dialog->size()));
    dialog->move(PlaceDialogRect(dialogRect, parentRect, screenRect).topLeft());
}

}  // namespace vorma
