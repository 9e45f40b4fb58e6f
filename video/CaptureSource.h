// One camera as the device kit drives it: started at a preferred size, it feeds its
// pictures from a thread of its own into a one-picture slot until stopped.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "video/CaptureKit.h"

namespace vorma {

class SampleGrabberCallback;

// One adjustable setting of a camera (brightness, auto white balance, power-line
// frequency, ...).
struct CaptureControl {
    enum class Kind { Integer, Boolean, Menu };
    std::uint32_t id = 0;
    std::string name;
    Kind kind = Kind::Integer;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int value = 0;
    std::vector<std::pair<int, std::string>> menu;  // menu value and its text
};

class CaptureSource {
  public:
    virtual ~CaptureSource() = default;
    // The pictures per second the source should deliver (0: as the device likes); takes
    // effect at Start, and at once on a running source.
    virtual void SetFrameRate(int /*framesPerSecond*/) {}
    // Starts delivering pictures into `sink` (which the source resets to its size) at
    // the offered size nearest to the preferred one. False when the device cannot run.
    virtual bool Start(int preferredWidth, int preferredHeight, SampleGrabberCallback& sink) = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Stops the streaming thread and releases the device; safe to call twice.
    virtual void Stop() = 0;
    virtual CaptureHealth Health() const { return CaptureHealth::Running; }
    virtual std::vector<CaptureControl> Controls() { return {}; }
    virtual bool SetControl(std::uint32_t /*id*/, int /*value*/) { return false; }
};

}  // namespace vorma
