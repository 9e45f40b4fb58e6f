// Draws every skin picture and icon of the phone and writes them as PNG files, each once at
// its own size and once at twice that size (name@2x.png) for displays with a pixel ratio of 2.
// Run by hand after changing the art: skingen <output folder>; the output is committed under
// resources/skin/.
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// One dark palette with one accent; the accent is the colour of the picture area.
const QColor kFrame(0x1c, 0x20, 0x30);
// The shaded side: right and bottom lines of the frame, and the ground of the advanced strip.
const QColor kFrameDeep(0x15, 0x18, 0x24);
const QColor kOuter(0x0b, 0x0d, 0x14);
const QColor kRim(0x2e, 0x34, 0x4a);
// Drawn where the frame touches the picture area.
const QColor kInner(0x08, 0x0a, 0x10);
const QColor kAccent(49, 156, 255);
const QColor kAccentDeep(0x1f, 0x6c, 0xc4);
const QColor kText(0xe8, 0xea, 0xf2);
const QColor kTextDim(0x8a, 0x91, 0xa8);
const QColor kFace(0x2b, 0x31, 0x47);
const QColor kFaceBorder(0x40, 0x49, 0x66);
const QColor kFaceOff(0x20, 0x24, 0x33);
const QColor kFaceOffBorder(0x2a, 0x2f, 0x3e);
// BarsGlyph also recognises the disabled state by this colour, so no normal glyph colour may equal
// it.
const QColor kGlyphOff(0x4c, 0x52, 0x68);
const QColor kGreen(0x3c, 0xc1, 0x7a);
const QColor kRed(0xe5, 0x48, 0x4d);
const QColor kAmber(0xf0, 0xa6, 0x3a);
const QColor kWell(0x11, 0x14, 0x1e);

enum class State { Normal, Pressed, Disabled };

