// Draws the own picture into the main window: while the camera runs, what the far side
// sees during a call that sends video, else the camera's picture; the plain picture area
// when there is none yet.
#pragma once

#include <QPainter>

#include "app/media/PhoneMedia.h"
#include "app/settings/Settings.h"
#include "video/CaptureDevice.h"
#include "video/DrawPicture.h"

namespace vorma {

class SelfPicture {
  public:
    SelfPicture(const Settings& settings, IPhoneMedia& media)
        : settings_(settings), media_(media) {}

    void Paint(QPainter& painter);

  private:
    const Settings& settings_;
    IPhoneMedia& media_;
    // The picture as last painted, and the stamp of its source.
    PictureImage image_;
    CaptureDevice::Stamp stamp_ = 0;
};

}  // namespace vorma
