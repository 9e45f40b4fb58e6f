// The window that shows the partner's picture during a call: a skinned frame around the
// scaled picture, the two scale buttons and the scale label. Dragged by any point and
// snapped to the other windows; only the end of the call closes it.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "video/DrawPicture.h"

namespace vorma {

class ImageButton;
class WindowDragger;
class WindowLayout;

inline constexpr int kCommandSizeUp = 4003;
inline constexpr int kCommandSizeDown = 4004;

class PartnerView : public QWidget {
    Q_OBJECT
  public:
    // `width` x `height` is the partner picture format; `partnerScale` is the stored
    // scale, changed by the buttons; `statsRefresh` is called after a scale change.
    PartnerView(QWidget* owner, WindowLayout& layout, std::uint32_t& partnerScale, int width,
                int height, std::function<void()> statsRefresh = {});
    ~PartnerView() override;

    int PictureWidth() const { return width_; }
    int PictureHeight() const { return height_; }
    std::uint8_t* PictureBuffer() { return picture_.empty() ? nullptr : picture_.data(); }
    std::size_t BufferSize() const { return picture_.size(); }
    bool HasPicture() const { return hasPicture_; }
    // After a picture was decoded into PictureBuffer: repaints the picture.
    void SetHasPicture();
    // Copies a decoded picture (at most BufferSize bytes) and repaints it.
    void ShowPicture(const std::uint8_t* bits, std::size_t size);

    // Commands 4003 and 4004.
    void OnCommand(int command);
    ImageButton* SizeUpButton() const { return sizeUp_; }
    ImageButton* SizeDownButton() const { return sizeDown_; }
    WindowDragger* Dragger() const { return dragger_; }
    QRect PictureRect() const;
    // The window size for the current scale.
    QSize ScaledWindowSize() const;
    // Double-click or F: the picture fills the screen, in its proportions; again (or
    // Escape) brings the window back at its place and scale.
    void ToggleFullScreen();
    bool IsFullScreen() const { return fullScreen_; }
    QRect FullScreenPictureRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Record();
    void PlaceButtons();
    void PaintFrame(QPainter& painter);
    void PaintFullScreen(QPainter& painter);
    // Whether the size-up button may take one more step (CanPartnerSizeUp on this screen).
    bool CanGrow() const;

    WindowLayout& layout_;
    std::uint32_t& scale_;
    const int width_;
    const int height_;
    std::function<void()> statsRefresh_;
    std::vector<std::uint8_t> picture_;
    PictureImage image_;
    bool hasPicture_ = false;
    bool pictureChanged_ = false;  // picture_ holds a picture image_ has not taken yet
    bool fullScreen_ = false;
    ImageButton* sizeUp_;
    ImageButton* sizeDown_;
    WindowDragger* dragger_;
    QPixmap top_, left_, right_, bottom_, topLeft_, topRight_, bottomLeft_, bottomRight_;
};

}  // namespace vorma
