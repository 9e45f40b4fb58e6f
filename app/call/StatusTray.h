// The phone's status text and its notification-area icon with the two-line tooltip.
// Keeps the state even where the desktop has no notification area.
#pragma once

#include <QString>
#include <functional>

namespace vorma {

enum class TrayIcon { None, Idle, Connected };

// The desktop side of the notification-area icon.
class ITrayView {
  public:
    virtual ~ITrayView() = default;
    virtual void AddIcon(TrayIcon icon, const QString& toolTip) = 0;
    virtual void RemoveIcon() = 0;
    virtual void SetIcon(TrayIcon icon) = 0;
    virtual void SetToolTip(const QString& toolTip) = 0;
    // False where the desktop has no notification area.
    virtual bool HasNotificationArea() const = 0;
};

class StatusTray {
  public:
    static constexpr int kMaxStatus = 255;
    static constexpr int kToolTipBuffer = 64;  // characters including the terminator

    // `view` may be null; `statusBandChanged` is told to repaint the status band.
    StatusTray(ITrayView* view, std::function<void()> statusBandChanged);

    // The desktop side, before the icon is added.
    void SetView(ITrayView* view) { view_ = view; }
    void AddIcon();
    void RemoveIcon();
    void SetIcon(TrayIcon icon);
    void SetStatus(const QString& text);
    // The same, with `detail` as one more line of the tooltip only (the missed calls'
    // last caller); the next status goes without it.
    void SetStatus(const QString& text, const QString& detail);
    void ClearStatus();

    const QString& StatusText() const { return status_; }
    bool StatusShown() const { return shown_; }
    bool IconPresent() const { return present_; }
    TrayIcon Icon() const { return icon_; }
    // The tooltip as the icon shows it, already shortened to fit.
    const QString& ToolTip() const { return toolTip_; }
    bool HasNotificationArea() const;

    // The title, and on a second line the status text while one is shown, cut to the
    // platform's 63 visible characters as the first 61 and "..".
    static QString BuildToolTip(bool shown, const QString& status);

  private:
    void Update();

    ITrayView* view_;
    std::function<void()> statusBandChanged_;
    QString status_;
    QString detail_;
    bool shown_ = false;
    bool present_ = false;
    TrayIcon icon_ = TrayIcon::None;
    QString toolTip_;
};

}  // namespace vorma
