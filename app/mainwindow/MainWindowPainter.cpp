/*
 * Draws the main window from its skin pieces in layers: frame, title and scale label, the advanced
 * strip, then the picture or its placeholder, and the status text on top. Paint derives the
 * geometry from the state it is given and uses the dirty rectangle to leave out layers the update
 * does not touch. StatusBandRect and PictureUpdateRect tell the window what to invalidate, so they
 * have to agree with where the drawing methods put things.
 */
#include "app/mainwindow/MainWindowPainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <utility>

#include "ui/SkinImages.h"

namespace vorma {

namespace {

// Enough copies to cover `length`, and one more.
void TileRow(QPainter& p, const QPixmap& tile, int y, int length) {
    const int step = LogicalSize(tile).width();
    // The test keeps a tile without width from causing a division by zero. A length of 680 with a
    // 50-pixel tile gives 680 / 50 + 1 = 14 copies.
    if (step > 0) TileAcross(p, tile, QPoint(0, y), length / step + 1);
}

void TileColumn(QPainter& p, const QPixmap& tile, int x, int length) {
    const int step = LogicalSize(tile).height();
    if (step > 0) TileDown(p, tile, QPoint(x, 0), length / step + 1);
}

}  // namespace

MainWindowSkin MainWindowSkin::Load(qreal dpr) {
    MainWindowSkin s;
    s.topLeft = LoadSkinBitmap(101, dpr);
    s.topRight = LoadSkinBitmap(102, dpr);
    s.top = LoadSkinBitmap(103, dpr);
    s.left = LoadSkinBitmap(104, dpr);
    s.right = LoadSkinBitmap(105, dpr);
    s.bottom = LoadSkinBitmap(106, dpr);
    s.bottomLeft = LoadSkinBitmap(107, dpr);
    s.bottomRight = LoadSkinBitmap(108, dpr);
    s.titleActive = LoadSkinBitmap(117, dpr);
    s.titleInactive = LoadSkinBitmap(701, dpr);
    s.strip = LoadSkinBitmap(300, dpr);
    s.stripLeftNarrow = LoadSkinBitmap(122, dpr);
    s.stripLeft = LoadSkinBitmap(301, dpr);
    s.stripRight = LoadSkinBitmap(302, dpr);
    s.placeholder = LoadSkinBitmap(147, dpr);
    return s;
}

// The heights are measured from the font members, not the moved-from parameters, so the class has
// to declare the fonts before the heights.
MainWindowPainter::MainWindowPainter(MainWindowSkin skin, QFont fixedFont, QFont textFont)
    : skin_(std::move(skin)),
      fixedFont_(std::move(fixedFont)),
      textFont_(std::move(textFont)),
      textHeight_(QFontMetrics(textFont_).height()),
      fixedHeight_(QFontMetrics(fixedFont_).height()) {}

int MainWindowPainter::TextHeight() const {
    return textHeight_;
}

// With a picture 480 high and text 16 high the band runs from y 486 to 504, which is the picture's
// last row. The corners of a QRect are inclusive, hence the -1.
QRect MainWindowPainter::StatusBandRect(const MainWindowGeometry& g) const {
    const int ph = static_cast<int>(g.pictureHeight);
    // From the top of the band, which the text's raised white copy also reaches, so that
    // clearing the status leaves none of it behind.
    const int top = ph + 22 - TextHeight();
    return QRect(QPoint(20, top), QPoint(static_cast<int>(g.pictureWidth) + 20 - 1, ph + 25 - 1));
}

QRect MainWindowPainter::PictureUpdateRect(const MainWindowGeometry& g, bool statusShown) const {
    QRect r = g.PictureRect();
    // Ends one row above the band, so new pictures arriving under a status text do not make Paint
    // draw that text again.
    if (statusShown) r.setBottom(StatusBandRect(g).top() - 1);
    return r;
}

void MainWindowPainter::Paint(QPainter& p, const MainWindowPaintState& state,
                              const PictureDrawer& drawPicture) const {
    const MainWindowGeometry g =
        MainWindowGeometry::For(state.scale, state.videoWidth, state.videoHeight);
    // A new own picture repaints just its area, which the picture covers whole: the frame,
    // title and scale label around it (the label's text layout above all) are left alone.
    const bool pictureOnly = !state.dirty.isEmpty() && g.PictureRect().contains(state.dirty);
    if (!pictureOnly) {
        PaintFrame(p, g);
        // Has to follow the frame, whose tiles along the top edge would otherwise cover the title.
        p.drawPixmap(10, 5, state.active ? skin_.titleActive : skin_.titleInactive);

        p.setFont(fixedFont_);
        p.setPen(kScaleLabelColour);
        const QPoint label = ScaleLabelPos(g);
        p.drawText(QRect(label, QSize(g.width - label.x(), fixedHeight_)),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   QStringLiteral("%1%").arg(state.scale));

        if (state.advanced) PaintStrip(p, g);
    }
    PaintPicture(p, g, state, drawPicture);
    // The picture is painted before this and may have covered the band, so the text is drawn again
    // whenever the update touches it.
    if (state.statusShown && (state.dirty.isEmpty() || state.dirty.intersects(StatusBandRect(g))))
        PaintStatus(p, g, state);
}

// The tiles run the full length of each edge and spill into the corners, so the corner pieces have
// to come last. H is the base height, which leaves the bottom edge in place when the advanced
// strip is added below it.
void MainWindowPainter::PaintFrame(QPainter& p, const MainWindowGeometry& g) const {
    const int W = g.width, H = g.baseHeight;
    TileRow(p, skin_.top, 0, W);
    TileColumn(p, skin_.left, 0, H);
    // Positions use the logical size, because a pixmap made for a high pixel ratio has more device
    // pixels than it takes up in the window.
    TileColumn(p, skin_.right, W - LogicalSize(skin_.right).width(), H);
    TileRow(p, skin_.bottom, H - LogicalSize(skin_.bottom).height(), W);
    p.drawPixmap(0, 0, skin_.topLeft);
    p.drawPixmap(W - LogicalSize(skin_.topRight).width(), 0, skin_.topRight);
    p.drawPixmap(0, H - LogicalSize(skin_.bottomLeft).height(), skin_.bottomLeft);
    const QSize br = LogicalSize(skin_.bottomRight);
    p.drawPixmap(W - br.width(), H - br.height(), skin_.bottomRight);
}

void MainWindowPainter::PaintStrip(QPainter& p, const MainWindowGeometry& g) const {
    const int H = g.baseHeight;
    TileRow(p, skin_.strip, H, g.width);
    // The same Narrow() test places the two strip buttons, so image and buttons switch together at
    // a width of 280.
    p.drawPixmap(0, H, g.Narrow() ? skin_.stripLeftNarrow : skin_.stripLeft);
    p.drawPixmap(g.width - LogicalSize(skin_.stripRight).width(), H, skin_.stripRight);
}

void MainWindowPainter::PaintPicture(QPainter& p, const MainWindowGeometry& g,
                                     const MainWindowPaintState& state,
                                     const PictureDrawer& drawPicture) const {
    p.setBrush(kPictureColour);
    if (state.cameraActive) {
        // A live picture takes the place of both the fill and the placeholder, so the callback has
        // to cover the whole picture area; nothing is erased before it.
        if (drawPicture) drawPicture(p, state.scale);
        return;
    }
    p.fillRect(g.PictureRect(), kPictureColour);
    const QSize ps = LogicalSize(skin_.placeholder);
    // Dividing by 200 gives half the scaled picture: 100 * 640 / 200 = 320, so a placeholder 100
    // wide starts at 320 - 50 + 20 = 290, where 20 is the left border.
    const int x = static_cast<int>(state.scale * state.videoWidth / 200) - ps.width() / 2 + 20;
    const int y = static_cast<int>(state.scale * state.videoHeight / 200) - ps.height() / 2 + 25;
    p.drawPixmap(x, y, skin_.placeholder);
    if (state.cameraLost) {
        const QRect below(20, y + ps.height() + 4, static_cast<int>(g.pictureWidth),
                          TextHeight() + 2);
        p.setPen(Qt::white);
        p.drawText(below, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, kCameraLostText);
    }
}

// Without a live picture the area already has the picture colour from PaintPicture, so only the
// live case needs the fill.
void MainWindowPainter::PaintStatus(QPainter& p, const MainWindowGeometry& g,
                                    const MainWindowPaintState& state) const {
    const int pw = static_cast<int>(g.pictureWidth), ph = static_cast<int>(g.pictureHeight);
    const int th = TextHeight();
    // Over a live picture the text gets a band of the picture colour to stay readable.
    if (state.cameraActive)
        p.fillRect(QRect(QPoint(20, ph + 22 - th), QPoint(pw + 20 - 1, ph + 25 - 1)),
                   kPictureColour);
    // The shadow starts at y = ph + 23 - th, and the white copy one pixel further up and left,
    // which puts its top exactly on the first row of StatusBandRect.
    const QRect text(QPoint(26, ph + 23 - th), QPoint(pw + 20 - 1, ph + 25 - 1));
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    p.setFont(textFont_);
    p.setPen(kStatusShadowColour);
    p.drawText(text, flags, state.statusText);
    p.setPen(Qt::white);
    // Drawn second, so that the white text lies over its shadow.
    p.drawText(text.translated(-1, -1), flags, state.statusText);
}

}  // namespace vorma
