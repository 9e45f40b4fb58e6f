#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "video/BgrLines.h"
#include "video/DrawPicture.h"

namespace vorma {
namespace {

std::uint32_t Expected(const std::uint8_t* p) {
    return 0xff000000u | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

// Every version, at every width around the vector steps, converts exactly the line it
// is given: nothing read or written past it (a sanitizer build checks the reads).
TEST(BgrLines, EveryVersionConvertsWholeLinesOfAnyWidth) {
    std::vector<std::pair<const char*, BgrLineToRgb32Fn>> versions{{"C", BgrLineToRgb32_C}};
#if defined(__x86_64__)
    if (__builtin_cpu_supports("ssse3")) versions.emplace_back("SSSE3", BgrLineToRgb32_Ssse3);
#endif
    for (const auto& [name, convert] : versions) {
        for (int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 31, 64, 175, 640}) {
            // A line allocated to its exact length, so that a read past it is caught.
            std::vector<std::uint8_t> line(static_cast<std::size_t>(width) * 3);
            for (std::size_t i = 0; i < line.size(); ++i)
                line[i] = static_cast<std::uint8_t>(i * 37 + 11);
            std::vector<std::uint32_t> out(static_cast<std::size_t>(width) + 1, 0x12345678u);
            convert(line.data(), out.data(), width);
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(out[static_cast<std::size_t>(x)], Expected(&line[3 * x]))
                    << name << " width " << width << " pixel " << x;
            EXPECT_EQ(out.back(), 0x12345678u) << name << " width " << width;
        }
    }
}

// Streamed past the caches or not, a line arrives as memcpy would copy it, whatever the
// alignment of its ends, and nothing around it is touched.
TEST(BgrLines, StreamedLinesArriveWhole) {
    for (std::size_t at = 0; at < 18; ++at) {
        for (std::size_t bytes : {0, 1, 15, 16, 63, 64, 65, 79, 80, 127, 128, 1920, 1923}) {
            std::vector<std::uint8_t> from(bytes + 40), to(bytes + 40, 0xa5);
            for (std::size_t i = 0; i < from.size(); ++i)
                from[i] = static_cast<std::uint8_t>(i * 29 + 3);
            StreamLine(to.data() + at, from.data() + 1, bytes);
            for (std::size_t i = 0; i < to.size(); ++i) {
                const bool inside = i >= at && i < at + bytes;
                ASSERT_EQ(to[i], inside ? from[i - at + 1] : 0xa5)
                    << "at " << at << ", " << bytes << " bytes, byte " << i;
            }
        }
    }
}

// A bottom-up picture with padded rows, each pixel different.
std::vector<std::uint8_t> Picture(int w, int h) {
    std::vector<std::uint8_t> bits(PaddedRowBytes(w) * static_cast<std::size_t>(h), 0xee);
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p =
                bits.data() + PaddedRowBytes(w) * static_cast<std::size_t>(row) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x * 5 + row);
            p[1] = static_cast<std::uint8_t>(row * 3);
            p[2] = static_cast<std::uint8_t>(x ^ row);
        }
    return bits;
}

