// The desktop's notification service over D-Bus (org.freedesktop.Notifications on the
// session bus). Every call is asynchronous, so a slow or missing server never holds up
// the phone; where no server runs nothing is shown and nothing fails.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>

#include "app/call/CallNotifier.h"

namespace vorma {

class DBusNotifications : public QObject, public INotificationService {
    Q_OBJECT

  public:
    struct Listener {
        std::function<void(std::uint32_t id, const QString& action)> actionInvoked;
        std::function<void(std::uint32_t id)> closed;
    };

    explicit DBusNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                               QObject* parent = nullptr);

    void SetListener(Listener listener) { listener_ = std::move(listener); }

    void Show(const DesktopNotification& notification,
              std::function<void(std::uint32_t id)> shown) override;
    void Withdraw(std::uint32_t id) override;
    bool BodyMarkup() const override { return bodyMarkup_; }

  private slots:
    void OnActionInvoked(uint id, const QString& action);
    void OnNotificationClosed(uint id, uint reason);

  private:
    QDBusConnection bus_;
    Listener listener_;
    // Until the server has told its capabilities, markup is escaped: a name shown with
    // entities is better than a name read as markup.
    bool bodyMarkup_ = true;
};

}  // namespace vorma
