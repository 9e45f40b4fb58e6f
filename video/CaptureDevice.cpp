#include "video/CaptureDevice.h"

#include <algorithm>

namespace vorma {
namespace {

// A picture larger than this is not a camera picture this phone can use.
constexpr long long kMaxFrameSize = 4096LL * 4096 * 3;

// Lets `read` see `buffer` (under its lock) unless it holds the picture stamped `seen`.
bool ReadStamped(const std::vector<std::uint8_t>& buffer, CaptureDevice::Stamp stamp,
                 CaptureDevice::Stamp& seen, const CaptureDevice::Reader& read) {
    if (buffer.empty()) return false;
    // A reader that starts with 0 gets the first picture, as the counter hands out 1 first.
    if (seen != stamp) {
        read(buffer.data(), buffer.size());
        seen = stamp;
    }
    // True says that there is a picture, even when the reader had it already and was not called.
    return true;
}

}  // namespace

int CapturePeriodMs(std::uint32_t captureRate) {
    // The division drops the fraction: a rate of 30 gives 33 ms, 15 gives 66 ms.
    return static_cast<int>(1000u / (captureRate ? captureRate : 1u));
}

CaptureDevice::CaptureDevice(CameraSettings settings)
    : settings_(settings), namedIndex_(settings.VideoDriver) {}

std::string CaptureDevice::RememberedName() const {
    return settings_.VideoDriverName && settings_.VideoDriver == namedIndex_
               ? *settings_.VideoDriverName
               : std::string();
}

void CaptureDevice::MoveTo(int index) {
    if (settings_.VideoDriver == namedIndex_) namedIndex_ = static_cast<std::uint32_t>(index);
    settings_.VideoDriver = static_cast<std::uint32_t>(index);
}

CaptureDevice::~CaptureDevice() {
    DestroyCapture();
}

void CaptureDevice::CreateCapture(std::unique_ptr<CaptureKit> kit) {
    DestroyCapture();
    kit_ = std::move(kit);
    if (!kit_) return;
    kit_->SetFrameRate(static_cast<int>(std::max<std::uint32_t>(settings_.CaptureRate, 1)));
    kit_->OnDevicesChanged([this] { DevicesChanged(); });
}

void CaptureDevice::DestroyCapture() {
    ++startGeneration_;
    awaiting_ = false;  // the kit takes its answers with it
    restartWhenAnswered_ = false;
    starting_ = false;
    if (kit_ && isSetUp_) kit_->StopDevice(deviceIndex_);
    isSetUp_ = false;
    kit_.reset();
}

void CaptureDevice::StartCamera(CameraHost& host) {
    host_ = &host;
    wanted_ = true;
    const std::uint64_t generation = ++startGeneration_;
    starting_ = false;
    if (isActive_) {
        // A restart that fails must not leave a frozen camera counted as running.
        host.StopCaptureTimer();
        std::lock_guard lock(captureMutex_);
        captureBuffer_ = {};
        isActive_ = false;
    }
    if (!kit_) {
        FinishStart(host, 0, false);
        return;
    }
    if (isSetUp_) {
        kit_->StopDevice(deviceIndex_);
        isSetUp_ = false;
    }
    // The camera is found by its stable name first: its index changes with the list.
    const std::string remembered = RememberedName();
    if (!remembered.empty()) {
        bool listed = false;
        const int count = kit_->ListDevices();
        for (int i = 0; i < count && !listed; ++i)
            if (kit_->DeviceId(i) == remembered) {
                MoveTo(i);
                listed = true;
            }
        if (!listed && !kit_->Listed()) {
            // The list is still being made: the camera starts when it is there.
            host.EnableVideoSettings(false);
            AllocateReconstruction();
            return;
        }
    }
    if (settings_.VideoDriver >= static_cast<std::uint32_t>(CaptureKit::kMaxDevices)) {
        FinishStart(host, 0, false);
        return;
    }
    const int index = static_cast<int>(settings_.VideoDriver);
    const std::string id = kit_->DeviceId(index);
    starting_ = true;
    if (awaiting_) {
        // A set-up is still on its way: this one follows once it answered, so that one
        // camera is never opened twice.
        restartWhenAnswered_ = true;
        host.EnableVideoSettings(false);
        AllocateReconstruction();
        return;
    }
    awaiting_ = true;
    inSetupCall_ = true;
    kit_->SetupDeviceLater(index, static_cast<int>(settings_.SelfVideoWidth),
                           static_cast<int>(settings_.SelfVideoHeight),
                           [this, &host, generation, index, id](bool ok) {
                               awaiting_ = false;
                               if (generation != startGeneration_) {
                                   // Asked for by a start that was overtaken by another start or a
                                   // stop.
                                   if (ok && kit_) kit_->StopDevice(kit_->SetUpIndex(id));
                                   if (restartWhenAnswered_) {
                                       restartWhenAnswered_ = false;
                                       StartCamera(host);
                                   }
                                   return;
                               }
                               // The list may have changed while the device was opened.
                               const int at = id.empty() ? -1 : kit_->SetUpIndex(id);
                               FinishStart(host, at != -1 ? at : index, ok);
                           });
    inSetupCall_ = false;
    if (starting_ && generation == startGeneration_) {
        // The device answers later; until then the camera is inactive.
        host.EnableVideoSettings(false);
        AllocateReconstruction();
    }
}

void CaptureDevice::FinishStart(CameraHost& host, int index, bool ok) {
    const bool late = !inSetupCall_;
    starting_ = false;
    bool active = false;
    if (ok && kit_) {
        const int w = kit_->Width(index), h = kit_->Height(index);
        const int frameSize = kit_->FrameSize(index);
        // A device that announces a size it cannot hold is treated as not there.
        if (w > 0 && h > 0 && static_cast<long long>(w) * h * 3 <= kMaxFrameSize &&
            static_cast<long long>(frameSize) == static_cast<long long>(w) * h * 3) {
            settings_.SelfVideoWidth = static_cast<std::uint32_t>(w);
            settings_.SelfVideoHeight = static_cast<std::uint32_t>(h);
            deviceIndex_ = index;
            deviceId_ = kit_->DeviceId(index);
            deviceName_ = kit_->DeviceName(index);
            if (settings_.VideoDriverName && !deviceId_.empty()) {
                *settings_.VideoDriverName = deviceId_;
                namedIndex_ = settings_.VideoDriver;
            }
            isSetUp_ = true;
            grabBuffer_.assign(static_cast<std::size_t>(frameSize), 0);
            {
                std::lock_guard lock(captureMutex_);
                captureBuffer_.assign(static_cast<std::size_t>(frameSize), 0);
                captureStamp_ = ++lastStamp_;
            }
            if (lost_) host.StopCaptureTimer();
            host.StartCaptureTimer(CapturePeriodMs(settings_.CaptureRate));
            isActive_ = true;
            lost_ = false;
            active = true;
        } else {
            kit_->StopDevice(index);
        }
    }
    host.EnableVideoSettings(active);
    AllocateReconstruction();
    if (late) host.CameraChanged();
}

void CaptureDevice::AllocateReconstruction() {
    const long long size = 24LL * (static_cast<long long>(settings_.SelfVideoWidth) + 3) *
                           settings_.SelfVideoHeight / 8;
    std::lock_guard lock(reconstructionMutex_);
    reconstruction_.assign(
        size > 0 && size <= kMaxFrameSize * 2 ? static_cast<std::size_t>(size) : 0, 0);
    reconstructionStamp_ = ++lastStamp_;
}

void CaptureDevice::StopCamera(CameraHost& host) {
    ++startGeneration_;
    restartWhenAnswered_ = false;
    starting_ = false;
    wanted_ = false;
    lost_ = false;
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
    if (!kit_) return false;
    if (lost_) {
        RetakeIfBack();
        return false;
    }
    if (!isSetUp_) return false;
    if (kit_->DeviceHealth(deviceIndex_) != CaptureHealth::Running) {
        LoseCamera();
        return false;
    }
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

// The camera went away while it ran: it counts as no camera (no picture to send, the
// placeholder in the own view) and the capture timer keeps ticking to look for it.
void CaptureDevice::LoseCamera() {
    kit_->StopDevice(deviceIndex_);
    isSetUp_ = false;
    isActive_ = false;
    lost_ = true;
    lostTicks_ = 0;
    grabBuffer_ = {};
    {
        std::lock_guard lock(captureMutex_);
        captureBuffer_ = {};
    }
    if (host_) {
        host_->EnableVideoSettings(false);
        host_->CameraChanged();
    }
}

void CaptureDevice::RetakeIfBack() {
    if (!host_ || starting_) return;
    if (++lostTicks_ * CapturePeriodMs(settings_.CaptureRate) < kRetakeMs) return;
    lostTicks_ = 0;
    const int count = kit_->ListDevices();
    for (int i = 0; i < count; ++i)
        if (kit_->DeviceId(i) == deviceId_) {
            MoveTo(i);
            StartCamera(*host_);
            if (!starting_) host_->CameraChanged();
            return;
        }
}

void CaptureDevice::DevicesChanged() {
    if (!kit_ || !wanted_ || starting_ || !host_) return;
    const int count = kit_->ListDevices();
    if (isSetUp_) {
        // Still running: it may have moved in the list.
        const int at = kit_->SetUpIndex(deviceId_);
        if (at >= 0) {
            deviceIndex_ = at;
            MoveTo(at);
        }
        host_->CameraChanged();
        return;
    }
    int take = -1;
    const std::string remembered = lost_ ? deviceId_ : RememberedName();
    for (int i = 0; i < count && take < 0; ++i)
        if (!remembered.empty() && kit_->DeviceId(i) == remembered) take = i;
    // Plugged in at another port: the same camera by its name.
    for (int i = 0; i < count && take < 0 && lost_; ++i)
        if (!deviceName_.empty() && kit_->DeviceName(i) == deviceName_) take = i;
    if (!lost_ && take < 0 && count > 0)
        take = settings_.VideoDriver < static_cast<std::uint32_t>(count)
                   ? static_cast<int>(settings_.VideoDriver)
                   : 0;  // a phone without its camera takes the first one plugged in
    if (take >= 0) {
        MoveTo(take);
        StartCamera(*host_);
        if (starting_) return;  // the answer tells
    }
    host_->CameraChanged();
}

void CaptureDevice::ShowCaptureSettings(QWidget* parent) {
    if (kit_ && isSetUp_) kit_->ShowSettings(deviceIndex_, parent);
}

bool CaptureDevice::ChangeDevice(std::uint32_t videoDriver, CameraHost& host) {
    // The same device again restarts only a camera that is not running.
    if (videoDriver == settings_.VideoDriver && (isActive_ || starting_ || !lost_)) return false;
    StopCamera(host);
    settings_.VideoDriver = videoDriver;
    StartCamera(host);
    return true;
}

void CaptureDevice::ChangeCaptureRate(std::uint32_t captureRate, CameraHost& host) {
    host.StopCaptureTimer();
    settings_.CaptureRate = captureRate;
    host.StartCaptureTimer(CapturePeriodMs(captureRate));
    if (kit_) kit_->SetFrameRate(static_cast<int>(std::max<std::uint32_t>(captureRate, 1)));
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
    // `read` runs with captureMutex_ held and must not call back into methods that lock it, such
    // as FrameSize: the mutex is not recursive.
    read(captureBuffer_.data(), captureBuffer_.size());
    return true;
}

bool CaptureDevice::WriteReconstruction(
    const std::function<void(std::uint8_t*, std::size_t)>& write) {
    std::lock_guard lock(reconstructionMutex_);
    if (reconstruction_.empty()) return false;
    write(reconstruction_.data(), reconstruction_.size());
    // The other buffer's stamps are taken under a different mutex, so only the counter being
    // atomic keeps two pictures from sharing one.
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

// Since stamps are unique across both buffers, a reader may use one `seen` for both: after
// switching buffers it is shown the other picture.
bool CaptureDevice::ReadCaptureBufferIfNew(Stamp& seen, const Reader& read) const {
    std::lock_guard lock(captureMutex_);
    return ReadStamped(captureBuffer_, captureStamp_, seen, read);
}

bool CaptureDevice::ReadReconstructionIfNew(Stamp& seen, const Reader& read) const {
    std::lock_guard lock(reconstructionMutex_);
    return ReadStamped(reconstruction_, reconstructionStamp_, seen, read);
}

}  // namespace vorma
