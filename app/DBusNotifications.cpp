/*
 * Sends method calls to the desktop's notification server and passes its signals on to the
 * listener. The constructor subscribes to the signals and asks for the server's capabilities;
 * Show() sends a notification and later hands the id from the reply to its callback. That id is
 * what Withdraw() takes and what the listener's callbacks carry. Replies arrive through the event
 * loop, and without a bus connection no call is sent.
 */
#include "app/DBusNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "app/platform/PlatformSelection.h"
#include "ui/AppTitle.h"

namespace vorma {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The icon's name in the icon theme, as the desktop entry gives it.
const QString kIconName = QStringLiteral("vormaphone");

QDBusMessage Call(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

}  // namespace

DBusNotifications::DBusNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected()) return;
    // The SLOT() text is matched at run time against the signal's arguments, so a changed slot
    // signature still compiles but is no longer called.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(OnActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(OnNotificationClosed(uint, uint)));
    auto* watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(Call(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QStringList> reply = *w;
        // An error reply leaves bodyMarkup_ at true, so callers go on escaping.
        if (reply.isValid()) bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
        // The watcher is still emitting its signal here, so it must not be deleted directly.
        w->deleteLater();
    });
}

void DBusNotifications::Show(const DesktopNotification& n,
                             std::function<void(std::uint32_t id)> shown) {
    if (!bus_.isConnected()) return;
    QVariantMap hints;
    // The C++ type decides the D-Bus type: the urgency has to travel as a byte, and a plain int
    // would be sent as a 32-bit integer.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(n.critical ? 2 : 1));
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopEntryId));
    if (!n.category.isEmpty()) hints.insert(QStringLiteral("category"), n.category);
    QDBusMessage message = Call(QStringLiteral("Notify"));
    // The order and types of these values form the call's signature. The 0 says that no earlier
    // notification is replaced.
    message << kAppTitle << uint(0) << kIconName << n.summary << n.body << n.actions << hints
            << qint32(n.timeoutMs);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [shown = std::move(shown)](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<uint> reply = *w;
                // On an error or an id of 0 the callback never runs, so a caller must not wait for
                // it.
                if (reply.isValid() && reply.value() != 0 && shown) shown(reply.value());
                w->deleteLater();
            });
}

void DBusNotifications::Withdraw(std::uint32_t id) {
    if (!bus_.isConnected() || id == 0) return;
    QDBusMessage message = Call(QStringLiteral("CloseNotification"));
    message << uint(id);
    // A server that is not running has nothing to close, so this call must not start one.
    message.setAutoStartService(false);
    bus_.asyncCall(message);
}

// Ids are passed on as they come, without comparing them with those Show() reported.
void DBusNotifications::OnActionInvoked(uint id, const QString& action) {
    if (listener_.actionInvoked) listener_.actionInvoked(id, action);
}

void DBusNotifications::OnNotificationClosed(uint id, uint) {
    if (listener_.closed) listener_.closed(id);
}

}  // namespace vorma
