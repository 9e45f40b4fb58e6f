// The one-picture slot between a camera's streaming thread and the reader: it keeps
// only the newest picture that nobody has copied yet and drops the rest.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace vorma {

class SampleGrabberCallback {
  public:
    // Sizes the slot for pictures of width x height 24-bit pixels and empties it.
    void Reset(int width, int height);

    // Streaming thread: offers one picture, top line first, blue-green-red, rows of
    // `stride` bytes. Dropped (false) while the previous picture has not been copied,
    // or when the picture does not fit the slot's size.
    bool SampleCB(const std::uint8_t* topDown, std::size_t stride, std::size_t size);
    // Streaming thread, for a source that draws its pictures rather than copying them:
    // while the slot is free, `draw` writes the next picture of width x height straight
    // into it, its top line at `top` and the next lines `stride` bytes on (the slot keeps
    // the bottom line first, so the stride is negative). False, without calling `draw`,
    // while the previous picture has not been copied.
    using Drawer =
        std::function<void(std::uint8_t* top, std::ptrdiff_t stride, int width, int height)>;
    bool Fill(const Drawer& draw);
    // Whether a picture is waiting, without taking it.
    bool IsFrameNew() const;
    // Takes the waiting picture into `dst` bottom line first, waiting up to `wait` for
    // one. False when none came in time or `dstSize` is below width * height * 3.
    bool CopyTo(std::uint8_t* dst, std::size_t dstSize, std::chrono::milliseconds wait);
    // Like CopyTo into all of `buffer`, but a buffer of exactly the slot's size is swapped
    // with the slot instead of being copied into: the slot gets its old contents, which
    // the next picture overwrites whole.
    bool SwapInto(std::vector<std::uint8_t>& buffer, std::chrono::milliseconds wait);

    int Width() const;
    int Height() const;

  private:
    bool WaitForPicture(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds wait);

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::uint8_t> slot_;  // bottom line first
    int width_ = 0;
    int height_ = 0;
    bool full_ = false;
};

}  // namespace vorma
