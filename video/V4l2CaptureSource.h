// Linux cameras: the video capture devices under /dev, opened through libv4l2 so that
// every camera format arrives as 24-bit blue-green-red pixels.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "video/CaptureSource.h"
#include "video/DeviceCaptureKit.h"

namespace vorma {

// The capture devices named video<N> in `directory`, in the order of N, with the
// driver's card name as friendly name and its bus position (or the card name when it has
// none) as stable name; single- and multi-planar ones; at most CaptureKit::kMaxDevices.
std::vector<CaptureDeviceEntry> ListV4l2Devices(const std::string& directory = "/dev");

class V4l2CaptureSource : public CaptureSource {
  public:
    explicit V4l2CaptureSource(std::string path);
    ~V4l2CaptureSource() override;

    // Opens the device at the offered progressive size nearest to the preferred one; a
    // width or height that is not a multiple of 4 is cropped to one (centred).
    bool Start(int preferredWidth, int preferredHeight, SampleGrabberCallback& sink) override;
    void SetFrameRate(int framesPerSecond) override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void Stop() override;
    CaptureHealth Health() const override { return health_; }
    std::vector<CaptureControl> Controls() override;
    bool SetControl(std::uint32_t id, int value) override;

  private:
    struct Buffer {
        void* start = nullptr;
        std::size_t length = 0;
    };

    void Run(SampleGrabberCallback* sink);
    bool QueueAll();
    bool StreamOn();
    bool RestartStream();
    void SetInterval(int framesPerSecond);
    void Release();

    std::string path_;
    int fd_ = -1;
    int width_ = 0;
    int height_ = 0;
    std::size_t stride_ = 0;
    std::size_t cropOffset_ = 0;  // bytes from a picture's start to the first pixel used
    int rate_ = 0;                // the rate asked of the device; streaming thread after Start
    std::atomic<int> wantedRate_{0};
    std::atomic<CaptureHealth> health_{CaptureHealth::Running};
    std::vector<Buffer> buffers_;
    bool streaming_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace vorma
