/*
 * Accumulates squared errors between pairs of pictures and turns them into PSNR values. Add
 * converts both pictures to grey for the Y error, then sums the colour bytes by channel; Psnr
 * divides a total by the pixel count gathered so far. Short 32-bit sums are emptied into 64-bit
 * totals before they can overflow.
 */
#include "tools/vormacodec/PictureQuality.h"

#include <algorithm>
#include <cmath>

#include "codec/dsp/BlockDsp.h"

namespace vormacodec {

namespace {

uint32_t Square(int d) {
    return static_cast<uint32_t>(d * d);
}

uint64_t SquaredError(const uint8_t* a, const uint8_t* b, size_t n) {
    uint64_t total = 0;
    for (size_t start = 0; start < n;) {
        // 65536 squares of at most 255^2 stay inside 32 bits.
        const size_t end = std::min(n, start + 65536);
        uint32_t sum = 0;
        for (; start < end; ++start) sum += Square(a[start] - b[start]);
        total += sum;
    }
    return total;
}

}  // namespace

void PictureQuality::Add(const uint8_t* a, const uint8_t* b, size_t pixels) {
    ya_.resize(pixels);
    yb_.resize(pixels);
    const vorma::codec::BlockDsp& dsp = vorma::codec::Dsp();
    dsp.BgrToGrey(a, ya_.data(), pixels);
    dsp.BgrToGrey(b, yb_.data(), pixels);
    sse_[0] += SquaredError(ya_.data(), yb_.data(), pixels);
    // Blue, green and red in turn: 48 bytes are 16 whole pixels, so each of 48 running sums
    // collects one channel only.
    constexpr size_t kRun = 48;
    // For 100 pixels, bytes is 300 and whole 288; the last 12 bytes go through the loop after this
    // one.
    const size_t bytes = 3 * pixels, whole = bytes - bytes % kRun;
    uint64_t channel[3] = {0, 0, 0};
    for (size_t start = 0; start < whole;) {
        // Each of the 48 sums takes at most 65536 squares per block, the same bound as in
        // SquaredError.
        const size_t end = std::min(whole, start + kRun * 65536);
        uint32_t sums[kRun] = {};
        for (; start < end; start += kRun)
            for (size_t k = 0; k < kRun; ++k) sums[k] += Square(a[start + k] - b[start + k]);
        for (size_t k = 0; k < kRun; ++k) channel[k % 3] += sums[k];
    }
    // whole is a multiple of 3, so i % 3 still names the channel.
    for (size_t i = whole; i < bytes; ++i) channel[i % 3] += Square(a[i] - b[i]);
    for (int c = 0; c < 3; ++c) sse_[1 + c] += channel[c];
    samples_ += pixels;
}

// A mean squared error of 65.025 gives 10 * log10(1000), which is 30 dB.
double PictureQuality::Psnr(int channel) const {
    if (samples_ == 0) return 0;
    const double mse = static_cast<double>(sse_[channel]) / static_cast<double>(samples_);
    return mse == 0 ? 99.99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace vormacodec
