// The partner view on the screen: a PartnerView over the main window, placed and snapped
// with the phone's other windows, at the stored partner scale.
#pragma once

#include <QList>
#include <QPointer>
#include <functional>

#include "app/media/MediaFlow.h"
#include "app/settings/Settings.h"
#include "video/PartnerView.h"

namespace vorma {

class WindowLayout;

class PartnerWindow final : public IPartnerView {
  public:
    // `scaleChanged` runs after the view's buttons changed the scale.
    PartnerWindow(QWidget* owner, WindowLayout& layout, Settings& settings,
                  std::function<void()> scaleChanged = {});
    ~PartnerWindow() override;
    PartnerWindow(const PartnerWindow&) = delete;
    PartnerWindow& operator=(const PartnerWindow&) = delete;

    void Open(std::int32_t width, std::int32_t height) override;
    void Close() override;
    bool IsOpen() const override { return !view_.isNull(); }
    std::span<std::uint8_t> PictureBuffer() override;
    void PictureChanged() override;

    // The open view; null while closed.
    PartnerView* View() const { return view_.data(); }
    // The actions of the view's right-click menu, given to each view that opens.
    void SetMenuActions(QList<QAction*> actions) { actions_ = std::move(actions); }

  private:
    QWidget* owner_;
    WindowLayout& layout_;
    Settings& settings_;
    std::function<void()> scaleChanged_;
    QPointer<PartnerView> view_;
    QList<QAction*> actions_;
};

}  // namespace vorma
