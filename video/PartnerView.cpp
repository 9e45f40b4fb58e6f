/*
 * Shows the partner's picture in a frameless, skinned window that can be resized in steps or fill
 * the screen. ShowPicture copies the bytes into a buffer of fixed size and asks for a repaint;
 * painting then either draws from that buffer directly or converts it into a kept image first. A
 * flag marks the kept image as out of date, so it is converted at most once per picture. Window
 * size, picture area and button places all follow from the scale, so the scale must change before
 * they are worked out. The window's place is recorded in the layout on moves and resizes, except
 * in full screen.
 */
#include "video/PartnerView.h"

#include "ui/ScreenPlace.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cstring>

#include "video/DrawPicture.h"
#include "ui/ImageButton.h"
#include "ui/SkinImages.h"
#include "ui/ViewScale.h"
#include "ui/WindowDragger.h"
#include "ui/WindowLayout.h"

namespace vorma {
namespace {

constexpr int kBorder = 20;
constexpr int kTopHeight = 25;
constexpr int kBottomHeight = 32;
constexpr int kTileWidth = 50;
constexpr int kTileHeight = 50;
constexpr QSize kButtonSize(36, 13);
const QColor kPictureBlue(49, 156, 255);
const QColor kLabelColour(235, 231, 254);
// Partner pictures beyond this are not shown; the call's media checks this before.
constexpr int kMaxSide = 4096;

bool ValidSize(int w, int h) {
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide;
}

}  // namespace

// Width and height are checked as a pair: if either is out of range both become 0, which leaves an
// empty buffer and a window that is only frame.
PartnerView::PartnerView(QWidget* owner, WindowLayout& layout, std::uint32_t& partnerScale,
                         int width, int height, std::function<void()> statsRefresh)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint),
      layout_(layout),
      scale_(partnerScale),
      width_(ValidSize(width, height) ? width : 0),
      height_(ValidSize(width, height) ? height : 0),
      statsRefresh_(std::move(statsRefresh)) {
    setObjectName(QStringLiteral("ParentViewClass"));
    setWindowTitle(QStringLiteral("Partner View"));
    // Qt does not clear the background before painting, so the frame stays on screen when only the
    // picture is repainted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    top_ = LoadSkinBitmap(103);
    left_ = LoadSkinBitmap(104);
    right_ = LoadSkinBitmap(105);
    topLeft_ = LoadSkinBitmap(101);
    topRight_ = LoadSkinBitmap(102);
    bottom_ = LoadSkinBitmap(500);
    bottomLeft_ = LoadSkinBitmap(501);
    bottomRight_ = LoadSkinBitmap(502);

    sizeUp_ = new ImageButton(QStringLiteral("sizeup"), kCommandSizeUp, LoadSkinBitmap(110),
                              QStringLiteral("Increase Screen Size"), this);
    sizeDown_ = new ImageButton(QStringLiteral("sizedown"), kCommandSizeDown, LoadSkinBitmap(114),
                                QStringLiteral("Decrease Screen Size"), this);
    for (ImageButton* b : {sizeUp_, sizeDown_}) {
        b->resize(kButtonSize);
        connect(b, &ImageButton::CommandTriggered, this, &PartnerView::OnCommand);
    }
    const auto w = static_cast<std::uint32_t>(width_), h = static_cast<std::uint32_t>(height_);
    sizeUp_->setEnabled(CanGrow());
    sizeDown_->setEnabled(CanSizeDown(scale_, w, h));

    // The buffer's size is set here for the view's life; 320 x 240 takes 960 * 240 = 230400 bytes.
    // An empty buffer is how the other methods tell that there is no valid size.
    picture_.assign(PaddedRowBytes(width_) * static_cast<std::size_t>(height_), 0);
    dragger_ = new WindowDragger(this, [this](const QRect& proposed) {
        return ToQRect(layout_.Moving(ViewWindow::Partner, ToSnapRect(proposed)));
    });
    const SnapRect at = layout_.Recorded(ViewWindow::Partner);
    // Only the recorded corner is used; the size comes from the current scale.
    setGeometry(QRect(QPoint(at.left, at.top), ScaledWindowSize()));
    KeepReachable(this);
    // A hidden window gets its move and resize events only when shown.
    PlaceButtons();
    Record();
}

PartnerView::~PartnerView() = default;

