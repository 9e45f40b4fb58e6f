#include "video/SystemCaptureKit.h"

#include "video/DeviceCaptureKit.h"
#include "video/TestPatternSource.h"
#include "video/V4l2CaptureSource.h"

namespace vorma {

std::unique_ptr<CaptureKit> CreateSystemCaptureKit(bool testSource,
                                                   const std::string& deviceDirectory) {
    return std::make_unique<DeviceCaptureKit>([testSource, deviceDirectory] {
        std::vector<CaptureDeviceEntry> devices = ListV4l2Devices(deviceDirectory);
        if (testSource) {
            // The test device is always the last one and always listed.
            if (devices.size() >= static_cast<std::size_t>(CaptureKit::kMaxDevices))
                devices.resize(CaptureKit::kMaxDevices - 1);
            devices.push_back(
                {kTestPatternName, [] { return std::make_unique<TestPatternSource>(); }});
        }
        return devices;
    });
}

}  // namespace vorma
