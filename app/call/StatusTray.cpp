/*
 * Keeps the status text and the icon's state, and hands changes to a desktop view that may be
 * null. Both SetStatus() forms and ClearStatus() end in Update(), which has the status band
 * repainted and then, while the icon is present, rebuilds the tooltip. SetIcon() does nothing
 * before AddIcon() or after RemoveIcon().
 */
#include "app/call/StatusTray.h"

#include <utility>

#include "ui/AppTitle.h"

namespace vorma {

StatusTray::StatusTray(ITrayView* view, std::function<void()> statusBandChanged)
    : view_(view),
      statusBandChanged_(std::move(statusBandChanged)),
      toolTip_(BuildToolTip(false, QString())) {}

void StatusTray::AddIcon() {
    if (present_) return;
    icon_ = TrayIcon::Idle;
    toolTip_ = kAppTitle;
    if (view_) view_->AddIcon(icon_, toolTip_);
    present_ = true;
}

void StatusTray::RemoveIcon() {
    if (!present_) return;
    if (view_) view_->RemoveIcon();
    present_ = false;
}

void StatusTray::SetIcon(TrayIcon icon) {
    if (!present_) return;
    icon_ = icon;
    if (view_) view_->SetIcon(icon);
}

void StatusTray::SetStatus(const QString& text) {
    SetStatus(text, QString());
}

void StatusTray::SetStatus(const QString& text, const QString& detail) {
    status_ = text.left(kMaxStatus);
    detail_ = detail.left(kMaxStatus);
    shown_ = true;
    Update();
}

void StatusTray::ClearStatus() {
    status_.clear();
    detail_.clear();
    shown_ = false;
    Update();
}

bool StatusTray::HasNotificationArea() const {
    return view_ && view_->HasNotificationArea();
}

QString StatusTray::BuildToolTip(bool shown, const QString& status) {
    QString tip = kAppTitle;
    if (shown) tip += QStringLiteral("\r\n") + status;
    // The one added stands for the terminator. With a buffer of 64, a tip of 62 characters stays
    // whole, while one of 63 or more becomes its first 61 and "..", 63 in all.
    if (tip.size() + 1 >= kToolTipBuffer) tip = tip.left(kToolTipBuffer - 3) + QStringLiteral("..");
    return tip;
}

void StatusTray::Update() {
    if (statusBandChanged_) statusBandChanged_();
    if (!present_) return;
    toolTip_ = BuildToolTip(shown_, status_);
    if (shown_ && !detail_.isEmpty()) toolTip_ += QStringLiteral("\r\n") + detail_;
    if (view_) view_->SetToolTip(toolTip_);
}

}  // namespace vorma