// At scale 100 a 320 x 240 picture gives a window of 320 + 40 = 360 by 240 + 25 + 32 = 297.
QSize PartnerView::ScaledWindowSize() const {
    return {
        static_cast<int>(ScaledLength(scale_, static_cast<std::uint32_t>(width_))) + 2 * kBorder,
        static_cast<int>(ScaledLength(scale_, static_cast<std::uint32_t>(height_))) + kTopHeight +
            kBottomHeight};
}

QRect PartnerView::PictureRect() const {
    return QRect(kPictureLeft, kPictureTop,
                 static_cast<int>(ScaledLength(scale_, static_cast<std::uint32_t>(width_))),
                 static_cast<int>(ScaledLength(scale_, static_cast<std::uint32_t>(height_))));
}

// The new bytes must already be in the buffer. Conversion is left to the next paint, so pictures
// that arrive faster than the window repaints are not converted in vain.
void PartnerView::SetHasPicture() {
    hasPicture_ = true;
    pictureChanged_ = true;
    update(fullScreen_ ? FullScreenPictureRect() : PictureRect());
}

void PartnerView::ShowPicture(const std::uint8_t* bits, std::size_t size) {
    if (!bits || picture_.empty()) return;
    // Extra input is cut off. Short input replaces only the start of the buffer, which is the
    // bottom lines, and the lines above keep the previous picture.
    std::memcpy(picture_.data(), bits, std::min(size, picture_.size()));
    SetHasPicture();
}

void PartnerView::OnCommand(int command) {
    if (command != kCommandSizeUp && command != kCommandSizeDown) return;
    const auto w = static_cast<std::uint32_t>(width_), h = static_cast<std::uint32_t>(height_);
    // The buttons are disabled at the limits; a command that arrives anyway is refused.
    if (fullScreen_ || (command == kCommandSizeUp ? !CanGrow() : !CanSizeDown(scale_, w, h)))
        return;
    // The new scale has to be in place first, since the window size, the buttons and both limits
    // below are computed from it.
    scale_ = command == kCommandSizeUp ? scale_ + kScaleStep : scale_ - kScaleStep;
    resize(ScaledWindowSize());
    PlaceButtons();
    Record();
    sizeUp_->setEnabled(CanGrow());
    sizeDown_->setEnabled(CanSizeDown(scale_, w, h));
    update();
    // Called last, when the window already has its new size and recorded place.
    if (statsRefresh_) statsRefresh_();
}

bool PartnerView::CanGrow() const {
    const QScreen* s = screen();
    const QSize room = s ? s->availableGeometry().size() : QSize(kMaxViewWidth, kMaxViewHeight);
    // The frame takes 2 * 20 = 40 pixels across and 25 + 32 = 57 down, which the limit has to
    // count along with the scaled picture.
    return CanPartnerSizeUp(scale_, static_cast<std::uint32_t>(width_),
                            static_cast<std::uint32_t>(height_), 2 * kBorder,
                            kTopHeight + kBottomHeight, static_cast<std::uint32_t>(room.width()),
                            static_cast<std::uint32_t>(room.height()));
}

void PartnerView::ToggleFullScreen() {
    // The flag is set before the window grows, so the move and resize events this brings do not
    // overwrite the recorded place with the full-screen one.
    fullScreen_ = !fullScreen_;
    sizeUp_->setVisible(!fullScreen_);
    sizeDown_->setVisible(!fullScreen_);
    if (fullScreen_) {
        showFullScreen();
        // Where no window manager does it, the window takes the screen itself.
        if (const QScreen* s = screen()) setGeometry(s->geometry());
        raise();
        activateWindow();
    } else {
        showNormal();
        // Back where it was, at its size for the scale.
        const SnapRect at = layout_.Recorded(ViewWindow::Partner);
        setGeometry(QRect(QPoint(at.left, at.top), ScaledWindowSize()));
    }
    update();
}

QRect PartnerView::FullScreenPictureRect() const {
    // As large as the screen allows, in the picture's own proportions, centred.
    if (width_ <= 0 || height_ <= 0) return rect();
    // On a 1920 x 1080 screen a 320 x 240 picture becomes 1440 x 1080, placed at x = (1920 - 1440)
    // / 2 = 240, y = 0.
    const QSize fitted = QSize(width_, height_).scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void PartnerView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) ToggleFullScreen();
}

