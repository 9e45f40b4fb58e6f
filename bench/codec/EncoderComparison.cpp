// Rate, quality and speed of the efficient encoder against the compatible one on camera-like
// scenes: for every scene, size and chroma format both encoders code the same pictures at
// qualities 20 ... 80; the table gives the Bjontegaard rate difference (negative: fewer bits
// for the same PSNR) by PSNR of luma and by PSNR of all three planes, and the ratio of their
// encoding times in the same run.
// Usage: codec_rd_bench [--frames N] [--size WxH] [--format 3|5] [--scene NAME] [--quality Q]
//                       [--repeat N] [--points]
// One quality gives its point only, no BD-rate; --repeat takes the fastest of N runs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/CodecSizes.h"
#include "codec/ContextEncoder.h"
#include "codec/EfficientEncoder.h"
#include "codec/VideoEncoder.h"
#include "tests/codec/CameraScene.h"

using namespace vorma::codec;

namespace {

// One encoder's result at one quality. The bytes are an average per picture, while the seconds are
// the total for all pictures.
struct Point {
    int quality = 0;
    double bytes = 0, psnrY = 0, psnrAll = 0, seconds = 0;
};

// Takes the summed squared error and the number of samples behind it. A mean error of 1 gives
// 48.13 dB, one of 10 gives 38.13 dB. Identical pictures would divide by zero, so they get the
// fixed 99.99.
double Psnr(double sse, double samples) {
    return sse == 0 ? 99.99 : 10 * std::log10(255.0 * 255.0 * samples / sse);
}

// The length comes from the first plane, so the second must be at least as long.
double SquaredError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double s = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int d = a[i] - b[i];
        s += d * d;
    }
    return s;
}

// Codes the pictures with one encoder at one quality, as the phone does (interval 50,
// complexity 50, colour).
Point Run(bool efficient, int width, int height, int format,
          const std::vector<std::vector<uint8_t>>& pictures, int quality) {
    // Both encoders are driven through the same base class, so settings and calls are identical.
    // Each run starts with a new encoder and inherits no state from the run before.
    std::unique_ptr<ContextEncoder> e;
    if (efficient)
        e = std::make_unique<EfficientEncoder>(width, height, format, true);
    else
        e = std::make_unique<ContextEncoder>(width, height, format, true);
    e->SetKeyFrameInterval(50);
    e->SetThresholdFactor(ThresholdFactorOfComplexity(50));
    e->SetLambda(LambdaOfQuality(quality));
    // Chroma is halved both ways in format 3 and quartered otherwise: 640 x 480 gives planes of
    // 320 x 240 or 160 x 120.
    const int32_t cw = width / (format == 3 ? 2 : 4), ch = height / (format == 3 ? 2 : 4);
    const size_t luma = static_cast<size_t>(width) * height, chroma = static_cast<size_t>(cw) * ch;
    // Six bytes a pixel, twice the size of the 24-bit picture.
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 6);
    std::vector<uint8_t> src[3] = {std::vector<uint8_t>(luma), std::vector<uint8_t>(chroma),
                                   std::vector<uint8_t>(chroma)};
    // Copied only for their sizes; the contents are overwritten for each picture.
    std::vector<uint8_t> rec[3] = {src[0], src[1], src[2]};
    Point p;
    p.quality = quality;
    double sseY = 0, sseAll = 0;
    for (const auto& picture : pictures) {
        const auto t0 = std::chrono::steady_clock::now();
        // Colour conversion is part of the timed work, together with EncodeFrame below.
        e->SetRgb(picture.data());
        // The planes as coded are read outside the timed span; reading them restores them.
        const auto t1 = std::chrono::steady_clock::now();
        // Read between SetRgb and EncodeFrame, the planes are the encoder's input. The error
        // against them therefore measures coding alone, without the loss of colour conversion and
        // chroma reduction.
        e->GetYPlane(src[0].data(), static_cast<int32_t>(luma));
        e->GetUPlane(src[1].data(), static_cast<int32_t>(chroma));
        e->GetVPlane(src[2].data(), static_cast<int32_t>(chroma));
        const auto t2 = std::chrono::steady_clock::now();
        p.bytes += e->EncodeFrame(out.data(), static_cast<int32_t>(out.size()));
        const auto t3 = std::chrono::steady_clock::now();
        // Adds the two timed spans and leaves out t1 to t2, where the planes are read.
        p.seconds += std::chrono::duration<double>(t1 - t0 + t3 - t2).count();
        // After EncodeFrame the same getters give the reconstructed picture.
        e->GetYPlane(rec[0].data(), static_cast<int32_t>(luma));
        e->GetUPlane(rec[1].data(), static_cast<int32_t>(chroma));
        e->GetVPlane(rec[2].data(), static_cast<int32_t>(chroma));
        const double y = SquaredError(src[0], rec[0]);
        sseY += y;
        sseAll += y + SquaredError(src[1], rec[1]) + SquaredError(src[2], rec[2]);
    }
    // There must be at least one picture, which main ensures; with none, the averages would divide
    // by zero.
    const double n = static_cast<double>(pictures.size());
    p.bytes /= n;
    // The PSNR comes from the error summed over all pictures and is no average of their PSNRs, so
    // a single bad picture weighs more.
    p.psnrY = Psnr(sseY, n * luma);
    // Every sample counts the same, so luma dominates: in format 5 at 640 x 480 it has 307200 of
    // the 345600 samples.
    p.psnrAll = Psnr(sseAll, n * (luma + 2 * chroma));
    return p;
}

