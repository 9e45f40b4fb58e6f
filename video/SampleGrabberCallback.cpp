#include "SampleGrabberCallback.h"

#include <cstring>

namespace vorma {

void SampleGrabberCallback::Reset(int width, int height) {
    std::lock_guard lock(mutex_);
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    slot_.assign(static_cast<std::size_t>(width_) * height_ * 3, 0);
    full_ = false;
}

bool SampleGrabberCallback::SampleCB(const std::uint8_t* topDown, std::size_t stride,
                                     std::size_t size) {
    std::lock_guard lock(mutex_);
    const std::size_t row = static_cast<std::size_t>(width_) * 3;
    if (full_ || slot_.empty() || !topDown || stride < row) return false;
    if (size < stride * (height_ - 1) + row) return false;
    // The slot is kept top line first, exactly as delivered; the flip happens on copy
    // so that dropped pictures cost nothing but this test.
    for (int y = 0; y < height_; ++y)
        std::memcpy(slot_.data() + row * y, topDown + stride * y, row);
    full_ = true;
    arrived_.notify_all();
    return true;
}

bool SampleGrabberCallback::Fill(
    const std::function<void(std::uint8_t* topDown, int width, int height)>& draw) {
    std::lock_guard lock(mutex_);
    if (full_ || slot_.empty()) return false;
    draw(slot_.data(), width_, height_);
    full_ = true;
    arrived_.notify_all();
    return true;
}

bool SampleGrabberCallback::IsFrameNew() const {
    std::lock_guard lock(mutex_);
    return full_;
}

bool SampleGrabberCallback::CopyTo(std::uint8_t* dst, std::size_t dstSize,
                                   std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!dst || slot_.empty() || dstSize < slot_.size()) return false;
    if (!arrived_.wait_for(lock, wait, [this] { return full_; })) return false;
    const std::size_t row = static_cast<std::size_t>(width_) * 3;
    for (int y = 0; y < height_; ++y)
        std::memcpy(dst + row * (height_ - 1 - y), slot_.data() + row * y, row);
    full_ = false;
    return true;
}

int SampleGrabberCallback::Width() const {
    std::lock_guard lock(mutex_);
    return width_;
}

int SampleGrabberCallback::Height() const {
    std::lock_guard lock(mutex_);
    return height_;
}

}  // namespace vorma