// Sized in pixels, so the text does not depend on the screen's DPI and grows with the painter's
// scale. Without hinting the letters keep the same proportions in both output sizes.
QFont Font(int pixelSize, bool bold = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Shrinks the font until `text` fits `width` pixels.
QFont FittedFont(const QString& text, int pixelSize, qreal width, bool bold = false) {
    QFont f = Font(pixelSize, bold);
    // Goes down a pixel at a time and stops at 6, even if the text is still too wide then.
    while (pixelSize > 6 && QFontMetricsF(f).horizontalAdvance(text) > width)
        f.setPixelSize(--pixelSize);
    return f;
}

// Both end points are included, hence the + 1: from 0 to w - 1 in one row covers w pixels, and
// equal ends give a single pixel.
void Line(QPainter& p, qreal x0, qreal y0, qreal x1, qreal y1, const QColor& c) {
    // Pixel rows and columns as filled rectangles stay crisp at any pixel ratio.
    p.fillRect(QRectF(x0, y0, x1 - x0 + 1, y1 - y0 + 1), c);
}

// ---- frame tiles ---------------------------------------------------------------------

// The outer border runs on the window's outside, a rim just inside it, and the inner line
// frames the picture area; every tile is flat so that the buttons sit on one colour.
void TopEdge(QPainter& p, int w) {
    // The ground comes first in each tile, as the lines are painted over it.
    p.fillRect(0, 0, w, 25, kFrame);
    Line(p, 0, 0, w - 1, 0, kOuter);
    Line(p, 0, 1, w - 1, 1, kRim);
    Line(p, 0, 24, w - 1, 24, kInner);
}
// The outer line is at column 0 and the picture area begins right of column 19; RightEdge mirrors
// this with a dark line in place of the rim.
void LeftEdge(QPainter& p, int h) {
    p.fillRect(0, 0, 20, h, kFrame);
    Line(p, 0, 0, 0, h - 1, kOuter);
    Line(p, 1, 0, 1, h - 1, kRim);
    Line(p, 19, 0, 19, h - 1, kInner);
}
void RightEdge(QPainter& p, int h) {
    p.fillRect(0, 0, 20, h, kFrame);
    Line(p, 0, 0, 0, h - 1, kInner);
    Line(p, 18, 0, 18, h - 1, kFrameDeep);
    Line(p, 19, 0, 19, h - 1, kOuter);
}
// The height is a parameter because the main window uses 62 and the partner view 32; the two lower
// lines are counted from the bottom.
void BottomEdge(QPainter& p, int w, int h) {
    p.fillRect(0, 0, w, h, kFrame);
    Line(p, 0, 0, w - 1, 0, kInner);
    Line(p, 0, h - 2, w - 1, h - 2, kFrameDeep);
    Line(p, 0, h - 1, w - 1, h - 1, kOuter);
}
void TopLeft(QPainter& p) {
    p.fillRect(0, 0, 20, 25, kFrame);
    Line(p, 0, 0, 19, 0, kOuter);
    Line(p, 0, 0, 0, 24, kOuter);
    Line(p, 1, 1, 19, 1, kRim);
    Line(p, 1, 1, 1, 24, kRim);
    // One pixel, the corner where the inner lines of the top and left edges meet.
    Line(p, 19, 24, 19, 24, kInner);
}
void TopRight(QPainter& p) {
    p.fillRect(0, 0, 20, 25, kFrame);
    Line(p, 0, 0, 19, 0, kOuter);
    Line(p, 0, 1, 18, 1, kRim);
    // Painted after the rim, whose last pixel at (18, 1) it covers, so the dark column runs
    // unbroken up to the outer line.
    Line(p, 18, 1, 18, 24, kFrameDeep);
    Line(p, 19, 0, 19, 24, kOuter);
    Line(p, 0, 24, 0, 24, kInner);
}
void BottomLeft(QPainter& p, int h) {
    // Brings the bottom lines along, but also an inner line across the whole of row 0, most of
    // which does not belong in a corner.
    BottomEdge(p, 20, h);
    Line(p, 0, 0, 0, h - 1, kOuter);
    // Ends at h - 3, because the two rows below belong to the dark and the outer line.
    Line(p, 1, 0, 1, h - 3, kRim);
    // Takes the inner line back to the one pixel at column 19 where the picture's corner is. This
    // also wipes the outer and rim pixels of row 0, which the last two lines put back.
    Line(p, 0, 0, 18, 0, kFrame);
    Line(p, 19, 0, 19, 0, kInner);
    Line(p, 1, 0, 1, 0, kRim);
    Line(p, 0, 0, 0, 0, kOuter);
}
void BottomRight(QPainter& p, int h) {
    BottomEdge(p, 20, h);
    Line(p, 18, 0, 18, h - 2, kFrameDeep);
    Line(p, 19, 0, 19, h - 1, kOuter);
    // Starts at 1 and ends at 17, so the corner pixel of the inner line and the two border columns
    // drawn before stay as they are.
    Line(p, 1, 0, 17, 0, kFrame);
    Line(p, 0, 0, 0, 0, kInner);
}

// ---- shared glyphs ----------------------------------------------------------------------

// A video camera: rounded body and a lens cone, centred on (cx, cy), `s` wide.
void CameraGlyph(QPainter& p, qreal cx, qreal cy, qreal s, const QColor& c) {
    // Saved and restored so that callers keep their own pen and brush.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // All measures are fractions of s. At s = 40 the body is 24.8 wide and 20 high, a gap of 1.6
    // follows, and the cone fills the remaining 13.6.
    const qreal bw = s * 0.62, bh = s * 0.5;
    const qreal x0 = cx - s / 2, y0 = cy - bh / 2;
    p.drawRoundedRect(QRectF(x0, y0, bw, bh), s * 0.1, s * 0.1);
    QPainterPath cone;
    cone.moveTo(x0 + bw + s * 0.04, cy - bh * 0.12);
    cone.lineTo(cx + s / 2, cy - bh * 0.48);
    cone.lineTo(cx + s / 2, cy + bh * 0.48);
    cone.lineTo(x0 + bw + s * 0.04, cy + bh * 0.12);
    cone.closeSubpath();
    p.drawPath(cone);
    p.restore();
}

// A telephone handset, `s` wide, centred on (cx, cy), turned by `angle` degrees.
void HandsetGlyph(QPainter& p, qreal cx, qreal cy, qreal s, qreal angle, const QColor& c) {
    p.save();
    // Moving first and rotating second turns the handset about its own centre; the shapes below
    // are then laid out around (0, 0).
    p.translate(cx, cy);
    p.rotate(angle);
    QPen pen(c, s * 0.2, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF arc(-s * 0.42, -s * 0.22, s * 0.84, s * 0.6);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. From 20 over
    // 140 degrees reaches 160, a bow over the top.
    p.drawArc(arc, 20 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The ear and mouth pieces, one under each end of the bow.
    p.drawRoundedRect(QRectF(-s * 0.5, -s * 0.02, s * 0.3, s * 0.24), s * 0.08, s * 0.08);
    p.drawRoundedRect(QRectF(s * 0.2, -s * 0.02, s * 0.3, s * 0.24), s * 0.08, s * 0.08);
    p.restore();
}

// ---- buttons ------------------------------------------------------------------------------

using Glyph = std::function<void(QPainter&, const QRectF&, State, const QColor&)>;

// Only the normal state uses the button's own colour; pressed is white and disabled grey for every
// button.
QColor GlyphColour(State s, const QColor& normal) {
    if (s == State::Disabled) return kGlyphOff;
    if (s == State::Pressed) return Qt::white;
    return normal;
}

// One image of a button: a rounded face on the frame colour, the glyph centred in it.
void ButtonFace(QPainter& p, const QRectF& r, State s, const QColor& glyphColour, const Glyph& g,
                const QColor& pressedFace = kAccentDeep, const QColor& background = kFrame) {
    // Covers the whole cell first, since the rounded corners leave some of it visible and the file
    // is stored without alpha.
    p.fillRect(r, background);
    // Half a pixel inwards, so that the border, one unit wide, fills whole pixels instead of
    // straddling two.
    const QRectF face = r.adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = kFace, border = kFaceBorder;
    if (s == State::Pressed) {
        fill = pressedFace;
        border = pressedFace.lighter(135);
    } else if (s == State::Disabled) {
        fill = kFaceOff;
        border = kFaceOffBorder;
    }
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // The limit of 3 applies to the 10 to 23 high buttons drawn here; a third of the height would
    // take over below 9.
    const qreal radius = qMin<qreal>(3.0, r.height() / 3.0);
    p.drawRoundedRect(face, radius, radius);
    // The pressed image moves its glyph one pixel down and right, as a key sinking in.
    const QRectF glyphArea = s == State::Pressed ? r.translated(1, 1) : r;
    g(p, glyphArea, s, GlyphColour(s, glyphColour));
}

void PowerGlyph(QPainter& p, const QRectF& r, State, const QColor& c) {
    const qreal d = r.height() * 0.52;
    const QRectF circle(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Starts at 120 degrees and sweeps 300, ending at 60, which leaves a gap of 60 degrees centred
    // on the top for the stroke below.
    p.drawArc(circle, 120 * 16, 300 * 16);
    p.drawLine(QPointF(r.center().x(), circle.top() - 1), QPointF(r.center().x(), r.center().y()));
}

// The flag comes first so that std::bind_front can fix it and leave the parameters Fixed expects.
// ChevronGlyph and BarsGlyph follow the same pattern.
void PlusMinusGlyph(bool plus, QPainter& p, const QRectF& r, const QColor& c) {
    const QPointF m = r.center();
    // Flat caps keep the arms at exactly 8 units.
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(m.x() - 4, m.y()), QPointF(m.x() + 4, m.y()));
    if (plus) p.drawLine(QPointF(m.x(), m.y() - 4), QPointF(m.x(), m.y() + 4));
}

void ChevronGlyph(bool down, QPainter& p, const QRectF& r, const QColor& c) {
    const QPointF m = r.center();
    const qreal dy = down ? 2 : -2;
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 2; ++i) {
        // Places the pair evenly about the centre. Pointing down, dy = 2: the first runs from -2.6
        // to its tip at -0.6, the second from 0.6 to 2.6. With dy = -2 the same figures are
        // mirrored.
        const qreal y = m.y() - dy * 0.8 + i * dy * 1.6 - dy / 2;
        QPolygonF v;
        v << QPointF(m.x() - 4, y) << QPointF(m.x(), y + dy) << QPointF(m.x() + 4, y);
        p.drawPolyline(v);
    }
}

void SlidersGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    const QPointF m = r.center();
    p.setPen(QPen(c, 1.2));
    // Doubled below, so the knobs sit at -5, 4 and -1 on rails reaching from -6 to 6.
    const qreal knobs[3] = {-2.5, 2.0, -0.5};
    for (int i = 0; i < 3; ++i) {
        const qreal y = m.y() - 3.5 + i * 3.5;
        p.drawLine(QPointF(m.x() - 6, y), QPointF(m.x() + 6, y));
        p.setBrush(c);
        p.drawEllipse(QPointF(m.x() + knobs[i] * 2, y), 1.4, 1.4);
    }
}

void BarsGlyph(bool open, QPainter& p, const QRectF& r, const QColor& c) {
    const QPointF m = r.center();
    p.setPen(Qt::NoPen);
    const qreal heights[4] = {4, 7, 5, 9};
    for (int i = 0; i < 4; ++i) {
        QColor bar = c;
        // The open variant marks its last bar with the accent. Pressed and disabled keep their
        // state colour, told apart by the colour itself because Fixed does not pass the state on.
        if (open && i == 3 && c != kGlyphOff) bar = c == Qt::white ? Qt::white : kAccent;
        p.setBrush(bar);
        p.drawRect(QRectF(m.x() - 7 + i * 3.8, m.y() + 4.5 - heights[i], 2.6, heights[i]));
    }
}

void InfoGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    const QPointF m = r.center();
    p.setPen(QPen(c, 1.1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(m, 5.2, 5.2);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(m.x(), m.y() - 2.4), 0.9, 0.9);
    p.drawRect(QRectF(m.x() - 0.7, m.y() - 0.8, 1.4, 3.9));
}

// A strip of `count` images of w x h stacked vertically: normal, pressed, disabled.
void ButtonStrip(QPainter& p, int w, int h, const QColor& glyphColour, const Glyph& g,
                 const QColor& pressedFace = kAccentDeep) {
    // The order is the layout of the file: image i starts at i * h, so the bitmap must be 3 * h
    // high, such as 69 for h = 23.
    const State states[3] = {State::Normal, State::Pressed, State::Disabled};
    for (int i = 0; i < 3; ++i)
        ButtonFace(p, QRectF(0, i * h, w, h), states[i], glyphColour, g, pressedFace);
}

// Minimize and close sit flush in the top-right corner: flat, carrying the frame's outer lines.
void CaptionStrip(QPainter& p, bool close) {
    const State states[3] = {State::Normal, State::Pressed, State::Disabled};
    for (int i = 0; i < 3; ++i) {
        const QRectF r(0, i * 18, 19, 18);
        p.fillRect(r, kFrame);
        // The area that lights up when pressed. It spares the two lines at the top, and for close
        // also the two columns at the right that carry the window's border.
        const QRectF hot = r.adjusted(1, 2, close ? -2 : -1, -1);
        // Normal and disabled differ only in glyph colour, as there is no button face here.
        if (states[i] == State::Pressed) p.fillRect(hot, close ? kRed : kAccentDeep);
        const QColor c = GlyphColour(states[i], kText);
        p.setPen(QPen(c, 1.5, Qt::SolidLine, Qt::RoundCap));
        const QPointF m = hot.center();
        if (close) {
            p.drawLine(QPointF(m.x() - 3.5, m.y() - 3.5), QPointF(m.x() + 3.5, m.y() + 3.5));
            p.drawLine(QPointF(m.x() - 3.5, m.y() + 3.5), QPointF(m.x() + 3.5, m.y() - 3.5));
        } else {
            p.drawLine(QPointF(m.x() - 4, m.y() + 3), QPointF(m.x() + 4, m.y() + 3));
        }
        // The border lines come last so that neither the pressed colour nor the glyph can cover
        // them.
        Line(p, 0, i * 18, 18, i * 18, kOuter);
        Line(p, 0, i * 18 + 1, close ? 17 : 18, i * 18 + 1, kRim);
        if (close) {
            Line(p, 17, i * 18 + 1, 17, i * 18 + 17, kFrameDeep);
            Line(p, 18, i * 18, 18, i * 18 + 17, kOuter);
        }
    }
}

// The 10 x 10 buttons of the advanced strip: a small square key with a dot.
void MiniStrip(QPainter& p) {
    const State states[3] = {State::Normal, State::Pressed, State::Disabled};
    for (int i = 0; i < 3; ++i) {
        const QRectF r(0, i * 10, 10, 10);
        const Glyph dot = [](QPainter& q, const QRectF& a, State, const QColor& c) {
            q.setPen(Qt::NoPen);
            q.setBrush(c);
            q.drawEllipse(a.center(), 1.8, 1.8);
        };
        // The small keys sit in the strip's wells.
        ButtonFace(p, r, states[i], kAccent, dot, kAccentDeep, kWell);
    }
}

// ---- title, strip, placeholder ------------------------------------------------------------

// Drawn opaque over the top edge's colour so that switching it needs no other repaint.
void Title(QPainter& p, bool active) {
    p.fillRect(0, 0, 112, 12, kFrame);
    const QColor logo = active ? kAccent : kGlyphOff;
    p.setPen(Qt::NoPen);
    p.setBrush(logo);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 11), 2.5, 2.5);
    // When inactive the camera takes the frame colour and looks cut out of the grey badge.
    CameraGlyph(p, 8, 6, 10, active ? Qt::white : kFrame);
    const QString text = QStringLiteral("Vorma VideoPhone");
    // 112 - 20 = 92 is the width of the text box below, which starts right of the badge.
    const QFont f = FittedFont(text, 10, 112 - 20, true);
    p.setFont(f);
    p.setPen(active ? kText : kTextDim);
    // The box is a unit taller than the picture at either end, which keeps the text centred on y =
    // 6 with more room for its height.
    p.drawText(QRectF(20, -1, 92, 14), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void StripTile(QPainter& p, int w) {
    p.fillRect(0, 0, w, 24, kFrameDeep);
    Line(p, 0, 0, w - 1, 0, kRim);
    Line(p, 0, 23, w - 1, 23, kOuter);
}

// Left end of the advanced strip: labels in front of the two small buttons, whose x positions
// (`settingsX`, `compressionX`) the window layout fixes.
void StripLeft(QPainter& p, int w, int settingsX, int compressionX, const QString& second) {
    // The tile comes first; labels, border lines and wells are laid over it.
    StripTile(p, w);
    Line(p, 0, 0, 0, 23, kOuter);
    Line(p, 1, 1, 1, 22, kRim);
    p.setPen(kTextDim);
    const QString first = QStringLiteral("Camera");
    // The box ends 4 before the button. With settingsX = 86 it runs from 4 to 82, and the text may
    // use 74 of its 78 units.
    p.setFont(FittedFont(first, 10, settingsX - 12));
    p.drawText(QRectF(4, 2, settingsX - 8, 20), Qt::AlignRight | Qt::AlignVCenter, first);
    // Skips the 10 wide button and a gap of 4. With 86 and 170 the second label gets 100 to 166,
    // again ending 4 before its button.
    const int secondLeft = settingsX + 14;
    p.setFont(FittedFont(second, 10, compressionX - secondLeft - 4));
    p.drawText(QRectF(secondLeft, 2, compressionX - secondLeft - 4, 20),
               Qt::AlignRight | Qt::AlignVCenter, second);
    // A faint well behind each small button.
    for (int x : {settingsX, compressionX}) {
        p.setPen(Qt::NoPen);
        p.setBrush(kWell);
        // 14 x 14, a margin of 2 around a button of 10 x 10.
        p.drawRoundedRect(QRectF(x - 2, 3, 14, 14), 3, 3);
    }
}

void StripRight(QPainter& p) {
    StripTile(p, 20);
    Line(p, 18, 1, 18, 22, kFrame);
    Line(p, 19, 0, 19, 23, kOuter);
}

void Placeholder(QPainter& p) {
    p.fillRect(0, 0, 128, 96, kAccent);
    // Slightly transparent, so some of the accent shows through and softens the white.
    const QColor ink(255, 255, 255, 230);
    CameraGlyph(p, 64, 38, 40, ink);
    // The stroke is drawn twice: first wide in the background colour, which cuts the camera apart,
    // then narrow in white. That leaves a gap of 1.75 on either side of the white line.
    p.setPen(QPen(kAccent, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(46, 58), QPointF(84, 20));
    p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(46, 58), QPointF(84, 20));
    p.setFont(Font(12, true));
    p.setPen(ink);
    p.drawText(QRectF(0, 66, 128, 20), Qt::AlignCenter, QStringLiteral("No camera"));
}

// ---- statistics background ------------------------------------------------------------------

void Well(QPainter& p, qreal x0, qreal x1, qreal y0, qreal y1) {
    // The border is centred half a pixel in, so both x0 and x1 are pixel columns of the outline:
    // 100 to 184 covers 85 columns.
    p.setPen(QPen(kRim, 1));
    p.setBrush(kWell);
    p.drawRoundedRect(QRectF(x0 + 0.5, y0 + 0.5, x1 - x0, y1 - y0), 3, 3);
}

void StatisticsBackground(QPainter& p) {
    p.fillRect(0, 0, 479, 270, kFrame);
    p.setPen(QPen(kOuter, 1));
    p.setBrush(Qt::NoBrush);
    // At half pixel positions the outline fills the outermost pixels of the 479 x 270 picture.
    p.drawRect(QRectF(0.5, 0.5, 478, 269));
    Line(p, 1, 1, 477, 1, kRim);

    // Cell columns are centred at these x; every field well is 84 wide around its centre.
    const int out = 142, in = 332, total = 422, half = 42;
    const QFont heading = Font(11, true);
    p.setFont(heading);
    p.setPen(kText);
    p.drawText(QRectF(out - 60, 3, 120, 16), Qt::AlignCenter, QStringLiteral("Outgoing"));
    p.drawText(QRectF(in - 60, 3, 120, 16), Qt::AlignCenter, QStringLiteral("Incoming"));
    p.drawText(QRectF(total - 45, 3, 90, 16), Qt::AlignCenter, QStringLiteral("Total"));
    // Between the two halves: the outgoing wells end at 184 and the incoming labels start at 200.
    Line(p, 190, 6, 190, 262, kRim);

    struct Group {
        const char* title;
        int audioY;  // first row; video at +15, the sum at +35
    };
    // The groups are 64 apart, and all their rows are offsets from audioY, so a whole group moves
    // by changing one number.
    const Group groups[3] = {
        {"Current traffic", 53}, {"Average traffic", 117}, {"Peak traffic", 181}};
    const int labelX[2] = {10, 200};
    const int fieldX[2] = {out, in};

    // Draws a row label for one half. Group titles start at the column's edge, the others 10
    // further in. The box ends 4 before the well: for the outgoing half, an ordinary label runs
    // from 20 to 96 and the well starts at 100.
    auto label = [&](int column, int y, const QString& text, bool group) {
        p.setFont(group ? Font(10, true) : Font(11));
        p.setPen(group ? kAccent : kTextDim);
        const int x = labelX[column] + (group ? 0 : 10);
        p.drawText(QRectF(x, y, fieldX[column] - half - 4 - x, 15),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
    };

    for (int c = 0; c < 2; ++c) {
        label(c, 23, QStringLiteral("Resolution"), false);
        Well(p, fieldX[c] - half, fieldX[c] + half, 22, 39);
        for (const Group& g : groups) {
            label(c, g.audioY - 14, QString::fromLatin1(g.title), true);
            label(c, g.audioY, QStringLiteral("Audio"), false);
            label(c, g.audioY + 15, QStringLiteral("Video"), false);
            // One well holds both the audio and the video row, with a rule between them; the sum
            // gets a well of its own further down.
            Well(p, fieldX[c] - half, fieldX[c] + half, g.audioY - 1, g.audioY + 31);
            Line(p, fieldX[c] - half + 4, g.audioY + 14, fieldX[c] + half - 4, g.audioY + 14, kRim);
            // The unlabelled sum line sits under a rule like the total of a column of figures.
            Line(p, labelX[c] + 10, g.audioY + 32, fieldX[c] - half - 6, g.audioY + 32, kRim);
            Well(p, fieldX[c] - half, fieldX[c] + half, g.audioY + 34, g.audioY + 51);
        }
        label(c, 241, QStringLiteral("Frames"), false);
        Well(p, fieldX[c] - half, fieldX[c] + half, 240, 257);
    }
    // The total column has traffic only, without wells for resolution or frames.
    for (const Group& g : groups) {
        Well(p, total - half, total + half, g.audioY - 1, g.audioY + 32);
        Line(p, total - half + 4, g.audioY + 15, total + half - 4, g.audioY + 15, kRim);
        Well(p, total - half, total + half, g.audioY + 34, g.audioY + 51);
    }
}

// ---- About ----------------------------------------------------------------------------------

void AboutBanner(QPainter& p) {
    // Runs from corner to corner, so the colour changes along the diagonal.
    QLinearGradient g(0, 0, 360, 72);
    g.setColorAt(0, kAccentDeep);
    g.setColorAt(1, kFrame);
    p.fillRect(0, 0, 360, 72, g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 36));
    // Reaches beyond the top and right edges, so only a part of the pale circle shows.
    p.drawEllipse(QPointF(330, 10), 60, 60);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(18, 16, 40, 40), 9, 9);
    // (38, 36) is the centre of the white tile: 18 + 20 and 16 + 20.
    CameraGlyph(p, 38, 36, 28, kAccentDeep);
    p.setPen(Qt::white);
    p.setFont(Font(24, true));
    p.drawText(QRectF(72, 10, 280, 32), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vorma"));
    p.setFont(Font(15));
    p.setPen(QColor(255, 255, 255, 210));
    p.drawText(QRectF(72, 38, 280, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("VideoPhone"));
}

void AboutPicture(QPainter& p) {
    p.fillRect(0, 0, 96, 96, kFrame);
    p.setPen(Qt::NoPen);
    p.setBrush(kFace);
    p.drawRoundedRect(QRectF(6, 12, 54, 42), 6, 6);
    p.drawRoundedRect(QRectF(36, 42, 54, 42), 6, 6);
    p.setBrush(kAccent);
    // Inset by 4 on each side, so the face colour stays visible as the phone's bezel. The glyph
    // positions further down, (33, 33) and (63, 63), are the centres of the two screens.
    p.drawRoundedRect(QRectF(10, 16, 46, 34), 4, 4);
    p.setBrush(kGreen);
    p.drawRoundedRect(QRectF(40, 46, 46, 34), 4, 4);
    CameraGlyph(p, 33, 33, 24, Qt::white);
    HandsetGlyph(p, 63, 63, 24, 0, Qt::white);
}

// ---- icons ----------------------------------------------------------------------------------

void AppIcon(QPainter& p, const QColor& tile, bool dot) {
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 7, 7);
    CameraGlyph(p, 16, 16, 22, Qt::white);
    // The green dot lies on a larger white one, leaving a ring of 1.5 that separates it from the
    // tile.
    if (dot) {
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(25, 25), 5, 5);
        p.setBrush(kGreen);
        p.drawEllipse(QPointF(25, 25), 3.5, 3.5);
    }
}