TEST(PictureImage, TurnsABottomUpPictureTheRightWayUp) {
    for (const auto& [w, h] : {std::pair{5, 3}, std::pair{176, 144}, std::pair{2, 1}}) {
        const auto bits = Picture(w, h);
        PictureImage image;
        ASSERT_TRUE(image.Assign(w, h, bits.data(), bits.size()));
        ASSERT_EQ(image.Image().size(), QSize(w, h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p =
                    bits.data() + PaddedRowBytes(w) * static_cast<std::size_t>(h - 1 - y) + 3 * x;
                ASSERT_EQ(image.Image().pixel(x, y), Expected(p))
                    << w << "x" << h << " " << x << "," << y;
            }
    }
}

TEST(PictureImage, RefusesWhatCannotHoldThePictureAndThenDrawsNothing) {
    const auto bits = Picture(8, 4);
    PictureImage image;
    ASSERT_TRUE(image.Assign(8, 4, bits.data(), bits.size()));
    EXPECT_FALSE(image.Assign(8, 4, bits.data(), bits.size() - 1));
    EXPECT_TRUE(image.IsNull());
    EXPECT_FALSE(image.Assign(8, 4, nullptr, bits.size()));
    EXPECT_FALSE(image.Assign(0, 4, bits.data(), bits.size()));
    EXPECT_FALSE(image.Assign(8, -1, bits.data(), bits.size()));
    QImage target(60, 60, QImage::Format_RGB32);
    target.fill(Qt::black);
    QPainter painter(&target);
    image.Draw(painter, 100);
    painter.end();
    EXPECT_EQ(target.pixelColor(20, 25), QColor(Qt::black));
}

// The same pixels as Qt's own conversion and mirroring of the 24-bit picture give.
TEST(PictureImage, DrawsStretchedAtThePicturePlaceAsQtWouldDrawThePicture) {
    const auto bits = Picture(16, 12);
    PictureImage image;
    ASSERT_TRUE(image.Assign(16, 12, bits.data(), bits.size()));
    for (std::uint32_t scale : {50u, 100u, 175u}) {
        QImage kept(80, 80, QImage::Format_RGB32), byQt(80, 80, QImage::Format_RGB32);
        kept.fill(Qt::black);
        byQt.fill(Qt::black);
        {
            QPainter p(&kept);
            image.Draw(p, scale);
        }
        {
            QPainter p(&byQt);
            const QImage bottomUp(bits.data(), 16, 12, static_cast<qsizetype>(PaddedRowBytes(16)),
                                  QImage::Format_BGR888);
            p.drawImage(QRect(20, 25, static_cast<int>(16 * scale / 100),
                              static_cast<int>(12 * scale / 100)),
                        bottomUp.mirrored(false, true));
        }
        EXPECT_EQ(kept, byQt) << scale;
        // The top-left pixel of the picture lands at (20, 25) and nothing beyond the
        // stretched area is touched; enlarged, the far corner is the picture's last pixel.
        EXPECT_EQ(kept.pixel(20, 25), image.Image().pixel(0, 0)) << scale;
        const int right = 20 + static_cast<int>(16 * scale / 100) - 1;
        const int bottom = 25 + static_cast<int>(12 * scale / 100) - 1;
        if (scale >= 100) {
            EXPECT_EQ(kept.pixel(right, bottom), image.Image().pixel(15, 11)) << scale;
        }
        EXPECT_EQ(kept.pixelColor(right + 1, bottom), QColor(Qt::black)) << scale;
        EXPECT_EQ(kept.pixelColor(right, bottom + 1), QColor(Qt::black)) << scale;
    }
}

// Drawn straight into a 32-bit image, the picture's pixels are those a PictureImage
// gives, wherever the painter has moved it, also where it runs past the image's edge.
TEST(DrawPictureDirect, GivesThePixelsOfAPictureImage) {
    const auto bits = Picture(16, 12);
    PictureImage image;
    ASSERT_TRUE(image.Assign(16, 12, bits.data(), bits.size()));
    struct Case {
        QImage::Format format;
        QSize size;
        QPoint offset;
    };
    for (const Case& c : {Case{QImage::Format_RGB32, {60, 60}, {0, 0}},
                          Case{QImage::Format_ARGB32_Premultiplied, {60, 60}, {7, 3}},
                          Case{QImage::Format_ARGB32, {60, 60}, {-5, 2}},
                          Case{QImage::Format_RGB32, {30, 31}, {0, 0}},
                          Case{QImage::Format_RGB32, {60, 60}, {-40, -40}}}) {
        QImage direct(c.size, c.format), kept(c.size, c.format);
        direct.fill(Qt::black);
        kept.fill(Qt::black);
        {
            QPainter p(&direct);
            p.translate(c.offset);
            EXPECT_TRUE(DrawPictureDirect(p, 16, 12, bits.data(), bits.size(), 100));
        }
        {
            QPainter p(&kept);
            p.translate(c.offset);
            image.Draw(p, 100);
        }
        EXPECT_EQ(direct, kept) << c.format << " at " << c.offset.x() << "," << c.offset.y();
    }
}

// Wherever the painter would have to scale, blend, clip or convert, nothing is drawn and
// the caller draws a PictureImage instead.
TEST(DrawPictureDirect, LeavesToPaintingWhatItCannotStoreAsItIs) {
    const auto bits = Picture(16, 12);
    struct Case {
        const char* name;
        QImage::Format format;
        std::uint32_t scale;
        std::function<void(QPainter&)> set;
    };
    const Case cases[] = {
        {"scaled", QImage::Format_RGB32, 50, [](QPainter&) {}},
        {"24-bit image", QImage::Format_RGB888, 100, [](QPainter&) {}},
        {"16-bit image", QImage::Format_RGB16, 100, [](QPainter&) {}},
        {"clipped", QImage::Format_RGB32, 100, [](QPainter& p) { p.setClipRect(0, 0, 30, 30); }},
        {"half opaque", QImage::Format_RGB32, 100, [](QPainter& p) { p.setOpacity(0.5); }},
        {"half a pixel", QImage::Format_RGB32, 100, [](QPainter& p) { p.translate(0.5, 0); }},
        {"stretched", QImage::Format_RGB32, 100, [](QPainter& p) { p.scale(2, 2); }},
        {"mirrored", QImage::Format_RGB32, 100, [](QPainter& p) { p.scale(-1, 1); }},
        {"xor", QImage::Format_RGB32, 100,
         [](QPainter& p) { p.setCompositionMode(QPainter::RasterOp_SourceXorDestination); }},
    };
    for (const Case& c : cases) {
        QImage target(60, 60, c.format);
        target.fill(Qt::black);
        const QImage before = target;
        {
            QPainter p(&target);
            c.set(p);
            EXPECT_FALSE(CanDrawPictureDirect(p, c.scale)) << c.name;
            EXPECT_FALSE(DrawPictureDirect(p, 16, 12, bits.data(), bits.size(), c.scale)) << c.name;
        }
        EXPECT_EQ(target, before) << c.name;
    }
    // A picture the bits cannot hold.
    QImage target(60, 60, QImage::Format_RGB32);
    target.fill(Qt::black);
    {
        QPainter p(&target);
        EXPECT_TRUE(CanDrawPictureDirect(p, 100));
        EXPECT_FALSE(DrawPictureDirect(p, 16, 12, bits.data(), bits.size() - 1, 100));
        EXPECT_FALSE(DrawPictureDirect(p, 16, 12, nullptr, bits.size(), 100));
    }
    EXPECT_EQ(target.pixelColor(20, 25), QColor(Qt::black));
}

// A widget that draws a picture directly and records whether it could.
class DirectPictureWidget : public QWidget {
  public:
    explicit DirectPictureWidget(const std::vector<std::uint8_t>& bits) : bits_(bits) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(60, 60);
    }
    int drawn = 0;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (DrawPictureDirect(p, 16, 12, bits_.data(), bits_.size(), 100)) ++drawn;
    }

  private:
    const std::vector<std::uint8_t>& bits_;
};

