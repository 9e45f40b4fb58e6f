#include "app/TrayIconView.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include "ui/AppIcons.h"

namespace vorma {

TrayIconView::TrayIconView(TrayActions actions, QObject* parent)
    : QObject(parent),
      actions_(std::move(actions)),
      menu_(std::make_unique<QMenu>()),
      idle_(LoadSkinIcon(kIconIdle)),
      connected_(LoadSkinIcon(kIconConnected)) {
    const auto run = [](const std::function<void()>& f) {
        return [f] {
            if (f) f();
        };
    };
    menu_->addAction(QStringLiteral("Show"), this, run(actions_.show));
    call_ = menu_->addAction(QStringLiteral("Call\u2026"), this, run(actions_.call));
    hangUp_ = menu_->addAction(QStringLiteral("Hang up"), this, run(actions_.hangUp));
    quitSeparator_ = menu_->addSeparator();
    menu_->addAction(QStringLiteral("Quit"), this, run(actions_.quit));
    // Brought up to date each time it opens; the phone behind it may not exist yet.
    connect(menu_.get(), &QMenu::aboutToShow, this, &TrayIconView::UpdateMenu);
}

void TrayIconView::InsertActions(const QList<QAction*>& actions) {
    menu_->insertSeparator(quitSeparator_);
    menu_->insertActions(quitSeparator_, actions);
}

void TrayIconView::UpdateMenu() {
    hangUp_->setVisible(actions_.inCall && actions_.inCall());
    call_->setEnabled(!actions_.canCall || actions_.canCall());
}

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
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger && actions_.show) actions_.show();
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

}  // namespace vorma
