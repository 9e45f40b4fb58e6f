/*
 * Steps the own picture's scale in the settings and caches two button flags and the narrow flag
 * derived from it, so a settings change made elsewhere shows in them only after Reset.
 */
#include "app/mainwindow/MainWindowSizing.h"

#include "ui/ViewScale.h"

namespace vorma {

MainWindowSizing::MainWindowSizing(Settings& settings) : settings_(settings) {
    Reset();
}

void MainWindowSizing::Reset() {
    const std::uint32_t s = settings_.SelfScale;
    sizeUpEnabled_ = CanSizeUp(s, settings_.SelfVideoWidth, settings_.SelfVideoHeight);
    sizeDownEnabled_ = CanSizeDown(s, settings_.SelfVideoWidth, settings_.SelfVideoHeight);
    narrow_ = Geometry().Narrow();
}

bool MainWindowSizing::SizeUp() {
    if (!sizeUpEnabled_) return false;
    settings_.SelfScale += kScaleStep;
    // Geometry() reads the scale from the settings, so this must follow the change.
    narrow_ = Geometry().Narrow();
    sizeUpEnabled_ =
        CanSizeUp(settings_.SelfScale, settings_.SelfVideoWidth, settings_.SelfVideoHeight);
    // The scale just left is one step below, so the way back is open.
    sizeDownEnabled_ = true;
    return true;
}

bool MainWindowSizing::SizeDown() {
    // The second test keeps the unsigned scale from wrapping: 20 minus 25 would become a huge
    // number.
    if (!sizeDownEnabled_ || settings_.SelfScale < kScaleStep) return false;
    settings_.SelfScale -= kScaleStep;
    narrow_ = Geometry().Narrow();
    sizeDownEnabled_ =
        CanSizeDown(settings_.SelfScale, settings_.SelfVideoWidth, settings_.SelfVideoHeight);
    sizeUpEnabled_ = true;
    return true;
}

const ButtonFace& MainWindowSizing::ExStyleButton() const {
    return ExStyleButtonFace(advanced_ ? ExStyleFace::Advanced : ExStyleFace::Simple);
}

MainWindowGeometry MainWindowSizing::Geometry() const {
    return MainWindowGeometry::For(settings_.SelfScale, settings_.SelfVideoWidth,
                                   settings_.SelfVideoHeight);
}

}  // namespace vorma
