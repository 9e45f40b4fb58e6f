#include "app/TrayIconView.h"

#include <QSystemTrayIcon>

#include "ui/AppIcons.h"

namespace vorma {

TrayIconView::TrayIconView(std::function<void()> leftClick, QObject* parent)
    : QObject(parent),
      leftClick_(std::move(leftClick)),
      idle_(LoadSkinIcon(kIconIdle)),
      connected_(LoadSkinIcon(kIconConnected)) {}

QIcon TrayIconView::TrayPicture(TrayIcon icon) const {
    // The same icons each time: a new one would leave its pixmaps in Qt's pixmap cache.
    switch (icon) {
        case TrayIcon::Idle:
            return idle_;
        case TrayIcon::Connected:
            return connected_;
        case TrayIcon::None:
            break;
    }
    return QIcon();
}

TrayIconView::~TrayIconView() = default;

bool TrayIconView::HasNotificationArea() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIconView::AddIcon(TrayIcon icon, const QString& toolTip) {
    if (icon_ || !HasNotificationArea()) return;
    icon_ = std::make_unique<QSystemTrayIcon>(TrayPicture(icon));
    SetToolTip(toolTip);
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger && leftClick_) leftClick_();
            });
    icon_->show();
}

void TrayIconView::RemoveIcon() {
    if (!icon_) return;
    icon_->hide();
    icon_.reset();
}

void TrayIconView::SetIcon(TrayIcon icon) {
    if (icon_) icon_->setIcon(TrayPicture(icon));
}

void TrayIconView::SetToolTip(const QString& toolTip) {
    // The tooltip's first line is always the title, so Qt never takes it for rich text
    // and a caller's name in the second line stays plain.
    if (icon_)
        icon_->setToolTip(QString(toolTip).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TrayIconView::Notify(const QString& title, const QString& text) {
    // The summary of a desktop notification is plain text everywhere, while some
    // desktops read markup in its body: text from a peer therefore goes into the summary.
    if (icon_) icon_->showMessage(text, title, QSystemTrayIcon::Information);
}

}  // namespace vorma
