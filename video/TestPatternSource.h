// The built-in "Test Pattern" camera: a moving picture computed from the picture number
// alone, for machines without a camera, for tests and for demonstrations.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

#include "video/CaptureSource.h"

namespace vorma {

inline constexpr const char* kTestPatternName = "Test Pattern";
inline constexpr int kTestPatternRate = 30;

// The offered size nearest to the preferred one (by area difference, then by width).
std::pair<int, int> NearestTestPatternSize(int preferredWidth, int preferredHeight);

// Picture `n` of the pattern, top line first, blue-green-red, rows of 3 * width bytes;
// it depends on n, width and height only.
void RenderTestPattern(std::uint32_t n, int width, int height, std::uint8_t* topDown);
// The same picture with its top line at `top` and `stride` bytes (negative for a picture
// stored bottom line first) from one line to the next.
void RenderTestPattern(std::uint32_t n, int width, int height, std::uint8_t* top,
                       std::ptrdiff_t stride);

class TestPatternSource : public CaptureSource {
  public:
    ~TestPatternSource() override;
    bool Start(int preferredWidth, int preferredHeight, SampleGrabberCallback& sink) override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void Stop() override;

  private:
    void Run(SampleGrabberCallback* sink);

    int width_ = 0;
    int height_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
};

}  // namespace vorma
