/*
 * Hands pictures from a producing thread to a reader through one buffer, guarded by a mutex and a
 * full flag. The producer copies a picture in with SampleCB or draws it in place with Fill, and
 * both refuse while the flag is set; CopyTo and SwapInto wait for the flag, take the picture and
 * clear it. Reset has to come first, because every transfer fails while the buffer has no bytes.
 */
#include "video/SampleGrabberCallback.h"

#include <cstring>

#include "video/BgrLines.h"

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
    // The last line needs its pixels but not its padding: 4 lines of 12 bytes at stride 16 need 60
    // bytes.
    if (size < stride * (height_ - 1) + row) return false;
    // The flip happens here, in the copy that is needed anyway, so that the reader can
    // take the picture as it stands; dropped pictures still cost nothing but the test above.
    // The lines go past the caches: the picture is read when it is grabbed, much later.
    for (int y = 0; y < height_; ++y)
        StreamLine(slot_.data() + row * (height_ - 1 - y), topDown + stride * y, row);
    full_ = true;
    arrived_.notify_all();
    return true;
}

// `draw` runs with the mutex held, so it must not call back into this object.
bool SampleGrabberCallback::Fill(const Drawer& draw) {
    std::lock_guard lock(mutex_);
    if (full_ || slot_.empty()) return false;
    const auto row = static_cast<std::ptrdiff_t>(width_) * 3;
    draw(slot_.data() + row * (height_ - 1), -row, width_, height_);
    full_ = true;
    arrived_.notify_all();
    return true;
}

bool SampleGrabberCallback::IsFrameNew() const {
    std::lock_guard lock(mutex_);
    return full_;
}

// The caller holds `lock`; it is released during the wait and held again on return.
bool SampleGrabberCallback::WaitForPicture(std::unique_lock<std::mutex>& lock,
                                           std::chrono::milliseconds wait) {
    return arrived_.wait_for(lock, wait, [this] { return full_; });
}

bool SampleGrabberCallback::CopyTo(std::uint8_t* dst, std::size_t dstSize,
                                   std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!dst || slot_.empty() || dstSize < slot_.size()) return false;
    if (!WaitForPicture(lock, wait)) return false;
    std::memcpy(dst, slot_.data(), slot_.size());
    full_ = false;
    return true;
}

bool SampleGrabberCallback::SwapInto(std::vector<std::uint8_t>& buffer,
                                     std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // CopyTo locks the mutex itself, so it has to be released here first.
    if (slot_.empty() || buffer.size() != slot_.size()) {
        lock.unlock();
        return CopyTo(buffer.data(), buffer.size(), wait);
    }
    if (!WaitForPicture(lock, wait)) return false;
    slot_.swap(buffer);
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
