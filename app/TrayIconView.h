// The notification-area icon on the desktop (QSystemTrayIcon). Where the desktop has no
// notification area it shows nothing and fails nothing.
#pragma once

#include <QIcon>
#include <QObject>
#include <functional>
#include <memory>

#include "app/call/StatusTray.h"

class QSystemTrayIcon;

namespace vorma {

class TrayIconView : public QObject, public ITrayView {
    Q_OBJECT

  public:
    // `leftClick` runs when the user clicks the icon with the left button.
    explicit TrayIconView(std::function<void()> leftClick, QObject* parent = nullptr);
    ~TrayIconView() override;

    void AddIcon(TrayIcon icon, const QString& toolTip) override;
    void RemoveIcon() override;
    void SetIcon(TrayIcon icon) override;
    void SetToolTip(const QString& toolTip) override;
    void Notify(const QString& title, const QString& text) override;
    bool HasNotificationArea() const override;

  private:
    QIcon TrayPicture(TrayIcon icon) const;

    std::function<void()> leftClick_;
    const QIcon idle_;
    const QIcon connected_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace vorma
