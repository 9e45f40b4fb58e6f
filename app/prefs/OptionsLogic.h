// The Options dialog's behaviour without its widgets: the state of every control, the
// enabling rules, Default, and applying the pending changes to the settings.
#pragma once

#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/settings/Settings.h"

namespace vorma {

class PreferencesHost;

// The state of the Options dialog's controls.
struct OptionsForm {
    bool sendVideoEnabled = false;
    bool sendVideo = false;
    bool sendAudio = false;
    bool portMapping = false;  // "AutoPortMapping"
    QStringList inputDevices, outputDevices, videoDevices;
    // Beside the sound lists: each choice's stable id ("" for the default; lists may be
    // empty when the ids are not known).
    QStringList inputIds, outputIds;
    int inputIndex = -1;  // -1: nothing selected
    int outputIndex = -1;
    int videoIndex = -1;
    bool silence = false;
    bool thresholdEnabled = false;
    bool echoCancellation = true;
    bool keepDelayShort = false;
    int rate = 4;       // slider position
    int rateShown = 4;  // the number beside the slider
    // Who may ring and whether calls may go unencrypted.
    bool onlyKnownCallers = false;
    bool plainCallsAllowed = true;
    bool applyEnabled = false;
    bool defaultEnabled = true;
};

inline constexpr int kMinCaptureRate = 1;
inline constexpr int kMaxCaptureRate = 20;

class OptionsLogic {
  public:
    // Fills the form from the settings and the host's device lists, as on opening.
    OptionsLogic(Settings& settings, PreferencesHost& host);

    const OptionsForm& Form() const { return form_; }

    void SetSendVideo(bool checked);
    void SetSendAudio(bool checked);
    void SetPortMapping(bool checked);
    void SelectInput(int index);
    void SelectOutput(int index);
    void SelectVideo(int index);
    void SetSilence(bool checked);
    void SetEchoCancellation(bool checked);
    void SetKeepDelayShort(bool checked);
    void SetOnlyKnownCallers(bool checked);
    void SetPlainCallsAllowed(bool checked);
    void MoveRate(int position);

    // After OK in a sub-dialog, which has stored its value already.
    void CompressionAccepted();
    void ComplexityAccepted();
    void ThresholdAccepted();
    void DelayAccepted();

    // The camera or the device list changed while the dialog is open: the list and the
    // "Send video" box follow, keeping what the user picked.
    void CameraChanged();

    void Default();
    // "Apply": applies the pending changes when Apply is enabled, and disables it.
    void Apply();
    // "OK": as Apply; the dialog then closes with this result.
    int Ok();
    // "Cancel": the values Default stored at once go back to what they were, unless a
    // sub-dialog has stored one since; what the sub-dialogs stored stays.
    void Cancel();

  private:
    void Changed();
    // Default's value of one setting is no longer to be undone.
    void KeepValue(std::uint32_t Settings::*value);
    static int Selection(std::uint32_t stored, const QStringList& names);
    // The remembered device's place in the list, else the stored choice's.
    static int SoundSelection(const StoredText& id, std::uint32_t stored, const QStringList& ids,
                              const QStringList& names);

    Settings& settings_;
    PreferencesHost& host_;
    OptionsForm form_;
    // The settings Default stored, with the values they had before.
    std::vector<std::pair<std::uint32_t Settings::*, std::uint32_t>> beforeDefault_;
    bool videoPicked_ = false;
    bool sendVideoTouched_ = false;
};

}  // namespace vorma
