#include "video/CaptureDevice.h"

namespace vorma {
namespace {

// A picture larger than this is not a camera picture this phone can use.
constexpr long long kMaxFrameSize = 4096LL * 4096 * 3;

// Lets `read` see `buffer` (under its lock) unless it holds the picture stamped `seen`.
bool ReadStamped(const std::vector<std::uint8_t>& buffer, CaptureDevice::Stamp stamp,
                 CaptureDevice::Stamp& seen, const CaptureDevice::Reader& read) {
    if (buffer.empty()) return false;
    if (seen != stamp) {
        read(buffer.data(), buffer.size());
        seen = stamp;
    }
    return true;
}

}  // namespace

int CapturePeriodMs(std::uint32_t captureRate) {
    return static_cast<int>(1000u / (captureRate ? captureRate : 1u));
}

CaptureDevice::CaptureDevice(CameraSettings settings) : settings_(settings) {}

CaptureDevice::~CaptureDevice() {
    DestroyCapture();
}

void CaptureDevice::CreateCapture(std::unique_ptr<CaptureKit> kit) {
    DestroyCapture();
    kit_ = std::move(kit);
}

void CaptureDevice::DestroyCapture() {
    if (kit_ && isSetUp_) kit_->StopDevice(deviceIndex_);
    isSetUp_ = false;
    kit_.reset();
}

void CaptureDevice::StartCamera(CameraHost& host) {
    bool ok = false;
    if (isActive_) {
        // A restart that fails must not leave a frozen camera counted as running.
        host.StopCaptureTimer();
        std::lock_guard lock(captureMutex_);
        captureBuffer_ = {};
        isActive_ = false;
    }
    if (kit_) {
        if (isSetUp_) {
            kit_->StopDevice(deviceIndex_);
            isSetUp_ = false;
        }
        const int index = static_cast<int>(settings_.VideoDriver);
        if (settings_.VideoDriver < static_cast<std::uint32_t>(CaptureKit::kMaxDevices) &&
            kit_->SetupDevice(index, static_cast<int>(settings_.SelfVideoWidth),
                              static_cast<int>(settings_.SelfVideoHeight))) {
            const int w = kit_->Width(index), h = kit_->Height(index);
            const int frameSize = kit_->FrameSize(index);
            // A device that announces a size it cannot hold is treated as not there.
            if (w > 0 && h > 0 && static_cast<long long>(w) * h * 3 <= kMaxFrameSize &&
                static_cast<long long>(frameSize) == static_cast<long long>(w) * h * 3) {
                settings_.SelfVideoWidth = static_cast<std::uint32_t>(w);
                settings_.SelfVideoHeight = static_cast<std::uint32_t>(h);
                deviceIndex_ = index;
                isSetUp_ = true;
                grabBuffer_.assign(static_cast<std::size_t>(frameSize), 0);
                {
                    std::lock_guard lock(captureMutex_);
                    captureBuffer_.assign(static_cast<std::size_t>(frameSize), 0);
                    captureStamp_ = ++lastStamp_;
                }
                host.StartCaptureTimer(CapturePeriodMs(settings_.CaptureRate));
                isActive_ = true;
                ok = true;
            } else {
                kit_->StopDevice(index);
            }
        }
    }
    host.EnableVideoSettings(ok);
    const long long size = 24LL * (static_cast<long long>(settings_.SelfVideoWidth) + 3) *
                           settings_.SelfVideoHeight / 8;
    std::lock_guard lock(reconstructionMutex_);
    reconstruction_.assign(
        size > 0 && size <= kMaxFrameSize * 2 ? static_cast<std::size_t>(size) : 0, 0);
    reconstructionStamp_ = ++lastStamp_;
}

void CaptureDevice::StopCamera(CameraHost& host) {
    host.StopCaptureTimer();
    if (kit_ && isSetUp_) kit_->StopDevice(deviceIndex_);
    isSetUp_ = false;
    grabBuffer_ = {};
    {
        std::lock_guard lock(captureMutex_);
        captureBuffer_ = {};
    }
    isActive_ = false;
    host.EnableVideoSettings(false);
    std::lock_guard lock(reconstructionMutex_);
    reconstruction_ = {};
}

bool CaptureDevice::GrabFrame() {
    if (!kit_ || !isSetUp_) return false;
    if (!kit_->IsFrameNew(deviceIndex_)) return false;
    // The take may wait for the camera; it goes into a buffer of our own first so that
    // readers of the capture buffer are held up only by the swap.
    if (kit_->TakePixels(deviceIndex_, grabBuffer_)) {
        std::lock_guard lock(captureMutex_);
        captureBuffer_.swap(grabBuffer_);
        captureStamp_ = ++lastStamp_;
    }
    return true;
}

void CaptureDevice::ShowCaptureSettings(QWidget* parent) {
    if (kit_ && isSetUp_) kit_->ShowSettings(deviceIndex_, parent);
}

bool CaptureDevice::ChangeDevice(std::uint32_t videoDriver, CameraHost& host) {
    if (videoDriver == settings_.VideoDriver) return false;
    StopCamera(host);
    settings_.VideoDriver = videoDriver;
    StartCamera(host);
    return true;
}

void CaptureDevice::ChangeCaptureRate(std::uint32_t captureRate, CameraHost& host) {
    host.StopCaptureTimer();
    settings_.CaptureRate = captureRate;
    host.StartCaptureTimer(CapturePeriodMs(captureRate));
}

std::size_t CaptureDevice::FrameSize() const {
    std::lock_guard lock(captureMutex_);
    return captureBuffer_.size();
}

std::size_t CaptureDevice::ReconstructionSize() const {
    std::lock_guard lock(reconstructionMutex_);
    return reconstruction_.size();
}

bool CaptureDevice::CopyCaptureBuffer(std::vector<std::uint8_t>& out) const {
    std::lock_guard lock(captureMutex_);
    out.assign(captureBuffer_.begin(), captureBuffer_.end());
    return !out.empty();
}

bool CaptureDevice::ReadCaptureBuffer(
    const std::function<void(const std::uint8_t*, std::size_t)>& read) const {
    std::lock_guard lock(captureMutex_);
    if (captureBuffer_.empty()) return false;
    read(captureBuffer_.data(), captureBuffer_.size());
    return true;
}

bool CaptureDevice::WriteReconstruction(
    const std::function<void(std::uint8_t*, std::size_t)>& write) {
    std::lock_guard lock(reconstructionMutex_);
    if (reconstruction_.empty()) return false;
    write(reconstruction_.data(), reconstruction_.size());
    reconstructionStamp_ = ++lastStamp_;
    return true;
}

bool CaptureDevice::ReadReconstruction(
    const std::function<void(const std::uint8_t*, std::size_t)>& read) const {
    std::lock_guard lock(reconstructionMutex_);
    if (reconstruction_.empty()) return false;
    read(reconstruction_.data(), reconstruction_.size());
    return true;
}

bool CaptureDevice::ReadCaptureBufferIfNew(Stamp& seen, const Reader& read) const {
    std::lock_guard lock(captureMutex_);
    return ReadStamped(captureBuffer_, captureStamp_, seen, read);
}

bool CaptureDevice::ReadReconstructionIfNew(Stamp& seen, const Reader& read) const {
    std::lock_guard lock(reconstructionMutex_);
    return ReadStamped(reconstruction_, reconstructionStamp_, seen, read);
}

}  // namespace vorma
