/*
 * Keeps an edited copy of the settings, form_, apart from the stored ones. The constructor fills
 * the form, the setters change only the form and switch on Apply, and Apply writes it back and
 * informs the host where the camera or capture rate changed. Four values have no place in the
 * form: sub-dialogs and Default change them directly in the settings. For these, beforeDefault_
 * remembers what Default overwrote, so that Cancel can restore it; Apply and an accepted
 * sub-dialog drop those records.
 */
#include "app/prefs/OptionsLogic.h"

#include <algorithm>

#include "app/prefs/PreferencesHost.h"

namespace vorma {

namespace {

QStringList WithDefaultName(QStringList names, const char* defaultName) {
    // Only an empty first name is replaced, and the order is kept, so list positions still match
    // the device ids and the stored index.
    if (!names.isEmpty() && names.front().isEmpty())
        names.front() = QString::fromLatin1(defaultName);
    return names;
}

}  // namespace

int OptionsLogic::Selection(std::uint32_t stored, const QStringList& names) {
    // The comparison is unsigned, so even a huge stored value fails it and gives -1: with two
    // names, 1 is kept and 2 becomes -1.
    return stored < static_cast<std::uint32_t>(names.size()) ? static_cast<int>(stored) : -1;
}

int OptionsLogic::SoundSelection(const StoredText& id, std::uint32_t stored, const QStringList& ids,
                                 const QStringList& names) {
    // The id wins over the index: with ids "a", "b", "c", a remembered "c" and a stored index of
    // 1, the result is 2. An id that is empty or no longer listed falls back to the index.
    const QString remembered = QString::fromStdString(TextOf(id));
    if (!remembered.isEmpty()) {
        const int at = static_cast<int>(ids.indexOf(remembered));
        // The ids and names come from separate host calls, so a position is checked against the
        // names as well.
        if (at >= 0 && at < names.size()) return at;
    }
    return Selection(stored, names);
}

OptionsLogic::OptionsLogic(Settings& settings, PreferencesHost& host)
    : settings_(settings), host_(host) {
    form_.sendVideoEnabled = host_.CameraActive();
    // Shown unchecked without a camera, while the stored choice stays as it is.
    form_.sendVideo = form_.sendVideoEnabled && settings_.SendVideo != 0;
    form_.sendAudio = settings_.SendAudio != 0;
    form_.portMapping = settings_.AutoPortMapping != 0;
    form_.inputDevices = WithDefaultName(host_.InputDeviceNames(), "Default Wave Input Mapper");
    form_.outputDevices = WithDefaultName(host_.OutputDeviceNames(), "Default Wave Output Mapper");
    form_.inputIds = host_.InputDeviceIds();
    form_.outputIds = host_.OutputDeviceIds();
    form_.inputIndex = SoundSelection(settings_.AudioInputDevice, settings_.AudioInputDriver,
                                      form_.inputIds, form_.inputDevices);
    form_.outputIndex = SoundSelection(settings_.AudioOutputDevice, settings_.AudioOutputDriver,
                                       form_.outputIds, form_.outputDevices);
    form_.echoCancellation = settings_.EchoCancellation != 0;
    form_.keepDelayShort = settings_.KeepDelayShort != 0;
    form_.silence = settings_.AudioNoiseReduction != 0;
    form_.thresholdEnabled = form_.silence;
    form_.onlyKnownCallers = settings_.OnlyKnownCallers != 0;
    form_.plainCallsAllowed = settings_.PlainCallsAllowed != 0;
    form_.videoDevices = host_.VideoDeviceNames();
    form_.videoIndex = Selection(settings_.VideoDriver, form_.videoDevices);
    // Limiting to 1000 before the cast keeps a huge unsigned value from turning negative.
    // rateShown skips the clamp, so a stored rate outside the slider's range is still shown as a
    // number, up to 1000.
    form_.rate = std::clamp(static_cast<int>(std::min<std::uint32_t>(settings_.CaptureRate, 1000)),
                            kMinCaptureRate, kMaxCaptureRate);
    form_.rateShown = static_cast<int>(std::min<std::uint32_t>(settings_.CaptureRate, 1000));
    form_.applyEnabled = false;
    form_.defaultEnabled = true;
}

void OptionsLogic::Changed() {
    form_.applyEnabled = true;
    form_.defaultEnabled = true;
}

void OptionsLogic::SetSendVideo(bool checked) {
    form_.sendVideo = checked;
    // From now on CameraChanged no longer brings back the stored choice over the user's.
    sendVideoTouched_ = true;
    Changed();
}

void OptionsLogic::SetSendAudio(bool checked) {
    form_.sendAudio = checked;
    Changed();
}

void OptionsLogic::SetPortMapping(bool checked) {
    form_.portMapping = checked;
    Changed();
}

void OptionsLogic::SelectInput(int index) {
    form_.inputIndex = index;
    Changed();
}

void OptionsLogic::SelectOutput(int index) {
    form_.outputIndex = index;
    Changed();
}

void OptionsLogic::SelectVideo(int index) {
    form_.videoIndex = index;
    videoPicked_ = true;
    Changed();
}

void OptionsLogic::CameraChanged() {
    // The name is taken before the list is replaced, because positions can shift: if "B" was
    // picked in "A", "B" and "A" is unplugged, "B" is found again at 0. If the picked camera is
    // gone the index becomes -1, and Apply then leaves the camera alone.
    const QString picked = form_.videoIndex >= 0 && form_.videoIndex < form_.videoDevices.size()
                               ? form_.videoDevices[form_.videoIndex]
                               : QString();
    form_.videoDevices = host_.VideoDeviceNames();
    form_.videoIndex = videoPicked_ ? static_cast<int>(form_.videoDevices.indexOf(picked))
                                    : Selection(settings_.VideoDriver, form_.videoDevices);
    form_.sendVideoEnabled = host_.CameraActive();
    if (!form_.sendVideoEnabled)
        form_.sendVideo = false;
    else if (!sendVideoTouched_)
        form_.sendVideo = settings_.SendVideo != 0;
}

void OptionsLogic::SetSilence(bool checked) {
    form_.silence = checked;
    form_.thresholdEnabled = checked;
    Changed();
}

void OptionsLogic::SetEchoCancellation(bool checked) {
    form_.echoCancellation = checked;
    Changed();
}

void OptionsLogic::SetKeepDelayShort(bool checked) {
    form_.keepDelayShort = checked;
    Changed();
}

void OptionsLogic::SetOnlyKnownCallers(bool checked) {
    form_.onlyKnownCallers = checked;
    Changed();
}

void OptionsLogic::SetPlainCallsAllowed(bool checked) {
    form_.plainCallsAllowed = checked;
    Changed();
}

void OptionsLogic::MoveRate(int position) {
    form_.rate = std::clamp(position, kMinCaptureRate, kMaxCaptureRate);
    // A position equal to the number already shown is no change, so it does not switch on Apply.
    if (form_.rate == form_.rateShown) return;
    form_.rateShown = form_.rate;
    Changed();
}

void OptionsLogic::KeepValue(std::uint32_t Settings::*value) {
    // The accepted value is the user's own, so Cancel must not undo it. If Default changed the
    // quality from 70 to 50 and the user then accepts 60, dropping the record of 70 lets 60
    // survive Cancel.
    std::erase_if(beforeDefault_, [value](const auto& entry) { return entry.first == value; });
    form_.defaultEnabled = true;
}

void OptionsLogic::CompressionAccepted() {
    host_.SetCodingQuality(settings_.QualityCoding);
    KeepValue(&Settings::QualityCoding);
}

void OptionsLogic::ComplexityAccepted() {
    host_.SetComplexity(settings_.CompComplexity);
    KeepValue(&Settings::CompComplexity);
}

void OptionsLogic::ThresholdAccepted() {
    // Nothing is passed to the host here; only the record for Cancel is updated.
    KeepValue(&Settings::AudioNoiseSensitivity);
}

void OptionsLogic::DelayAccepted() {
    KeepValue(&Settings::AudioDelayBlocks);
}

void OptionsLogic::Default() {
    if (form_.sendVideoEnabled) form_.sendVideo = true;
    form_.sendAudio = true;
    form_.portMapping = false;
    form_.silence = true;
    form_.thresholdEnabled = true;
    form_.echoCancellation = true;
    form_.keepDelayShort = false;
    form_.inputIndex = form_.inputDevices.isEmpty() ? -1 : 0;
    form_.outputIndex = form_.outputDevices.isEmpty() ? -1 : 0;
    form_.videoIndex = form_.videoDevices.isEmpty() ? -1 : 0;
    form_.rate = form_.rateShown = 4;
    form_.onlyKnownCallers = false;
    form_.plainCallsAllowed = true;
    // These four take effect at once; the running encoder keeps its values until the next.
    // Cancel puts back what they were when the dialog opened or a sub-dialog stored.
    const std::pair<std::uint32_t Settings::*, std::uint32_t> defaults[] = {
        {&Settings::AudioNoiseSensitivity, 1},
        {&Settings::AudioDelayBlocks, 4},
        {&Settings::CompComplexity, 50},
        {&Settings::QualityCoding, 50},
    };
    for (const auto& [value, byDefault] : defaults) {
        // An existing record is kept. Default can be used twice with an edit in between, and a
        // second record would take the default itself for the earlier value.
        if (std::none_of(beforeDefault_.begin(), beforeDefault_.end(),
                         [value](const auto& entry) { return entry.first == value; }))
            beforeDefault_.emplace_back(value, settings_.*value);
        settings_.*value = byDefault;
    }
    // Set directly because Changed() would switch Default on again.
    form_.applyEnabled = true;
    form_.defaultEnabled = false;
}

void OptionsLogic::Apply() {
    // Skipping is harmless to beforeDefault_: Default, which fills it, also enables Apply, so
    // records exist only while Apply is enabled.
    if (!form_.applyEnabled) return;
    // Without a camera the box is unchecked by force, and storing that would lose the user's
    // choice.
    if (form_.sendVideoEnabled) settings_.SendVideo = form_.sendVideo ? 1 : 0;
    settings_.SendAudio = form_.sendAudio ? 1 : 0;
    settings_.AutoPortMapping = form_.portMapping ? 1 : 0;
    // A list without a selection (no devices) leaves its stored choice alone. A device
    // chosen is remembered by its id as well, which outlasts a change of the list's order.
    auto remember = [](int index, const QStringList& ids, std::uint32_t& driver, StoredText& id) {
        if (index < 0) return;
        driver = static_cast<std::uint32_t>(index);
        // A device without an id clears the remembered one, so that an old id cannot outweigh the
        // new index in SoundSelection.
        SetText(id, index < ids.size() ? ids[index].toStdString() : std::string());
    };
    remember(form_.inputIndex, form_.inputIds, settings_.AudioInputDriver,
             settings_.AudioInputDevice);
    remember(form_.outputIndex, form_.outputIds, settings_.AudioOutputDriver,
             settings_.AudioOutputDevice);
    settings_.EchoCancellation = form_.echoCancellation ? 1 : 0;
    settings_.KeepDelayShort = form_.keepDelayShort ? 1 : 0;
    settings_.AudioNoiseReduction = form_.silence ? 1 : 0;
    settings_.OnlyKnownCallers = form_.onlyKnownCallers ? 1 : 0;
    settings_.PlainCallsAllowed = form_.plainCallsAllowed ? 1 : 0;
    // A lost camera picked again is started again.
    if (form_.videoIndex >= 0 &&
        (static_cast<std::uint32_t>(form_.videoIndex) != settings_.VideoDriver ||
         host_.CameraLost())) {
        // The old camera stops while its index is still stored, and the new one starts with its
        // own index in place.
        host_.StopCamera();
        settings_.VideoDriver = static_cast<std::uint32_t>(form_.videoIndex);
        host_.StartCamera();
        form_.sendVideoEnabled = host_.CameraActive();
        // Read again from the settings because the restart can change whether a camera is active;
        // a stored choice that was hidden until now shows up again.
        form_.sendVideo = form_.sendVideoEnabled && settings_.SendVideo != 0;
    }
    if (static_cast<std::uint32_t>(form_.rate) != settings_.CaptureRate) {
        settings_.CaptureRate = static_cast<std::uint32_t>(form_.rate);
        // The interval is 1000 divided by the rate, so a rate of 4 gives 250. An unchanged rate
        // leaves the timer running.
        host_.RestartGrabTimer(1000 / form_.rate);
    }
    // Applied: Default's values are the user's now.
    beforeDefault_.clear();
    form_.applyEnabled = false;
}

int OptionsLogic::Ok() {
    Apply();
    return 1;
}

void OptionsLogic::Cancel() {
    // Only the records left by Default need work; other edits sit in the form and were never
    // stored.
    for (const auto& [value, before] : beforeDefault_) settings_.*value = before;
    beforeDefault_.clear();
}

}  // namespace vorma
