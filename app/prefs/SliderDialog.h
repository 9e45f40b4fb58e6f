// The four small preference dialogs that edit one setting with a slider: Compression,
// Complexity, Threshold (audio noise sensitivity) and Delay.
#pragma once

#include <QDialog>
#include <cstdint>

#include "app/settings/Settings.h"

class QComboBox;
class QLabel;
class QSlider;

namespace vorma {

enum class SliderSetting { Compression, Complexity, Threshold, Delay };

struct SliderDialogSpec {
    const char* caption;
    const char* group;
    const char* sliderLabel;
    const char* leftLabel;
    const char* rightLabel;
    int minimum;
    int maximum;
    bool ticks;
    // Reversed sliders show 99 - value: towards "high" the stored number falls (the
    // complexity, where 0 is the widest search).
    bool reversed;
    std::uint32_t Settings::*value;
};

const SliderDialogSpec& SliderSpec(SliderSetting which);

// Slider position for a stored value and the value stored for a position.
int SliderPosition(const SliderDialogSpec& dialog, std::uint32_t value);
std::uint32_t SliderValue(const SliderDialogSpec& dialog, int position);

// "~%u ms" for a delay of `blocks` sound blocks of 40 ms.
QString DelayText(int blocks);

class SliderDialog : public QDialog {
    Q_OBJECT
  public:
    SliderDialog(SliderSetting which, Settings& settings, QWidget* parent = nullptr);

    QSlider* Slider() const { return slider_; }
    // The delay shown under the slider; only in the Delay dialog.
    QLabel* DelayLabel() const { return delayLabel_; }
    // "Compatible" or "Efficient" encoder (Settings::EncoderChoice); only in Compression.
    QComboBox* EncoderList() const { return encoderList_; }

    // OK stores the slider's value and closes with 1; Cancel closes with 0.
    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void ShowDelay(int position);

    const SliderDialogSpec& spec_;
    Settings& settings_;
    QSlider* slider_ = nullptr;
    QLabel* delayLabel_ = nullptr;
    QComboBox* encoderList_ = nullptr;
    int delayShown_ = -1;
};

}  // namespace vorma