void RingIcon(QPainter& p, bool lit) {
    p.setPen(Qt::NoPen);
    p.setBrush(lit ? kGreen : kFace);
    p.drawEllipse(QRectF(1, 1, 30, 30));
    // The tilt changes sides between the two pictures, so swapping them makes the handset rock.
    HandsetGlyph(p, 16, 18, 18, lit ? -12 : 12, Qt::white);
    if (lit) {
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Both arcs are centred on 90 degrees, straight above the handset: 30 to 150 and 40 to
        // 140.
        p.drawArc(QRectF(9, 4, 14, 10), 30 * 16, 120 * 16);
        p.drawArc(QRectF(5, 1, 22, 14), 40 * 16, 100 * 16);
    }
}

// ---- the catalogue ----------------------------------------------------------------------------

struct Picture {
    QString name;
    int width;
    int height;
    std::function<void(QPainter&)> draw;
};

Picture Bitmap(int number, int w, int h, std::function<void(QPainter&)> draw) {
    return {QStringLiteral("bitmap%1").arg(number), w, h, std::move(draw)};
}
// Render recognises icons by this name prefix and keeps their transparency, so the prefix must not
// change on its own.
Picture Icon(int number, std::function<void(QPainter&)> draw) {
    return {QStringLiteral("icon%1").arg(number), 32, 32, std::move(draw)};
}

