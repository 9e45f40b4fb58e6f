// The notification-area icon on the desktop (QSystemTrayIcon). Where the desktop has no
// notification area it shows nothing and fails nothing.
#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>

#include "app/call/StatusTray.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace vorma {

// What the icon's left click and its menu (right click) do.
struct TrayActions {
    std::function<void()> show;  // also the left click
    std::function<void()> call;
    std::function<void()> hangUp;
    std::function<void()> quit;
    // Asked each time the menu opens: "Hang up" shows only in a call, "Call…" works
    // only while the phone could call.
    std::function<bool()> inCall;
    std::function<bool()> canCall;
};

class TrayIconView : public QObject, public ITrayView {
    Q_OBJECT

  public:
    explicit TrayIconView(TrayActions actions, QObject* parent = nullptr);
    ~TrayIconView() override;

    // The icon's menu: "Show", "Call…", "Hang up", the phone's call actions, "Quit".
    QMenu& Menu() { return *menu_; }
    // Puts the phone's own actions (mute, camera off, call history) above "Quit".
    void InsertActions(const QList<QAction*>& actions);

    void AddIcon(TrayIcon icon, const QString& toolTip) override;
    void RemoveIcon() override;
    void SetIcon(TrayIcon icon) override;
    void SetToolTip(const QString& toolTip) override;
    bool HasNotificationArea() const override;

  private:
    QIcon TrayPicture(TrayIcon icon) const;

    void UpdateMenu();

    TrayActions actions_;
    std::unique_ptr<QMenu> menu_;
    QAction* call_ = nullptr;
    QAction* hangUp_ = nullptr;
    QAction* quitSeparator_ = nullptr;
    const QIcon idle_;
    const QIcon connected_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace vorma
