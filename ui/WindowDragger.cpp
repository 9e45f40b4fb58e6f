#include "ui/WindowDragger.h"

#include <QMouseEvent>
#include <QWidget>

namespace vorma {

WindowDragger::WindowDragger(QWidget* window, Moving moving)
    : QObject(window), window_(window), moving_(std::move(moving)) {
    window_->installEventFilter(this);
}

void WindowDragger::Press(const QPoint& global) {
    dragging_ = true;
    pressGlobal_ = global;
    startRect_ = window_->frameGeometry();
}

void WindowDragger::MoveTo(const QPoint& global) {
    if (!dragging_) return;
    // Like the platform's own moving loop, every proposal is the start position plus
    // the cursor's travel, so a snapped window lets go once the cursor pulls far enough.
    QRect proposed = startRect_.translated(global - pressGlobal_);
    if (moving_) proposed = moving_(proposed);
    window_->move(proposed.topLeft());
}

void WindowDragger::Release() {
    dragging_ = false;
}

bool WindowDragger::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton) return false;
            Press(e->globalPosition().toPoint());
            return true;
        }
        case QEvent::MouseMove: {
            if (!dragging_) return false;
            MoveTo(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (!dragging_) return false;
            Release();
            return true;
        default:
            return false;
    }
}

}  // namespace vorma
