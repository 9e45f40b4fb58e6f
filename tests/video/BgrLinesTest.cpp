#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <vector>

#include "BgrLines.h"
#include "DrawPicture.h"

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

}  // namespace
}  // namespace vorma
