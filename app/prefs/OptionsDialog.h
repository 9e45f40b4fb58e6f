// The Options dialog: connect, audio and video options, with Default, OK, Cancel and
// Apply. Its behaviour lives in OptionsLogic; the dialog shows the form and forwards.
#pragma once

#include <QDialog>
#include <functional>

#include "app/prefs/OptionsLogic.h"
#include "app/prefs/SliderDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;

namespace vorma {

class PreferencesHost;

class OptionsDialog : public QDialog {
    Q_OBJECT
  public:
    // Runs one sub-dialog modally and returns its result (1 for OK); tests replace it.
    using SubDialogRunner = std::function<int(SliderSetting which, QWidget* parent)>;

    OptionsDialog(Settings& settings, PreferencesHost& host, QWidget* parent = nullptr);
    ~OptionsDialog() override;

    void SetSubDialogRunner(SubDialogRunner runner) { runSubDialog_ = std::move(runner); }
    const OptionsLogic& Logic() const { return logic_; }

    QCheckBox* SendVideoBox() const { return sendVideo_; }
    QCheckBox* SendAudioBox() const { return sendAudio_; }
    QCheckBox* PortMappingBox() const { return portMapping_; }
    QComboBox* InputList() const { return input_; }
    QComboBox* OutputList() const { return output_; }
    QComboBox* VideoList() const { return video_; }
    QCheckBox* SilenceBox() const { return silence_; }
    QCheckBox* EchoBox() const { return echo_; }
    QCheckBox* KeepShortBox() const { return keepShort_; }
    QCheckBox* OnlyKnownCallersBox() const { return onlyKnown_; }
    QCheckBox* PlainCallsBox() const { return plainCalls_; }
    QSlider* RateSlider() const { return rate_; }
    QLineEdit* RateField() const { return rateField_; }
    QPushButton* Button(SliderSetting which) const;
    QPushButton* DefaultButton() const { return default_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* ApplyButton() const { return apply_; }

    // "Cancel", Escape and the close box: Default's stored values are undone.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // Hands a control's signal to the logic, then shows the new form.
    template <typename Sender, typename Signal, typename... Args>
    void Forward(Sender* sender, Signal signal, void (OptionsLogic::*action)(Args...)) {
        connect(sender, signal, this, [this, action](Args... args) {
            (logic_.*action)(args...);
            Sync();
        });
    }
    void OpenSubDialog(SliderSetting which);
    // Shows the logic's form in the controls.
    void Sync();

    Settings& settings_;
    PreferencesHost& host_;
    OptionsLogic logic_;
    SubDialogRunner runSubDialog_;
    QCheckBox* sendVideo_ = nullptr;
    QCheckBox* sendAudio_ = nullptr;
    QCheckBox* portMapping_ = nullptr;
    QComboBox* input_ = nullptr;
    QComboBox* output_ = nullptr;
    QComboBox* video_ = nullptr;
    QCheckBox* silence_ = nullptr;
    QCheckBox* echo_ = nullptr;
    QCheckBox* keepShort_ = nullptr;
    QCheckBox* onlyKnown_ = nullptr;
    QCheckBox* plainCalls_ = nullptr;
    QSlider* rate_ = nullptr;
    QLineEdit* rateField_ = nullptr;
    QPushButton* threshold_ = nullptr;
    QPushButton* delay_ = nullptr;
    QPushButton* compression_ = nullptr;
    QPushButton* complexity_ = nullptr;
    QPushButton* default_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
};

// The Compression dialog opened from the main window: on OK the new quality goes to the
// encoder at once. Returns the dialog's result.
int RunCompressionDialog(Settings& settings, PreferencesHost& host, QWidget* parent);

}  // namespace vorma
