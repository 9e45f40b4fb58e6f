// The media of one phone as the phone drives them: the call's media, the camera from the
// main window's creation to its destruction, what the phone announces and the figures
// the statistics view shows. MediaFlow is the real one.
#pragma once

#include "app/call/CallPorts.h"
#include "app/stats/CallStatistics.h"
#include "net/MessageFormat.h"
#include "video/CaptureDevice.h"

namespace vorma {

class IPhoneMedia : public IMediaHook {
  public:
    virtual void StartCamera() = 0;
    virtual void StopCamera() = 0;
    virtual CaptureDevice& Camera() = 0;
    // True while own pictures are encoded and sent: the own view then shows what the far
    // side sees.
    virtual bool VideoSending() const = 0;
    // What this phone announces in MediaParameters.
    virtual MediaParameters OwnParameters() const = 0;
    virtual StatisticsInputs StatisticsSource() const = 0;
};

}  // namespace vorma
