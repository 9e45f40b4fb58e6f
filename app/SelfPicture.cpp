#include "app/SelfPicture.h"

namespace vorma {
namespace {

const QColor kPictureColour(49, 156, 255);
constexpr int kPictureLeft = 20, kPictureTop = 25;

}  // namespace

void SelfPicture::Paint(QPainter& painter) {
    CaptureDevice& camera = media_.Camera();
    const bool sending = media_.VideoSending();
    const std::uint32_t scale = settings_.SelfScale;
    const int width = static_cast<int>(settings_.SelfVideoWidth);
    const int height = static_cast<int>(settings_.SelfVideoHeight);
    const QRect area(kPictureLeft, kPictureTop,
                     static_cast<int>(scale * settings_.SelfVideoWidth / 100u),
                     static_cast<int>(scale * settings_.SelfVideoHeight / 100u));
    // Unscaled, the picture goes straight from its buffer into the window's image, only
    // where the window repaints. Without a camera the main window draws its placeholder and
    // never asks for this.
    if (camera.IsActive() && CanDrawPictureDirect(painter, scale)) {
        bool drawn = false;
        const auto draw = [&](const std::uint8_t* bits, std::size_t size) {
            drawn = DrawPictureDirect(painter, width, height, bits, size, scale);
        };
        if (((sending && camera.ReadReconstruction(draw)) || camera.ReadCaptureBuffer(draw)) &&
            drawn)
            return;
    }
    // Otherwise converted once per picture: the status band and other parts of the window
    // repaint the picture too.
    const auto take = [&](const std::uint8_t* bits, std::size_t size) {
        image_.Assign(width, height, bits, size);
    };
    const bool picture = camera.IsActive() &&
                         ((sending && camera.ReadReconstructionIfNew(stamp_, take)) ||
                          camera.ReadCaptureBufferIfNew(stamp_, take)) &&
                         !image_.IsNull();
    // A picture that covers the whole area needs no background.
    if (!picture || image_.Image().size() != QSize(width, height))
        painter.fillRect(area, kPictureColour);
    if (picture) image_.Draw(painter, scale);
}

}  // namespace vorma
