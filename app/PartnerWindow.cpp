/*
 * Holds at most one partner view: opening replaces the old view, and the picture calls go to
 * whichever view is open and do nothing while there is none.
 */
#include "app/PartnerWindow.h"

#include "app/settings/SettingsStore.h"

namespace vorma {

PartnerWindow::PartnerWindow(QWidget* owner, WindowLayout& layout, Settings& settings,
                             std::function<void()> scaleChanged)
    : owner_(owner), layout_(layout), settings_(settings), scaleChanged_(std::move(scaleChanged)) {}

PartnerWindow::~PartnerWindow() {
    Close();
}

void PartnerWindow::Open(std::int32_t width, std::int32_t height) {
    // A stored scale too large for this picture would make a window no screen holds.
    settings_.PartnerScale =
        UsablePartnerScale(settings_.PartnerScale, static_cast<std::uint32_t>(width),
                           static_cast<std::uint32_t>(height));
    Close();
    view_ = new PartnerView(owner_, layout_, settings_.PartnerScale, width, height, scaleChanged_);
    view_->addActions(actions_);
    view_->setContextMenuPolicy(Qt::ActionsContextMenu);
    view_->show();
}

void PartnerWindow::Close() {
    // The QPointer turns null as the view is destroyed, so IsOpen() is false at once and a second
    // Close() deletes null, which does nothing.
    delete view_.data();
}

std::span<std::uint8_t> PartnerWindow::PictureBuffer() {
    // An empty span means there is nowhere to write.
    if (!view_ || !view_->PictureBuffer()) return {};
    return {view_->PictureBuffer(), view_->BufferSize()};
}

void PartnerWindow::PictureChanged() {
    if (view_) view_->SetHasPicture();
}

}  // namespace vorma
