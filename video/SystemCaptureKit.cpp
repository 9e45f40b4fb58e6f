/*
 * Builds the capture kit from a function that lists the V4L2 cameras of a directory and a fixed
 * list holding the test pattern if wanted.
 */
#include "video/SystemCaptureKit.h"

#include "video/DeviceCaptureKit.h"
#include "video/TestPatternSource.h"
#include "video/V4l2CaptureSource.h"

namespace vorma {

std::unique_ptr<CaptureKit> CreateSystemCaptureKit(bool testSource,
                                                   const std::string& deviceDirectory) {
    std::vector<CaptureDeviceEntry> fixed;
    // The test device is always the last one and always listed.
    if (testSource)
        fixed.push_back({kTestPatternName, [] { return std::make_unique<TestPatternSource>(); },
                         kTestPatternName, false});
    // The lister keeps its own copy of the directory, as it outlives this call.
    return std::make_unique<DeviceCaptureKit>(
        [deviceDirectory] { return ListV4l2Devices(deviceDirectory); }, std::move(fixed),
        deviceDirectory);
}

}  // namespace vorma
