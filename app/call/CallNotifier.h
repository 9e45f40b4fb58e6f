// The notifications of calls as the desktop's notification service shows them: one for
// the call that rings, with "Answer" and "Reject", withdrawn when the ringing ends, and
// one for each missed call. Plain logic over a small service port; the phone wires the
// D-Bus service, tests a fake.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <set>

#include "app/call/CallPorts.h"

namespace vorma {

struct DesktopNotification {
    QString summary;  // plain text
    QString body;     // as the server reads it: escaped where it reads markup
    // Pairs of identifier and label, as the service takes them.
    QStringList actions;
    bool critical = false;
    QString category;  // a standard category, e.g. "call.incoming"
    // Milliseconds; 0 never expires, -1 the server's choice.
    int timeoutMs = -1;
};

// The desktop's notification service. Shown notifications get their id from the server
// later, through `shown`, and never where no service runs.
class INotificationService {
  public:
    virtual ~INotificationService() = default;
    virtual void Show(const DesktopNotification& notification,
                      std::function<void(std::uint32_t id)> shown) = 0;
    virtual void Withdraw(std::uint32_t id) = 0;
    // Whether the server reads markup in the body.
    virtual bool BodyMarkup() const = 0;
};

class CallNotifier : public ICallNotices {
  public:
    struct Answers {
        std::function<void()> answer;
        std::function<void()> reject;
        // The user clicked a notification itself.
        std::function<void()> show;
    };

    static constexpr std::size_t kMaxMissedTracked = 64;

    CallNotifier(INotificationService& service, Answers answers);

    void Ringing(const QString& callerName) override;
    void RingingEnded() override;
    void Missed(const QString& callerName) override;
    void Refused(const QString& callerName, const QString& reason) override;

    // What the server reports about its notifications, ours and everybody else's.
    void OnActionInvoked(std::uint32_t id, const QString& action);
    void OnClosed(std::uint32_t id);

    // The server's id of the ringing notification, 0 while none is known.
    std::uint32_t RingingId() const { return ringingId_; }

    // `text` as the body of a notification shows it, for a server that reads markup or not.
    static QString Body(const QString& text, bool markup);

  private:
    INotificationService& service_;
    Answers answers_;
    std::uint64_t ringingSerial_ = 0;  // which Ringing the server's reply belongs to
    bool ringingWanted_ = false;
    std::uint32_t ringingId_ = 0;
    std::set<std::uint32_t> missedIds_;
};

}  // namespace vorma