// Least-squares cubic through (x, y), as coefficients of 1, x, x^2, x^3.
bool FitCubic(const std::vector<double>& x, const std::vector<double>& y, double c[4]) {
    // The normal equations: four rows of four sums of powers, with the right-hand side in column
    // 4.
    double a[4][5] = {};
    for (size_t i = 0; i < x.size(); ++i) {
        // Powers 0 to 6 are needed because row 3, column 3 sums x^3 times x^3.
        double pw[7] = {1};
        for (int k = 1; k < 7; ++k) pw[k] = pw[k - 1] * x[i];
        for (int r = 0; r < 4; ++r) {
            for (int k = 0; k < 4; ++k) a[r][k] += pw[r + k];
            a[r][4] += pw[r] * y[i];
        }
    }
    // Gauss-Jordan elimination. Each column is cleared above and below its pivot, so only the
    // diagonal and the right-hand side remain. Taking the largest pivot limits rounding errors, as
    // the powers differ widely in size.
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // The points do not determine a cubic, for instance when there are none. BdRate turns this
        // into NAN.
        if (std::fabs(a[pivot][col]) < 1e-12) return false;
        for (int k = 0; k < 5; ++k) std::swap(a[col][k], a[pivot][k]);
        for (int r = 0; r < 4; ++r) {
            // The pivot row must stay whole, since the other rows are reduced with it.
            if (r == col) continue;
            const double f = a[r][col] / a[col][col];
            for (int k = 0; k < 5; ++k) a[r][k] -= f * a[col][k];
        }
    }
    for (int k = 0; k < 4; ++k) c[k] = a[k][4] / a[k][k];
    return true;
}

// Exact integral of the fitted cubic through its antiderivative: coefficients 2, 1, 0, 0 from 0 to
// 2 give 4 + 2 = 6.
double Integral(const double c[4], double lo, double hi) {
    const auto f = [&](double x) {
        return c[0] * x + c[1] * x * x / 2 + c[2] * x * x * x / 3 + c[3] * x * x * x * x / 4;
    };
    return f(hi) - f(lo);
}

// Bjontegaard rate difference of test against anchor in per cent, from log rate as a cubic
// of PSNR over the PSNR range both cover; NAN when they do not overlap.
double BdRate(const std::vector<Point>& anchor, const std::vector<Point>& test, bool all) {
    std::vector<double> xa, ya, xt, yt;
    // With the rate as a logarithm, a constant percentage is a constant distance between the
    // curves. Bytes serve as well as bits, since only the ratio counts.
    for (const auto& p : anchor)
        xa.push_back(all ? p.psnrAll : p.psnrY), ya.push_back(std::log(p.bytes));
    for (const auto& p : test)
        xt.push_back(all ? p.psnrAll : p.psnrY), yt.push_back(std::log(p.bytes));
    double ca[4], ct[4];
    // This must come before the ranges are taken: without points the fit fails here, and the
    // iterators below would point at nothing.
    if (!FitCubic(xa, ya, ca) || !FitCubic(xt, yt, ct)) return NAN;
    const auto [minA, maxA] = std::minmax_element(xa.begin(), xa.end());
    const auto [minT, maxT] = std::minmax_element(xt.begin(), xt.end());
    // Curves over 34 to 44 dB and 35 to 46 dB are compared from 35 to 44 dB, so neither cubic is
    // used beyond its own points.
    const double lo = std::max(*minA, *minT), hi = std::min(*maxA, *maxT);
    // Also covers a single quality: each range is then one value and cannot overlap over any
    // length.
    if (hi <= lo) return NAN;
    // The mean distance between the log rates. A value of -0.223 gives exp = 0.80, which is 20 per
    // cent fewer bytes.
    const double diff = (Integral(ct, lo, hi) - Integral(ca, lo, hi)) / (hi - lo);
    return (std::exp(diff) - 1) * 100;
}

}  // namespace

