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
// driver's card name as friendly name; at most CaptureKit::kMaxDevices.
std::vector<CaptureDeviceEntry> ListV4l2Devices(const std::string& directory = "/dev");

class V4l2CaptureSource : public CaptureSource {
  public:
    explicit V4l2CaptureSource(std::string path);
    ~V4l2CaptureSource() override;

    bool Start(int preferredWidth, int preferredHeight, SampleGrabberCallback& sink) override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void Stop() override;
    std::vector<CaptureControl> Controls() override;
    bool SetControl(std::uint32_t id, int value) override;

  private:
    struct Buffer {
        void* start = nullptr;
        std::size_t length = 0;
    };

    void Run(SampleGrabberCallback* sink);
    void Release();

    std::string path_;
    int fd_ = -1;
    int width_ = 0;
    int height_ = 0;
    std::size_t stride_ = 0;
    std::vector<Buffer> buffers_;
    bool streaming_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace vorma