// Adapts glyphs that only need a colour to the Glyph signature by dropping the state. PowerGlyph
// already takes the state and is passed directly.
Glyph Fixed(std::function<void(QPainter&, const QRectF&, const QColor&)> f) {
    return [f](QPainter& p, const QRectF& r, State, const QColor& c) { f(p, r, c); };
}

// Names every picture with its size and drawing function. The number becomes the file name, so it
// must be unique within its kind, or the later picture overwrites the earlier. The size given must
// match what the function paints: three images high for strips, and for the bitmaps fully covered.
std::vector<Picture> Catalogue() {
    std::vector<Picture> all;
    // Main window frame: top 25 high, sides 20 wide, bottom 62 high; edge tiles 50 long.
    all.push_back(Bitmap(101, 20, 25, TopLeft));
    all.push_back(Bitmap(102, 20, 25, TopRight));
    all.push_back(Bitmap(103, 50, 25, [](QPainter& p) { TopEdge(p, 50); }));
    all.push_back(Bitmap(104, 20, 50, [](QPainter& p) { LeftEdge(p, 50); }));
    all.push_back(Bitmap(105, 20, 50, [](QPainter& p) { RightEdge(p, 50); }));
    all.push_back(Bitmap(106, 50, 62, [](QPainter& p) { BottomEdge(p, 50, 62); }));
    all.push_back(Bitmap(107, 20, 62, [](QPainter& p) { BottomLeft(p, 62); }));
    all.push_back(Bitmap(108, 20, 62, [](QPainter& p) { BottomRight(p, 62); }));
    // Partner view's own bottom: 32 high.
    all.push_back(Bitmap(500, 50, 32, [](QPainter& p) { BottomEdge(p, 50, 32); }));
    all.push_back(Bitmap(501, 20, 32, [](QPainter& p) { BottomLeft(p, 32); }));
    all.push_back(Bitmap(502, 20, 32, [](QPainter& p) { BottomRight(p, 32); }));

    all.push_back(Bitmap(117, 112, 12, [](QPainter& p) { Title(p, true); }));
    all.push_back(Bitmap(701, 112, 12, [](QPainter& p) { Title(p, false); }));

    // Advanced-mode strip, 24 high: tile, the two left ends and the right end.
    all.push_back(Bitmap(300, 50, 24, [](QPainter& p) { StripTile(p, 50); }));
    // The button positions 86 and 170 must agree with the window layout; the narrower variant
    // below uses 56 and 140.
    all.push_back(Bitmap(301, 200, 24, [](QPainter& p) {
        StripLeft(p, 200, 86, 170, QStringLiteral("Compression"));
    }));
    all.push_back(Bitmap(122, 160, 24,
                         [](QPainter& p) { StripLeft(p, 160, 56, 140, QStringLiteral("Codec")); }));
    all.push_back(Bitmap(302, 20, 24, StripRight));

    all.push_back(Bitmap(147, 128, 96, Placeholder));
    all.push_back(Bitmap(127, 479, 270, StatisticsBackground));
    all.push_back(Bitmap(148, 360, 72, AboutBanner));
    all.push_back(Bitmap(149, 96, 96, AboutPicture));

    // Button strips: normal, pressed, disabled, each of the button's size.
    all.push_back(Bitmap(143, 19, 54, [](QPainter& p) { CaptionStrip(p, false); }));
    all.push_back(Bitmap(144, 19, 54, [](QPainter& p) { CaptionStrip(p, true); }));
    all.push_back(Bitmap(109, 36, 69, [](QPainter& p) {
        // The glyph is a lighter red and the pressed face a darker one, so the white pressed glyph
        // stands out.
        ButtonStrip(p, 36, 23, kRed.lighter(115), PowerGlyph, kRed.darker(130));
    }));
    all.push_back(Bitmap(110, 36, 39, [](QPainter& p) {
        ButtonStrip(p, 36, 13, kText, Fixed(std::bind_front(PlusMinusGlyph, true)));
    }));
    all.push_back(Bitmap(114, 36, 39, [](QPainter& p) {
        ButtonStrip(p, 36, 13, kText, Fixed(std::bind_front(PlusMinusGlyph, false)));
    }));
    // For the 36 x 16 buttons, whose bitmaps are 48 high. It captures by value because the
    // returned function runs after its arguments are gone.
    const auto strip16 = [](QColor colour, Glyph g, QColor pressed = kAccentDeep) {
        return [colour, g, pressed](QPainter& p) { ButtonStrip(p, 36, 16, colour, g, pressed); };
    };
    all.push_back(Bitmap(118, 36, 48, strip16(kText, Fixed(std::bind_front(ChevronGlyph, true)))));
    all.push_back(Bitmap(130, 36, 48, strip16(kText, Fixed(std::bind_front(ChevronGlyph, false)))));
    all.push_back(Bitmap(120, 36, 48,
                         strip16(kGreen, Fixed([](QPainter& q, const QRectF& r, const QColor& c) {
                                     HandsetGlyph(q, r.center().x(), r.center().y(), 13, -30, c);
                                 }),
                                 kGreen.darker(150))));
    all.push_back(Bitmap(599, 36, 48,
                         strip16(kAmber, Fixed([](QPainter& q, const QRectF& r, const QColor& c) {
                                     q.setPen(Qt::NoPen);
                                     q.setBrush(c);
                                     q.drawRoundedRect(
                                         QRectF(r.center().x() - 4, r.center().y() - 4, 8, 8), 1.5,
                                         1.5);
                                 }),
                                 kAmber.darker(160))));
    all.push_back(
        Bitmap(999, 36, 48,
               strip16(kRed.lighter(115), Fixed([](QPainter& q, const QRectF& r, const QColor& c) {
                           HandsetGlyph(q, r.center().x(), r.center().y() + 1, 15, 0, c);
                       }),
                       kRed.darker(130))));
    all.push_back(Bitmap(121, 36, 48, strip16(kText, Fixed(SlidersGlyph))));
    all.push_back(Bitmap(123, 36, 48, strip16(kText, Fixed(std::bind_front(BarsGlyph, false)))));
    all.push_back(Bitmap(125, 36, 48, strip16(kText, Fixed(std::bind_front(BarsGlyph, true)))));
    all.push_back(Bitmap(590, 36, 48, strip16(kText, Fixed(InfoGlyph))));
    all.push_back(Bitmap(400, 10, 30, MiniStrip));

    // Icons 115 and 145 share one drawing but need separate files, as each is named by its own
    // number.
    all.push_back(Icon(115, [](QPainter& p) { AppIcon(p, kAccent, false); }));
    all.push_back(Icon(145, [](QPainter& p) { AppIcon(p, kAccent, false); }));
    all.push_back(Icon(146, [](QPainter& p) { AppIcon(p, kAccentDeep, true); }));
    all.push_back(Icon(139, [](QPainter& p) { RingIcon(p, false); }));
    all.push_back(Icon(140, [](QPainter& p) { RingIcon(p, true); }));
    return all;
}

