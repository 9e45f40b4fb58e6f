// Costs of the camera and picture paths per picture at 640 x 480: the slot hand-over,
// the test pattern, the views' conversion of a new picture and their stretched drawing.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <vector>

#include "video/DrawPicture.h"
#include "video/SampleGrabberCallback.h"
#include "video/TestPatternSource.h"

namespace {

constexpr int kW = 640, kH = 480;

void BM_SlotHandOver(benchmark::State& state) {
    vorma::SampleGrabberCallback slot;
    slot.Reset(kW, kH);
    std::vector<std::uint8_t> picture(kW * kH * 3, 7), out(picture.size());
    for (auto _ : state) {
        slot.SampleCB(picture.data(), kW * 3, picture.size());
        slot.CopyTo(out.data(), out.size(), std::chrono::milliseconds(0));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SlotHandOver);

// What the grab on the main thread pays now: the slot's buffer is swapped, not copied
// (the copy above still happens on the camera's thread, in SampleCB).
void BM_SlotSwap(benchmark::State& state) {
    vorma::SampleGrabberCallback slot;
    slot.Reset(kW, kH);
    std::vector<std::uint8_t> picture(kW * kH * 3, 7), out(picture.size());
    slot.SampleCB(picture.data(), kW * 3, picture.size());
    for (auto _ : state) {
        slot.SwapInto(out, std::chrono::milliseconds(0));
        benchmark::DoNotOptimize(out.data());
        state.PauseTiming();
        slot.SampleCB(picture.data(), kW * 3, picture.size());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SlotSwap);

// The test pattern as the slot takes it: bottom line first.
void BM_RenderTestPatternBottomUp(benchmark::State& state) {
    std::vector<std::uint8_t> picture(kW * kH * 3);
    const std::ptrdiff_t row = kW * 3;
    std::uint32_t n = 0;
    for (auto _ : state) {
        vorma::RenderTestPattern(n++, kW, kH, picture.data() + row * (kH - 1), -row);
        benchmark::DoNotOptimize(picture.data());
    }
}
BENCHMARK(BM_RenderTestPatternBottomUp);

void BM_RenderTestPattern(benchmark::State& state) {
    std::vector<std::uint8_t> picture(kW * kH * 3);
    std::uint32_t n = 0;
    for (auto _ : state) {
        vorma::RenderTestPattern(n++, kW, kH, picture.data());
        benchmark::DoNotOptimize(picture.data());
    }
}
BENCHMARK(BM_RenderTestPattern);

void BM_DrawPicture(benchmark::State& state) {
    const auto scale = static_cast<std::uint32_t>(state.range(0));
    std::vector<std::uint8_t> bits(vorma::PaddedRowBytes(kW) * kH, 90);
    QImage target(kW + 40, kH + 87, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        vorma::DrawPicture(painter, kW, kH, bits.data(), bits.size(), scale);
    }
}
BENCHMARK(BM_DrawPicture)->Arg(50)->Arg(100);

// What the views pay per new picture: the conversion for painting.
void BM_PictureImageAssign(benchmark::State& state) {
    std::vector<std::uint8_t> bits(vorma::PaddedRowBytes(kW) * kH, 90);
    vorma::PictureImage image;
    for (auto _ : state) {
        image.Assign(kW, kH, bits.data(), bits.size());
        benchmark::DoNotOptimize(image.Image().constBits());
    }
}
BENCHMARK(BM_PictureImageAssign);

// What the views pay per paint of a kept picture.
void BM_PictureImageDraw(benchmark::State& state) {
    const auto scale = static_cast<std::uint32_t>(state.range(0));
    std::vector<std::uint8_t> bits(vorma::PaddedRowBytes(kW) * kH, 90);
    vorma::PictureImage image;
    image.Assign(kW, kH, bits.data(), bits.size());
    QImage target(kW + 40, kH + 87, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        image.Draw(painter, scale);
    }
}
BENCHMARK(BM_PictureImageDraw)->Arg(50)->Arg(100);

// What the views pay per paint of an unscaled picture drawn straight from its bits.
void BM_DrawPictureDirect(benchmark::State& state) {
    std::vector<std::uint8_t> bits(vorma::PaddedRowBytes(kW) * kH, 90);
    QImage target(kW + 40, kH + 87, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        vorma::DrawPictureDirect(painter, kW, kH, bits.data(), bits.size(), 100);
    }
}
BENCHMARK(BM_DrawPictureDirect);

// The same as a call pays it: between two pictures the process walks through far more
// memory than the caches and the address translation hold, so the picture and the window's
// image are both cold. A new picture is written into the view's buffer first, as the decoder
// does, and that write is timed too.
void BM_DrawPictureDirectCold(benchmark::State& state) {
    std::vector<std::uint8_t> bits(vorma::PaddedRowBytes(kW) * kH, 90);
    QImage target(kW + 40, kH + 57, QImage::Format_RGB32);
    target.fill(0);
    std::vector<std::uint8_t> elsewhere(std::size_t{32} << 20, 1);
    std::uint8_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < elsewhere.size(); i += 64) ++elsewhere[i];
        state.ResumeTiming();
        std::fill(bits.begin(), bits.end(), ++n);
        QPainter painter(&target);
        vorma::DrawPictureDirect(painter, kW, kH, bits.data(), bits.size(), 100);
    }
}
// A fixed count: each iteration walks the 32 MiB untimed.
BENCHMARK(BM_DrawPictureDirectCold)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