int main(int argc, char** argv) {
    // Empty names, format 0 and quality -1 mean that nothing is filtered out.
    int frames = 100;
    std::string onlySize, onlyScene;
    int onlyFormat = 0, onlyQuality = -1, repeat = 1;
    bool points = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but stands last fails its test and ends in the usage
        // message.
        if (a == "--frames" && i + 1 < argc) {
            // Text that is no number reads as 0 and is raised to 1, so there is always a picture
            // to divide by.
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--size" && i + 1 < argc) {
            onlySize = argv[++i];
        } else if (a == "--format" && i + 1 < argc) {
            onlyFormat = std::atoi(argv[++i]);
        } else if (a == "--scene" && i + 1 < argc) {
            onlyScene = argv[++i];
        } else if (a == "--quality" && i + 1 < argc) {
            onlyQuality = std::atoi(argv[++i]);
        } else if (a == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--points") {
            points = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--frames N] [--size WxH] [--format 3|5] [--scene NAME] "
                         "[--points]\n",
                         argv[0]);
            return 2;
        }
    }
    const int qualities[] = {20, 30, 40, 50, 60, 70, 80};
    const test::RoomScene scenes[] = {test::RoomScene::Still, test::RoomScene::Panning,
                                      test::RoomScene::Person};
    std::printf("%d pictures per run, key frame every 50, complexity 50, qualities 20 ... 80\n\n",
                frames);
    std::printf("| scene | size | format | BD-rate PSNR-Y | BD-rate PSNR-YUV | time ratio |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (auto [w, h] : {std::pair{320, 240}, std::pair{640, 480}}) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        // Compared as text, so the size must be written exactly as 320x240 or 640x480; others
        // match no row.
        if (!onlySize.empty() && onlySize != size) continue;
        for (const auto scene : scenes) {
            if (!onlyScene.empty() && onlyScene != test::RoomSceneName(scene)) continue;
            // Made once per scene and size and shared by all runs, so both encoders get identical
            // input. At three bytes a pixel, 100 pictures of 640 x 480 take about 92 MB.
            std::vector<std::vector<uint8_t>> pictures(static_cast<size_t>(frames));
            for (int f = 0; f < frames; ++f) {
                pictures[f].resize(static_cast<size_t>(FrameBufferSize(w, h)));
                test::MakeRoomFrame(scene, w, h, f, pictures[f].data());
            }
            for (int format : {3, 5}) {
                if (onlyFormat != 0 && onlyFormat != format) continue;
                // The vector test does not get in the way of test::RoomSceneName below, because a
                // name before :: is not looked up among variables.
                std::vector<Point> anchor, test;
                double ta = 0, tt = 0;
                for (int q : qualities) {
                    if (onlyQuality >= 0 && q != onlyQuality) continue;
                    // The same bytes every time: the fastest of the runs is the time.
                    const auto fastest = [&](bool efficient) {
                        // Bytes and PSNR come from this first run; the repeats can only lower the
                        // time.
                        Point p = Run(efficient, w, h, format, pictures, q);
                        for (int r = 1; r < repeat; ++r)
                            p.seconds = std::min(p.seconds,
                                                 Run(efficient, w, h, format, pictures, q).seconds);
                        return p;
                    };
                    // Both lists grow together, so the same index means the same quality in the
                    // printout of the points.
                    anchor.push_back(fastest(false));
                    test.push_back(fastest(true));
                    ta += anchor.back().seconds;
                    tt += test.back().seconds;
                }
                // The time ratio covers all qualities coded: 1.50 means the efficient encoder took
                // half as long again as the compatible one.
                std::printf("| %s | %s | %d | %+.1f %% | %+.1f %% | %.2f |\n",
                            test::RoomSceneName(scene), size.c_str(), format,
                            BdRate(anchor, test, false), BdRate(anchor, test, true), tt / ta);
                // The frame rate divides the picture count by the seconds, which works because
                // these are a total for the run.
                if (points)
                    for (size_t k = 0; k < anchor.size(); ++k)
                        std::printf(
                            "|   Q %d | compatible %.0f B %.2f/%.2f dB %.0f fps | "
                            "efficient %.0f B %.2f/%.2f dB %.0f fps | | | |\n",
                            anchor[k].quality, anchor[k].bytes, anchor[k].psnrY, anchor[k].psnrAll,
                            frames / anchor[k].seconds, test[k].bytes, test[k].psnrY,
                            test[k].psnrAll, frames / test[k].seconds);
                // Shows each row as soon as it is ready, even when the output goes to a file or
                // pipe, since the next one can take long.
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
