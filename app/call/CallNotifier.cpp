#include "app/call/CallNotifier.h"

#include <utility>

namespace vorma {

namespace {

const QString kAnswer = QStringLiteral("answer");
const QString kReject = QStringLiteral("reject");
const QString kDefault = QStringLiteral("default");

}  // namespace

CallNotifier::CallNotifier(INotificationService& service, Answers answers)
    : service_(service), answers_(std::move(answers)) {}

QString CallNotifier::Body(const QString& text, bool markup) {
    return markup ? text.toHtmlEscaped() : text;
}

void CallNotifier::Ringing(const QString& callerName) {
    RingingEnded();
    DesktopNotification n;
    n.summary = QStringLiteral("Incoming call");
    n.body = Body(QStringLiteral("Connection from %1").arg(callerName), service_.BodyMarkup());
    n.actions = {kDefault, QStringLiteral("Show"),  kAnswer, QStringLiteral("Answer"),
                 kReject,  QStringLiteral("Reject")};
    n.critical = true;
    n.category = QStringLiteral("call.incoming");
    n.timeoutMs = 0;  // it rings until answered, rejected or missed
    const std::uint64_t serial = ++ringingSerial_;
    ringingWanted_ = true;
    service_.Show(n, [this, serial](std::uint32_t id) {
        // The server answered after the ringing ended, or for an earlier call.
        if (serial != ringingSerial_ || !ringingWanted_) {
            service_.Withdraw(id);
            return;
        }
        ringingId_ = id;
    });
}

void CallNotifier::RingingEnded() {
    ringingWanted_ = false;
    if (ringingId_ == 0) return;
    service_.Withdraw(std::exchange(ringingId_, 0));
}

void CallNotifier::Missed(const QString& callerName) {
    RingingEnded();
    DesktopNotification n;
    n.summary = QStringLiteral("Missed call");
    n.body = Body(QStringLiteral("Missed call from %1").arg(callerName), service_.BodyMarkup());
    n.actions = {kDefault, QStringLiteral("Show")};
    n.category = QStringLiteral("call.unanswered");
    service_.Show(n, [this](std::uint32_t id) {
        // Only to tell our clicks from those on other programs' notifications; a server
        // that never closes them must not make the set grow without end.
        if (missedIds_.size() >= kMaxMissedTracked) missedIds_.erase(missedIds_.begin());
        missedIds_.insert(id);
    });
}

void CallNotifier::Refused(const QString& callerName, const QString& reason) {
    DesktopNotification n;
    n.summary = QStringLiteral("Refused call");
    n.body = Body(QStringLiteral("Refused a call from %1 (%2)").arg(callerName, reason),
                  service_.BodyMarkup());
    n.category = QStringLiteral("call.unanswered");
    service_.Show(n, {});
}

void CallNotifier::OnActionInvoked(std::uint32_t id, const QString& action) {
    if (id == 0) return;
    if (id == ringingId_) {
        const auto& run = action == kAnswer    ? answers_.answer
                          : action == kReject  ? answers_.reject
                          : action == kDefault ? answers_.show
                                               : std::function<void()>();
        if (run) run();
        return;
    }
    if (missedIds_.count(id) && action == kDefault && answers_.show) answers_.show();
}

void CallNotifier::OnClosed(std::uint32_t id) {
    // Dismissed by the user: the call rings on, and there is nothing left to withdraw.
    if (id != 0 && id == ringingId_) ringingId_ = 0;
    missedIds_.erase(id);
}

}  // namespace vorma
