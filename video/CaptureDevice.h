// The phone's camera: starts the chosen capture device at the preferred size, grabs its
// newest picture on every capture tick into the capture buffer and hands that buffer,
// and the encoder's reconstruction buffer, to other threads without tearing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "video/CaptureKit.h"

class QWidget;

namespace vorma {

// The settings the camera reads and writes, owned by the phone's settings.
struct CameraSettings {
    std::uint32_t& VideoDriver;
    std::uint32_t& SelfVideoWidth;
    std::uint32_t& SelfVideoHeight;
    std::uint32_t& CaptureRate;
    // The stable name of the camera in use (its bus position or its name), kept beside
    // the index so that the camera is found again when the list changed; may be absent.
    std::string* VideoDriverName = nullptr;
};

// What the camera needs from the main window: the capture timer and the
// "Open Video Settings" button.
class CameraHost {
  public:
    virtual ~CameraHost() = default;
    virtual void StartCaptureTimer(int periodMs) = 0;
    virtual void StopCaptureTimer() = 0;
    virtual void EnableVideoSettings(bool enabled) = 0;
    // The camera started, failed to, was lost or came back after the call that asked for
    // it returned, or the device list changed (main thread).
    virtual void CameraChanged() {}
};

// 1000 / rate milliseconds; a rate of 0 counts as 1.
int CapturePeriodMs(std::uint32_t captureRate);

class CaptureDevice {
  public:
    explicit CaptureDevice(CameraSettings settings);
    ~CaptureDevice();

    // Replaces the kit object (none destroys it).
    void CreateCapture(std::unique_ptr<CaptureKit> kit);
    void DestroyCapture();
    CaptureKit* Kit() const { return kit_.get(); }

    void StartCamera(CameraHost& host);
    void StopCamera(CameraHost& host);
    // True when a new picture was taken into the capture buffer.
    bool GrabFrame();
    // Opens the camera's settings window when the camera is set up.
    void ShowCaptureSettings(QWidget* parent);

    // The options dialog's device change: stop, store, start; the same device again
    // changes nothing. True when the camera was restarted.
    bool ChangeDevice(std::uint32_t videoDriver, CameraHost& host);
    // The options dialog's rate change: the timer restarts with the new period.
    void ChangeCaptureRate(std::uint32_t captureRate, CameraHost& host);

    bool IsActive() const { return isActive_; }
    // The camera stopped delivering (unplugged, or failing again and again) while it ran;
    // it is taken again when it comes back.
    bool IsLost() const { return lost_; }
    // A set-up was asked for and has not answered yet.
    bool IsStarting() const { return starting_; }
    bool IsSetUp() const { return isSetUp_; }
    int DeviceIndex() const { return deviceIndex_; }
    std::size_t FrameSize() const;
    std::size_t ReconstructionSize() const;

    // Copies the capture buffer into `out`; false (and `out` empty) while inactive.
    bool CopyCaptureBuffer(std::vector<std::uint8_t>& out) const;
    // Lets `read` see the capture buffer while no grab can change it; keep it short.
    bool ReadCaptureBuffer(const std::function<void(const std::uint8_t*, std::size_t)>& read) const;
    // The video sender's write of the reconstructed picture, and the painter's read.
    bool WriteReconstruction(const std::function<void(std::uint8_t*, std::size_t)>& write);
    bool ReadReconstruction(
        const std::function<void(const std::uint8_t*, std::size_t)>& read) const;
    // The same for a reader that keeps what it saw: `read` is called only when the buffer
    // holds another picture than the one stamped `seen`, which then takes the new stamp.
    // Every picture in either buffer has a stamp of its own. False while inactive.
    using Stamp = std::uint64_t;
    using Reader = std::function<void(const std::uint8_t*, std::size_t)>;
    bool ReadCaptureBufferIfNew(Stamp& seen, const Reader& read) const;
    bool ReadReconstructionIfNew(Stamp& seen, const Reader& read) const;

    // Ticks of a lost camera between two attempts to take it again.
    static constexpr int kRetakeMs = 3000;

  private:
    void FinishStart(CameraHost& host, int index, bool ok);
    void LoseCamera();
    void DevicesChanged();
    void RetakeIfBack();
    void AllocateReconstruction();
    // The stored stable name, while the index is still the one that went with it.
    std::string RememberedName() const;
    // The camera's place in the list is now `index`.
    void MoveTo(int index);

    CameraSettings settings_;
    std::unique_ptr<CaptureKit> kit_;
    bool isSetUp_ = false;
    bool isActive_ = false;
    int deviceIndex_ = 0;
    bool wanted_ = false;  // StartCamera was called and StopCamera not since
    bool starting_ = false;
    bool inSetupCall_ = false;  // a set-up answer now comes before the request returns
    bool awaiting_ = false;     // a set-up has been asked for and not answered
    bool restartWhenAnswered_ = false;
    bool lost_ = false;
    int lostTicks_ = 0;
    std::uint64_t startGeneration_ = 0;  // tells a set-up's late answer from a current one
    // The index that went with the stored name: an index changed since (the user picked
    // another device) wins over the name.
    std::uint32_t namedIndex_ = 0;
    std::string deviceId_;  // of the device set up, or lost
    std::string deviceName_;
    CameraHost* host_ = nullptr;
    std::vector<std::uint8_t> grabBuffer_;  // main thread only

    // Taken under either buffer's lock; 0 is no picture's.
    std::atomic<Stamp> lastStamp_{0};
    mutable std::mutex captureMutex_;
    std::vector<std::uint8_t> captureBuffer_;
    Stamp captureStamp_ = 0;
    mutable std::mutex reconstructionMutex_;
    std::vector<std::uint8_t> reconstruction_;
    Stamp reconstructionStamp_ = 0;
};

}  // namespace vorma
