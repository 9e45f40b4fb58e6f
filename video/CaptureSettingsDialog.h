// A camera's own settings as a modeless window: a slider per number, a check box per
// switch and a list per choice, each applied to the camera the moment it changes.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "video/CaptureSource.h"

namespace vorma {

class CaptureSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    using Apply = std::function<bool(std::uint32_t id, int value)>;

    CaptureSettingsDialog(QWidget* parent, const std::string& deviceName,
                          std::vector<CaptureControl> controls, Apply apply);

  private:
    Apply apply_;
};

}  // namespace vorma