// Draws the picture anew at the given ratio instead of enlarging the small one, so the @2x file
// gains real detail.
bool Render(const Picture& pic, int ratio, const QString& path) {
    QImage image(pic.width * ratio, pic.height * ratio, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and icons do not paint their corners.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted below.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Lets the drawing code keep its normal coordinates at both ratios.
        p.scale(ratio, ratio);
        pic.draw(p);
    }
    // Opaque pictures are stored without alpha; icons keep theirs.
    const bool opaque = !pic.name.startsWith(QLatin1String("icon"));
    // RGB32 drops the alpha channel, so a bitmap must paint its whole area; uncovered pixels would
    // come out black.
    const QImage out = image.convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    // PNG loses nothing; the low quality value only asks for strong compression.
    return out.save(path, "PNG", 9);
}

}  // namespace

int main(int argc, char** argv) {
    // Must happen before the application object is created, which picks the platform plugin.
    // Offscreen needs no display, and a value already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Font handling in Qt needs this object, although no event loop is run.
    QGuiApplication app(argc, argv);
    // Checked after the construction above, which removes the options Qt itself understands from
    // argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: skingen <output folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // mkpath also creates missing parent folders.
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "skingen: cannot create %s\n", argv[1]);
        return 1;
    }
    // A failed file does not end the run: the rest are still written, each failure is reported,
    // and the exit code is 1 at the end. Wrong usage gives 2.
    int failures = 0;
    for (const Picture& pic : Catalogue()) {
        for (int ratio : {1, 2}) {
            const QString file =
                pic.name + (ratio == 2 ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
            if (!Render(pic, ratio, dir.filePath(file))) {
                std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(file));
                ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