// A widget repainting part of itself gets the picture in that part only.
TEST(DrawPictureDirect, WritesOnlyWhereTheWidgetRepaints) {
    const auto bits = Picture(16, 12);
    PictureImage image;
    ASSERT_TRUE(image.Assign(16, 12, bits.data(), bits.size()));
    DirectPictureWidget widget(bits);
    // Rendered with the part's top-left corner at `at`.
    for (const QPoint& at : {QPoint(0, 0), QPoint(4, 9)}) {
        for (const QRegion& part :
             {QRegion(0, 0, 60, 60), QRegion(22, 27, 5, 4) + QRegion(30, 30, 10, 20)}) {
            QImage shot(70, 70, QImage::Format_RGB32);
            shot.fill(Qt::black);
            widget.drawn = 0;
            widget.render(&shot, at, part, QWidget::RenderFlags());
            ASSERT_EQ(widget.drawn, 1);
            const QPoint shift = at - part.boundingRect().topLeft();
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 60; ++x) {
                    const QPoint p(x, y);
                    if (!QRect(QPoint(0, 0), shot.size()).contains(p + shift)) continue;
                    const bool inside = part.contains(p) && QRect(20, 25, 16, 12).contains(p);
                    const QRgb want = inside ? image.Image().pixel(x - 20, y - 25) : 0xff000000u;
                    ASSERT_EQ(shot.pixel(p + shift), want) << x << "," << y;
                }
        }
    }
}

}  // namespace
}  // namespace vorma
