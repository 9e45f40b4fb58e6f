// The capture kit of a running phone: this machine's cameras, plus the "Test Pattern"
// device at the end of the list when the test source is switched on. The cameras are
// listed in the background, at once and again whenever one is plugged in or out.
#pragma once

#include <memory>
#include <string>

#include "video/CaptureKit.h"

namespace vorma {

std::unique_ptr<CaptureKit> CreateSystemCaptureKit(bool testSource,
                                                   const std::string& deviceDirectory = "/dev");

}  // namespace vorma