void PartnerView::keyPressEvent(QKeyEvent* event) {
    // F switches both ways, while Escape only leaves full screen; in the normal window it goes on
    // to QWidget like other keys.
    if (event->key() == Qt::Key_F || (event->key() == Qt::Key_Escape && fullScreen_)) {
        ToggleFullScreen();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PartnerView::PaintFullScreen(QPainter& painter) {
    // The whole window is filled first because the picture may leave bars at the sides or above
    // and below.
    painter.fillRect(rect(), Qt::black);
    const QRect picture = FullScreenPictureRect();
    if (!hasPicture_ || picture_.empty()) {
        painter.fillRect(picture, kPictureBlue);
        return;
    }
    if (pictureChanged_) {
        image_.Assign(width_, height_, picture_.data(), picture_.size());
        pictureChanged_ = false;
    }
    image_.DrawInto(painter, picture);
}

void PartnerView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (fullScreen_) {
        PaintFullScreen(painter);
        return;
    }
    const QRect picture = PictureRect();
    // A new picture repaints the picture only; the frame is left as it is.
    if (!picture.contains(event->rect())) PaintFrame(painter);
    if (hasPicture_ && !picture_.empty()) {
        // Unscaled, the picture goes straight into the window's image; scaled, it is
        // converted once per picture, however often it is painted.
        if (DrawPictureDirect(painter, width_, height_, picture_.data(), picture_.size(), scale_))
            return;
        // The direct way above returns without clearing the flag, so a later change of scale or to
        // full screen still converts the newest picture.
        if (pictureChanged_) {
            image_.Assign(width_, height_, picture_.data(), picture_.size());
            pictureChanged_ = false;
        }
        // Above full size the partner's picture is smoothed rather than blown up in blocks.
        if (scale_ > 100)
            image_.DrawInto(painter, picture);
        else
            image_.Draw(painter, scale_);
    } else if (!picture.isEmpty()) {
        // Until the first picture arrives a blue box stands in its place. The one-pixel outline
        // would fall just outside the rectangle at the right and bottom, so the box is drawn one
        // pixel smaller.
        painter.setPen(Qt::black);
        painter.setBrush(kPictureBlue);
        painter.drawRect(picture.adjusted(0, 0, -1, -1));
    }
}

void PartnerView::PaintFrame(QPainter& painter) {
    const int W = width(), H = height();
    // One tile more than the whole ones covers the remainder: a width of 360 takes 360 / 50 + 1 =
    // 8 tiles, or 400 pixels, and the window cuts off the rest.
    TileAcross(painter, top_, {0, 0}, W / kTileWidth + 1);
    TileDown(painter, left_, {0, 0}, H / kTileHeight + 1);
    TileDown(painter, right_, {W - kBorder, 0}, H / kTileHeight + 1);
    TileAcross(painter, bottom_, {0, H - kBottomHeight}, W / kTileWidth + 1);
    // The corners come after the strips because they cover the strips' ends.
    if (!topLeft_.isNull()) painter.drawPixmap(0, 0, topLeft_);
    if (!topRight_.isNull()) painter.drawPixmap(W - kBorder, 0, topRight_);
    if (!bottomLeft_.isNull()) painter.drawPixmap(0, H - kBottomHeight, bottomLeft_);
    if (!bottomRight_.isNull()) painter.drawPixmap(W - kBorder, H - kBottomHeight, bottomRight_);

    painter.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    painter.setPen(kLabelColour);
    // The rectangle reaches past the window, but with left and top alignment and no clipping only
    // its corner matters. Scale 150 reads "150%".
    painter.drawText(QRect(92, H - 21, W, H), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                     QStringLiteral("%1%").arg(scale_));
}

void PartnerView::closeEvent(QCloseEvent* event) {
    // The partner view belongs to the call; it closes when the call ends.
    event->ignore();
}

void PartnerView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    Record();
}

void PartnerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // In full screen the buttons are hidden and their places would not fit; leaving it resizes the
    // window again.
    if (fullScreen_) return;
    PlaceButtons();
    Record();
}

void PartnerView::PlaceButtons() {
    const int ph = static_cast<int>(ScaledLength(scale_, static_cast<std::uint32_t>(height_)));
    // The picture ends at 25 + ph, so the buttons start 11 pixels into the 32-pixel bottom strip
    // and, 13 high, stay inside it. The second starts at 12 + 36 = 48, right beside the first.
    sizeUp_->setGeometry(QRect(QPoint(12, ph + 36), kButtonSize));
    sizeDown_->setGeometry(QRect(QPoint(48, ph + 36), kButtonSize));
}

void PartnerView::Record() {
    // Full screen is no place to remember or to snap to.
    if (fullScreen_) return;
    // The constructor and the way back from full screen read this corner to place the window.
    layout_.Record(ViewWindow::Partner, ToSnapRect(frameGeometry()));
}

}  // namespace vorma
