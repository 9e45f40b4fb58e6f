/*
 * Draws a numbered moving picture and plays it like a camera. Start picks a size, sizes the sink
 * and starts a thread; that thread offers each picture number to the sink's Fill, which calls
 * RenderTestPattern only when the slot is free, and then sleeps until the next picture is due.
 * Stop sets stop_ under the mutex, wakes the sleeper and joins it.
 */
#include "video/TestPatternSource.h"

#include <pthread.h>

#include <array>
#include <chrono>
#include <cstdlib>

#include "video/BgrLines.h"
#include "video/SampleGrabberCallback.h"

namespace vorma {
namespace {

constexpr std::array<std::pair<int, int>, 7> kSizes{
    {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}, {800, 600}, {1280, 720}}};

// Blue, green, red of the eight classic bars.
constexpr std::array<std::array<std::uint8_t, 3>, 8> kBars{{{235, 235, 235},
                                                            {16, 235, 235},
                                                            {235, 235, 16},
                                                            {16, 235, 16},
                                                            {235, 16, 235},
                                                            {16, 16, 235},
                                                            {235, 16, 16},
                                                            {16, 16, 16}}};

// 3 x 5 digit glyphs, one bit per pixel, top row first, most significant bit left.
constexpr std::array<std::array<std::uint8_t, 5>, 10> kDigits{{{7, 5, 5, 5, 7},
                                                               {2, 6, 2, 2, 7},
                                                               {7, 1, 7, 4, 7},
                                                               {7, 1, 7, 1, 7},
                                                               {5, 5, 7, 1, 1},
                                                               {7, 4, 7, 1, 7},
                                                               {7, 4, 7, 5, 7},
                                                               {7, 1, 1, 1, 1},
                                                               {7, 5, 7, 5, 7},
                                                               {7, 5, 7, 1, 7}}};

// Position on a back-and-forth path of `span` steps.
int Bounce(std::uint32_t t, int span) {
    if (span <= 0) return 0;
    // One period goes there and back: with span 3, t = 0 to 6 gives 0, 1, 2, 3, 2, 1, 0.
    const std::uint32_t period = 2u * static_cast<std::uint32_t>(span);
    const int p = static_cast<int>(t % period);
    return p <= span ? p : static_cast<int>(period) - p;
}

void Put(std::uint8_t* top, std::ptrdiff_t stride, int x, int y, std::uint8_t b, std::uint8_t g,
         std::uint8_t r) {
    // Nothing is clipped here, so callers keep x and y inside the picture. The signed stride lets
    // y run towards lower addresses.
    std::uint8_t* p = top + stride * y + static_cast<std::ptrdiff_t>(x) * 3;
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

}  // namespace

// Only the area counts at first, not the proportions: 400 x 300 is 120000 pixels, and 352 x 288
// with 101376 is the nearest. In a full tie the earlier table entry stays.
std::pair<int, int> NearestTestPatternSize(int preferredWidth, int preferredHeight) {
    const long long want = static_cast<long long>(preferredWidth) * preferredHeight;
    std::pair<int, int> best = kSizes[0];
    long long bestArea = -1, bestWidth = -1;
    for (const auto& s : kSizes) {
        const long long area = std::llabs(static_cast<long long>(s.first) * s.second - want);
        const long long dw = std::llabs(static_cast<long long>(s.first) - preferredWidth);
        if (bestArea < 0 || area < bestArea || (area == bestArea && dw < bestWidth)) {
            best = s;
            bestArea = area;
            bestWidth = dw;
        }
    }
    return best;
}

void RenderTestPattern(std::uint32_t n, int width, int height, std::uint8_t* topDown) {
    RenderTestPattern(n, width, height, topDown, static_cast<std::ptrdiff_t>(width) * 3);
}

void RenderTestPattern(std::uint32_t n, int width, int height, std::uint8_t* top,
                       std::ptrdiff_t stride) {
    if (!top || width <= 0 || height <= 0) return;
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    const int barsBottom = height * 2 / 3;
    // At least 1, because the bar index is divided by it.
    const int barWidth = width / 8 > 0 ? width / 8 : 1;
    // Stays in 0 to width - 1, which keeps the ramp's x + width - shift from going negative.
    const int shift = static_cast<int>((n * 2u) % static_cast<std::uint32_t>(width));
    // All lines of the bars are alike, and so are all lines of the ramp: each is drawn
    // once and copied down, which keeps the pattern cheap at 30 pictures a second. The
    // copies go past the caches: the picture is read when it is grabbed, much later.
    const auto copyDown = [&](int first, int end) {
        for (int y = first + 1; y < end; ++y)
            StreamLine(top + stride * y, top + stride * first, row);
    };
    if (barsBottom > 0) {
        for (int x = 0; x < width; ++x) {
            // The last % 8 catches widths that are no multiple of 8: at width 100 a bar is 12
            // wide, and columns 96 to 99 would be bar 8, which wraps to bar 0.
            const auto& c = kBars[static_cast<std::size_t>(((x + shift) % width) / barWidth) % 8];
            Put(top, stride, x, 0, c[0], c[1], c[2]);
        }
        copyDown(0, barsBottom);
    }
    if (barsBottom < height) {
        // A grey ramp that slides the other way, so both halves move.
        for (int x = 0; x < width; ++x) {
            // At width 160 and shift 0 the ramp runs from 0 to 253.
            const auto v = static_cast<std::uint8_t>(((x + width - shift) % width) * 255 / width);
            Put(top, stride, x, barsBottom, v, v, v);
        }
        copyDown(barsBottom, height);
    }
    // A textured square bouncing across the picture.
    const int side = height / 4 > 4 ? height / 4 : 4;
    // At 640 x 480 the square has a side of 120, so sx stays within 0 to 520 and sy within 0 to
    // 360. In a picture smaller than the square Bounce gives 0 and the loops below clip it.
    const int sx = Bounce(n * 3u, width - side);
    const int sy = Bounce(n * 2u, height - side);
    for (int y = 0; y < side && sy + y < height; ++y) {
        for (int x = 0; x < side && sx + x < width; ++x) {
            const bool light = ((x / 4) + (y / 4)) % 2 == 0;
            const auto ring = static_cast<std::uint8_t>((x * y + n) & 0xff);
            if (light)
                Put(top, stride, sx + x, sy + y, 40, ring, 250);
            else
                Put(top, stride, sx + x, sy + y, 250, 40, ring);
        }
    }
    // The picture number in decimal, top left, black on white.
    const int cell = height >= 240 ? 4 : 2;
    char digits[16];
    int count = 0;
    std::uint32_t v = n;
    // Digits come out lowest first. The loop runs once even for 0, and ten digits hold any 32-bit
    // number.
    do {
        digits[count++] = static_cast<char>(v % 10);
        v /= 10;
    } while (v && count < 10);
    // A digit takes three cells and a gap, plus one cell of margin on the left: three digits at
    // cell size 4 make a box of 52 x 28 pixels.
    const int boxW = (count * 4 + 1) * cell, boxH = 7 * cell;
    for (int y = 0; y < boxH && y < height; ++y)
        for (int x = 0; x < boxW && x < width; ++x) Put(top, stride, x, y, 255, 255, 255);
    for (int i = 0; i < count; ++i) {
        const auto& glyph = kDigits[static_cast<std::size_t>(digits[count - 1 - i])];
        for (int gy = 0; gy < 5; ++gy)
            for (int gx = 0; gx < 3; ++gx) {
                // 4 >> gx tests the left column first: glyph row 6 is binary 110 and sets columns
                // 0 and 1.
                if (!(glyph[static_cast<std::size_t>(gy)] & (4 >> gx))) continue;
                for (int py = 0; py < cell; ++py)
                    for (int px = 0; px < cell; ++px) {
                        const int x = (1 + i * 4 + gx) * cell + px, y = (1 + gy) * cell + py;
                        if (x < width && y < height) Put(top, stride, x, y, 0, 0, 0);
                    }
            }
    }
}

// Joins the thread, since destroying a std::thread that is still joinable ends the program.
TestPatternSource::~TestPatternSource() {
    Stop();
}

bool TestPatternSource::Start(int preferredWidth, int preferredHeight,
                              SampleGrabberCallback& sink) {
    // An earlier thread must be gone before the sizes change and thread_ is assigned again.
    Stop();
    const auto size = NearestTestPatternSize(preferredWidth, preferredHeight);
    width_ = size.first;
    height_ = size.second;
    // The slot needs its size before the thread runs, or Fill would refuse the first picture.
    sink.Reset(width_, height_);
    {
        std::lock_guard lock(mutex_);
        stop_ = false;
    }
    thread_ = std::thread(&TestPatternSource::Run, this, &sink);
    return true;
}

void TestPatternSource::Stop() {
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the sleeper's
        // test of stop_ and its sleep. Without a running thread, Stop does nothing more than set
        // the flag.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TestPatternSource::Run(SampleGrabberCallback* sink) {
    pthread_setname_np(pthread_self(), "vorma pattern");
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (std::uint32_t n = 0;; ++n) {
        // Like a real camera the pattern keeps its pace; pictures nobody takes are lost,
        // and are not even drawn.
        sink->Fill([n](std::uint8_t* top, std::ptrdiff_t stride, int width, int height) {
            RenderTestPattern(n, width, height, top, stride);
        });
        // Each deadline is counted from the start, so neither delays nor rounding add up: picture
        // 0 ends at 33333 microseconds, picture 2 at exactly 100000.
        const auto next = start + std::chrono::microseconds(1000000LL * (n + 1) / kTestPatternRate);
        std::unique_lock lock(mutex_);
        if (wake_.wait_until(lock, next, [this] { return stop_; })) return;
    }
}

}  // namespace vorma
