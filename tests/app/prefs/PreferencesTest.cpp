// clang-format off
// The codec's headers come before Qt's keywords.
#include "codec/VideoEncoder.h"
// clang-format on

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/prefs/AboutDialog.h"
#include "app/prefs/MyAddress.h"
#include "app/prefs/OptionsDialog.h"
#include "app/prefs/PreferencesHost.h"
#include "app/prefs/SliderDialog.h"
#include "app/settings/Settings.h"

namespace vorma {
namespace {

// Records what the dialogs ask of the phone.
class FakeHost : public PreferencesHost {
  public:
    // Whether the camera runs now. StopCamera clears it and StartCamera sets it to
    // cameraAfterRestart, so a test decides beforehand how a restart ends.
    bool camera = true;
    bool cameraAfterRestart = true;
    // The empty first name makes the dialog show its own text for the default device.
    QStringList inputs{QString(), QStringLiteral("USB Headset")};
    QStringList outputs{QStringLiteral("Speakers"), QStringLiteral("USB Headset")};
    QStringList videos{QStringLiteral("Webcam"), QStringLiteral("Test Pattern")};
    // Empty unless a test fills them. An id belongs to the name at the same place in the list.
    QStringList inputIds, outputIds;
    // The requests as text in the order they came, so a test can compare order and arguments in
    // one go.
    std::vector<std::string> calls;
    // Not owned. StartCamera reads through it, so a test that may restart the camera has to set it
    // first.
    const Settings* settings = nullptr;

    bool lost = false;
    // What the dialog registered last. A test calls it to play a camera being plugged in or out;
    // it becomes empty when an empty function is registered.
    std::function<void()> cameraChanged;

    bool CameraActive() const override { return camera; }
    bool CameraLost() const override { return lost; }
    void OnCameraChanged(std::function<void()> changed) override {
        cameraChanged = std::move(changed);
    }
    QStringList InputDeviceNames() const override { return inputs; }
    QStringList OutputDeviceNames() const override { return outputs; }
    QStringList VideoDeviceNames() const override { return videos; }
    QStringList InputDeviceIds() const override { return inputIds; }
    QStringList OutputDeviceIds() const override { return outputIds; }
    void StopCamera() override {
        calls.push_back("stop camera");
        camera = false;
    }
    void StartCamera() override {
        // The index is read from the settings at the moment of the call, so the recorded number
        // also shows that the new choice was stored before the camera was started.
        calls.push_back("start camera " + std::to_string(settings->VideoDriver));
        camera = cameraAfterRestart;
    }
    void RestartGrabTimer(int periodMs) override {
        calls.push_back("grab every " + std::to_string(periodMs));
    }
    void SetCodingQuality(std::uint32_t q) override {
        calls.push_back("quality " + std::to_string(q));
    }
    void SetComplexity(std::uint32_t c) override {
        calls.push_back("complexity " + std::to_string(c));
    }
};

bool Same(const Settings& a, const Settings& b) {
    return a == b;
}

class OptionsTest : public ::testing::Test {
  protected:
    // The dialog and the host work on the same Settings object, so what Apply stores is what
    // StartCamera sees.
    OptionsTest() { host.settings = &settings; }
    Settings settings;
    FakeHost host;
};

TEST_F(OptionsTest, OpensWithTheStoredValuesAndApplyDisabled) {
    settings.AudioOutputDriver = 1;
    settings.VideoDriver = 1;
    settings.CaptureRate = 7;
    // With noise reduction off the silence box is unchecked, and the Threshold button, which
    // belongs to it, is disabled.
    settings.AudioNoiseReduction = 0;
    OptionsDialog dialog(settings, host);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Options"));
    EXPECT_TRUE(dialog.SendVideoBox()->isEnabled());
    EXPECT_TRUE(dialog.SendVideoBox()->isChecked());
    EXPECT_TRUE(dialog.SendAudioBox()->isChecked());
    // Choice 0 without a name of its own is the default device.
    EXPECT_EQ(dialog.InputList()->itemText(0), QStringLiteral("Default Wave Input Mapper"));
    EXPECT_EQ(dialog.InputList()->currentIndex(), 0);
    EXPECT_EQ(dialog.OutputList()->itemText(0), QStringLiteral("Speakers"));
    EXPECT_EQ(dialog.OutputList()->currentIndex(), 1);
    EXPECT_EQ(dialog.VideoList()->currentIndex(), 1);
    EXPECT_FALSE(dialog.SilenceBox()->isChecked());
    EXPECT_FALSE(dialog.Button(SliderSetting::Threshold)->isEnabled());
    EXPECT_EQ(dialog.RateSlider()->minimum(), 1);
    EXPECT_EQ(dialog.RateSlider()->maximum(), 20);
    EXPECT_EQ(dialog.RateSlider()->value(), 7);
    EXPECT_EQ(dialog.RateField()->text(), QStringLiteral("7"));
    EXPECT_TRUE(dialog.RateField()->isReadOnly());
    // Filling the widgets from the stored values must not count as a change by the user.
    EXPECT_FALSE(dialog.ApplyButton()->isEnabled());
    EXPECT_TRUE(dialog.DefaultButton()->isEnabled());
}

TEST_F(OptionsTest, OkWithoutChangesWritesNothingAndReturnsOne) {
    const Settings before = settings;
    OptionsDialog dialog(settings, host);
    // The click is queued and runs once exec() has started its event loop. A direct click here
    // would come before the dialog runs, and exec() would then wait for ever.
    QTimer::singleShot(0, dialog.OkButton(), &QPushButton::click);
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_TRUE(Same(settings, before));
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(OptionsTest, CancelReturnsZeroAndDropsPendingChanges) {
    OptionsDialog dialog(settings, host);
    // Both changes live in the dialog until Apply or OK. Cancel drops them, so the settings still
    // hold their defaults of 1 and 4.
    dialog.SendAudioBox()->click();
    dialog.RateSlider()->setValue(12);
    QTimer::singleShot(0, dialog.CancelButton(), &QPushButton::click);
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_EQ(settings.SendAudio, 1u);
    EXPECT_EQ(settings.CaptureRate, 4u);
}

TEST_F(OptionsTest, WithoutCameraSendVideoIsDisabledAndApplyLeavesItsValue) {
    host.camera = false;
    // The stored 1 is the telling case: the box shows unchecked because no camera runs, and Apply
    // must not take that for the user's wish and write 0.
    for (std::uint32_t stored : {0u, 1u}) {
        settings.SendVideo = stored;
        OptionsDialog dialog(settings, host);
        EXPECT_FALSE(dialog.SendVideoBox()->isEnabled());
        EXPECT_FALSE(dialog.SendVideoBox()->isChecked());
        // Unchecks the audio box, and Default below checks it again. That is why SendAudio is
        // still 1 after Apply.
        dialog.SendAudioBox()->click();
        dialog.DefaultButton()->click();  // Default checks it only with a camera
        EXPECT_FALSE(dialog.SendVideoBox()->isChecked());
        dialog.ApplyButton()->click();
        EXPECT_EQ(settings.SendVideo, stored);
        EXPECT_EQ(settings.SendAudio, 1u);
    }
}

// Cameras plugged in or out while the dialog is open: the list follows, what the user
// picked stays picked, and "Send video" follows whether the camera runs.
TEST_F(OptionsTest, TheVideoListFollowsCamerasComingAndGoing) {
    host.camera = false;
    // The logic behind the dialog works without widgets; Form() is the state that the dialog would
    // show.
    OptionsLogic logic(settings, host);
    EXPECT_FALSE(logic.Form().sendVideoEnabled);
    host.videos = {QStringLiteral("Desk Camera"), QStringLiteral("Webcam"),
                   QStringLiteral("Test Pattern")};
    host.camera = true;
    logic.CameraChanged();
    EXPECT_EQ(logic.Form().videoDevices, host.videos);
    // The user has picked nothing yet, so place 0 stays selected, although it now names another
    // camera.
    EXPECT_EQ(logic.Form().videoIndex, 0);
    EXPECT_TRUE(logic.Form().sendVideoEnabled);
    EXPECT_TRUE(logic.Form().sendVideo);
    // A change of the device list is not a change by the user, so there is nothing to apply.
    EXPECT_FALSE(logic.Form().applyEnabled);
    // Place 1 is the Webcam in the list of three. When Desk Camera goes, the pick moves with the
    // name to place 0 instead of staying on 1, which would be the Test Pattern.
    logic.SelectVideo(1);
    host.videos = {QStringLiteral("Webcam"), QStringLiteral("Test Pattern")};
    host.camera = false;
    logic.CameraChanged();
    EXPECT_EQ(logic.Form().videoIndex, 0) << "the picked Webcam moved up";
    EXPECT_FALSE(logic.Form().sendVideoEnabled);
    EXPECT_FALSE(logic.Form().sendVideo);
}

TEST_F(OptionsTest, TheOpenDialogShowsANewCameraAtOnce) {
    host.camera = false;
    {
        OptionsDialog dialog(settings, host);
        // The dialog registers its callback while it is being built, before it is shown.
        ASSERT_TRUE(host.cameraChanged);
        EXPECT_FALSE(dialog.SendVideoBox()->isEnabled());
        host.videos = {QStringLiteral("Other Camera"), QStringLiteral("Test Pattern")};
        host.camera = true;
        host.cameraChanged();
        EXPECT_EQ(dialog.VideoList()->itemText(0), "Other Camera");
        EXPECT_TRUE(dialog.SendVideoBox()->isEnabled());
    }
    // The dialog was destroyed with the block above. A callback left behind would reach into a
    // dead object at the next camera change.
    EXPECT_FALSE(host.cameraChanged) << "a closed dialog is not called";
}

TEST_F(OptionsTest, ALostCameraPickedAgainIsRestarted) {
    host.camera = false;
    host.lost = true;
    OptionsLogic logic(settings, host);
    // Place 0 is also the stored one, so comparing old and new index would find nothing to do. It
    // is the lost camera that makes picking it again a reason to restart.
    logic.SelectVideo(0);  // the same device as before
    logic.Apply();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"stop camera", "start camera 0"}));
}

TEST_F(OptionsTest, UncheckingSilenceDisablesThresholdAtOnce) {
    OptionsDialog dialog(settings, host);
    ASSERT_TRUE(dialog.Button(SliderSetting::Threshold)->isEnabled());
    // The Threshold button follows the box at once, while the setting itself waits for Apply.
    // Three clicks in all leave the box unchecked, so Apply stores 0.
    dialog.SilenceBox()->click();
    EXPECT_FALSE(dialog.Button(SliderSetting::Threshold)->isEnabled());
    EXPECT_TRUE(dialog.ApplyButton()->isEnabled());
    dialog.SilenceBox()->click();
    EXPECT_TRUE(dialog.Button(SliderSetting::Threshold)->isEnabled());
    dialog.SilenceBox()->click();
    dialog.ApplyButton()->click();
    EXPECT_EQ(settings.AudioNoiseReduction, 0u);
}

TEST_F(OptionsTest, CallSecurityBoxesShowTheSettingsAndStoreThemOnApplyOnly) {
    // Starts away from the default of 1, so that the box is seen to follow the stored value.
    settings.PlainCallsAllowed = 0;
    OptionsDialog dialog(settings, host);
    EXPECT_FALSE(dialog.OnlyKnownCallersBox()->isChecked());
    EXPECT_FALSE(dialog.PlainCallsBox()->isChecked());
    dialog.OnlyKnownCallersBox()->click();
    dialog.PlainCallsBox()->click();
    // The click alone changes nothing in the settings; the new value is there after Apply.
    EXPECT_EQ(settings.OnlyKnownCallers, 0u);
    ASSERT_TRUE(dialog.ApplyButton()->isEnabled());
    dialog.ApplyButton()->click();
    EXPECT_EQ(settings.OnlyKnownCallers, 1u);
    EXPECT_EQ(settings.PlainCallsAllowed, 1u);
    // Default lets everyone ring and allows plain calls again.
    dialog.PlainCallsBox()->click();
    // At this point both settings are 1 and the plain calls box has just been unchecked, so
    // Default has to change both boxes to reach 0 and 1.
    dialog.DefaultButton()->click();
    dialog.ApplyButton()->click();
    EXPECT_EQ(settings.OnlyKnownCallers, 0u);
    EXPECT_EQ(settings.PlainCallsAllowed, 1u);
}

TEST_F(OptionsTest, CaptureRateFrom4To10ChangesTheGrabPeriodOnApplyWithoutClosing) {
    OptionsDialog dialog(settings, host);
    dialog.show();
    dialog.RateSlider()->setValue(10);
    EXPECT_EQ(dialog.RateField()->text(), QStringLiteral("10"));
    EXPECT_EQ(settings.CaptureRate, 4u);
    ASSERT_TRUE(dialog.ApplyButton()->isEnabled());
    dialog.ApplyButton()->click();
    EXPECT_EQ(settings.CaptureRate, 10u);
    // The period is 1000 ms divided by the rate: 1000 / 10 = 100. The single entry also shows that
    // a new rate does not restart the camera.
    EXPECT_EQ(host.calls, std::vector<std::string>{"grab every 100"});
    // The applied values are the new starting point, so nothing is pending until the next change.
    EXPECT_FALSE(dialog.ApplyButton()->isEnabled());
    EXPECT_TRUE(dialog.isVisible());
    // The same position again changes nothing.
    dialog.ApplyButton()->click();
    EXPECT_EQ(host.calls.size(), 1u);
}

TEST_F(OptionsTest, NewVideoDeviceRestartsTheCameraOnTheNewIndex) {
    OptionsDialog dialog(settings, host);
    // Set before Apply, because the restart happens inside the click: the new device is asked for
    // but does not run.
    host.cameraAfterRestart = false;
    dialog.VideoList()->setCurrentIndex(1);
    dialog.ApplyButton()->click();
    EXPECT_EQ(settings.VideoDriver, 1u);
    // The old device is stopped before the new one is started, and the index in the second call is
    // already the new one.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"stop camera", "start camera 1"}));
    // Through Apply the box follows the camera that now runs, or not.
    EXPECT_FALSE(dialog.SendVideoBox()->isEnabled());
    host.cameraAfterRestart = true;
    dialog.VideoList()->setCurrentIndex(0);
    dialog.ApplyButton()->click();
    EXPECT_TRUE(dialog.SendVideoBox()->isEnabled());
    // The box was disabled after the failed start, yet SendVideo kept its stored 1 and comes back
    // checked with the running camera.
    EXPECT_TRUE(dialog.SendVideoBox()->isChecked());
}

TEST_F(OptionsTest, DefaultStoresFourValuesAtOnceAndCancelPutsThemBack) {
    // All eight values differ from their defaults, so each one shows whether Default changed it
    // and whether Cancel put it back.
    settings.AudioNoiseSensitivity = 3;
    settings.AudioDelayBlocks = 20;
    settings.CompComplexity = 10;
    settings.QualityCoding = 90;
    settings.SendAudio = 0;
    settings.AudioNoiseReduction = 0;
    settings.AudioInputDriver = 1;
    settings.CaptureRate = 15;
    OptionsDialog dialog(settings, host);
    dialog.DefaultButton()->click();
    // These four belong to the slider sub-dialogs and have no widget in this dialog, so Default
    // writes them straight into the settings. The other defaults wait in the widgets for Apply.
    EXPECT_EQ(settings.AudioNoiseSensitivity, 1u);
    EXPECT_EQ(settings.AudioDelayBlocks, 4u);
    EXPECT_EQ(settings.CompComplexity, 50u);
    EXPECT_EQ(settings.QualityCoding, 50u);
    EXPECT_TRUE(host.calls.empty());  // the running encoder keeps its values
    EXPECT_TRUE(dialog.SendAudioBox()->isChecked());
    EXPECT_TRUE(dialog.SilenceBox()->isChecked());
    EXPECT_TRUE(dialog.Button(SliderSetting::Threshold)->isEnabled());
    EXPECT_EQ(dialog.InputList()->currentIndex(), 0);
    EXPECT_EQ(dialog.RateSlider()->value(), 4);
    EXPECT_EQ(dialog.RateField()->text(), QStringLiteral("4"));
    EXPECT_TRUE(dialog.ApplyButton()->isEnabled());
    // Everything is at its default now, so pressing it again would do nothing.
    EXPECT_FALSE(dialog.DefaultButton()->isEnabled());
    QTimer::singleShot(0, dialog.CancelButton(), &QPushButton::click);
    EXPECT_EQ(dialog.exec(), 0);
    // Cancel has to write the old four back because they had already been overwritten. The host
    // hears nothing of it, since it was never told of the defaults either.
    EXPECT_EQ(settings.AudioNoiseSensitivity, 3u);
    EXPECT_EQ(settings.AudioDelayBlocks, 20u);
    EXPECT_EQ(settings.CompComplexity, 10u);
    EXPECT_EQ(settings.QualityCoding, 90u);
    EXPECT_TRUE(host.calls.empty());
    // The other defaults were pending and are dropped.
    EXPECT_EQ(settings.SendAudio, 0u);
    EXPECT_EQ(settings.AudioInputDriver, 1u);
    EXPECT_EQ(settings.CaptureRate, 15u);
}

// After Default, what the user confirms stays: a sub-dialog's value, and everything once
// applied; the rest goes back with Cancel (also by Escape or the close box).
TEST_F(OptionsTest, CancelAfterDefaultKeepsWhatWasConfirmedSince) {
    struct Case {
        const char* steps;
        std::uint32_t delay, quality;
    };
    // All cases start with delay 20 and quality 90, and Default writes 4 and 50. In the first, the
    // confirmed sub-dialog then stores delay 10, so Cancel restores quality 90 but leaves the 10.
    // With Apply or OK both defaults stay; with Escape both old values return.
    for (const Case& c :
         {Case{"default delay-ok cancel", 10, 90}, Case{"default apply cancel", 4, 50},
          Case{"default escape", 20, 90}, Case{"default ok", 4, 50}}) {
        SCOPED_TRACE(c.steps);
        // The case before has changed these, so they are set again before the next dialog is
        // built.
        settings.AudioDelayBlocks = 20;
        settings.QualityCoding = 90;
        OptionsDialog dialog(settings, host);
        // Takes the place of the modal slider dialog, which would block the test. It writes into
        // the settings and returns 1, as a real one does on OK.
        dialog.SetSubDialogRunner([&](SliderSetting, QWidget*) {
            settings.AudioDelayBlocks = 10;
            return 1;
        });
        for (const QString& step : QString::fromLatin1(c.steps).split(' ')) {
            if (step == "default") dialog.DefaultButton()->click();
            if (step == "delay-ok") dialog.Button(SliderSetting::Delay)->click();
            if (step == "apply") dialog.ApplyButton()->click();
            if (step == "cancel") dialog.CancelButton()->click();
            if (step == "escape") dialog.reject();
            if (step == "ok") dialog.OkButton()->click();
        }
        EXPECT_EQ(settings.AudioDelayBlocks, c.delay);
        EXPECT_EQ(settings.QualityCoding, c.quality);
    }
}

TEST_F(OptionsTest, SubDialogsStoreOnOkAndCancelOfOptionsKeepsThat) {
    OptionsDialog dialog(settings, host);
    dialog.DefaultButton()->click();
    // Brings the settings to their defaults with nothing pending, so that the Default button
    // starts disabled. What was sent to the host on the way is cleared next.
    dialog.ApplyButton()->click();
    host.calls.clear();
    ASSERT_FALSE(dialog.DefaultButton()->isEnabled());
    // The runner captures this by reference, so changing it later turns the following sub-dialogs
    // into cancelled ones.
    int answer = 1;
    dialog.SetSubDialogRunner([&](SliderSetting which, QWidget* parent) {
        EXPECT_EQ(parent, &dialog);
        if (answer == 1) {
            if (which == SliderSetting::Compression) settings.QualityCoding = 80;
            if (which == SliderSetting::Complexity) settings.CompComplexity = 30;
            if (which == SliderSetting::Delay) settings.AudioDelayBlocks = 10;
        }
        return answer;
    });
    dialog.Button(SliderSetting::Compression)->click();
    // The quality is no longer the default, so Default has something to do again.
    EXPECT_TRUE(dialog.DefaultButton()->isEnabled());
    dialog.Button(SliderSetting::Complexity)->click();
    dialog.Button(SliderSetting::Delay)->click();
    // Quality and complexity are passed on to the running encoder at once. The delay is stored in
    // the settings without a call to the host.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"quality 80", "complexity 30"}));
    // The sub-dialogs have stored their values themselves, so nothing is left for Apply.
    EXPECT_FALSE(dialog.ApplyButton()->isEnabled());
    // A cancelled sub-dialog changes nothing.
    answer = 0;
    dialog.DefaultButton()->click();
    ASSERT_FALSE(dialog.DefaultButton()->isEnabled());
    dialog.Button(SliderSetting::Threshold)->click();
    EXPECT_FALSE(dialog.DefaultButton()->isEnabled());
    // Still the two calls from before: neither Default nor the cancelled sub-dialog told the host
    // anything.
    EXPECT_EQ(host.calls.size(), 2u);
}

TEST_F(OptionsTest, SelectionsWithoutDevicesLeaveTheStoredChoice) {
    host.inputs.clear();
    settings.AudioInputDriver = 3;
    settings.AudioOutputDriver = 7;  // no such device any more
    OptionsDialog dialog(settings, host);
    EXPECT_EQ(dialog.InputList()->count(), 0);
    // Two outputs are listed, so the stored 7 selects nothing rather than the nearest device.
    EXPECT_EQ(dialog.OutputList()->currentIndex(), -1);
    // Gives Apply something to do; a click on a disabled button would be ignored and the checks
    // below would prove nothing.
    dialog.SendAudioBox()->click();
    dialog.ApplyButton()->click();
    // A list without a selection is left out by Apply, so the stored numbers survive until the
    // devices are back or another one is picked.
    EXPECT_EQ(settings.AudioInputDriver, 3u);
    EXPECT_EQ(settings.AudioOutputDriver, 7u);
    dialog.OutputList()->setCurrentIndex(1);
    dialog.ApplyButton()->click();
    EXPECT_EQ(settings.AudioOutputDriver, 1u);
}

TEST(SliderDialogs, CaptionsRangesAndMappings) {
    struct Case {
        SliderSetting which;
        const char* caption;
        int minimum, maximum;
        bool ticks;
    };
    // The two settings with few steps have tick marks, the two with a hundred do not.
    for (const Case& c : {Case{SliderSetting::Compression, "Compression", 0, 99, false},
                          Case{SliderSetting::Complexity, "Complexity", 0, 99, false},
                          Case{SliderSetting::Threshold, "Audio Noise Sensitivity", 0, 4, true},
                          Case{SliderSetting::Delay, "Delay", 0, 25, true}}) {
        Settings settings;
        SliderDialog dialog(c.which, settings);
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(dialog.windowTitle(), QString::fromLatin1(c.caption));
        EXPECT_EQ(dialog.Slider()->minimum(), c.minimum);
        EXPECT_EQ(dialog.Slider()->maximum(), c.maximum);
        EXPECT_EQ(dialog.Slider()->tickPosition() != QSlider::NoTicks, c.ticks);
    }
    Settings settings;
    settings.QualityCoding = 30;
    settings.CompComplexity = 80;
    EXPECT_EQ(SliderDialog(SliderSetting::Compression, settings).Slider()->value(), 30);
    // The complexity slider runs against its setting: 99 - 80 = 19. The quality above is taken as
    // it is.
    EXPECT_EQ(SliderDialog(SliderSetting::Complexity, settings).Slider()->value(), 19);
}

// The bytes of one noisy key frame coded at `quality`.
std::int32_t KeyFrameBytes(std::uint32_t quality) {
    constexpr int kSide = 64;
    codec::VideoEncoder encoder;
    // EXPECT and not ASSERT, because ASSERT leaves with a plain return and this function has a
    // value to give back.
    EXPECT_TRUE(encoder.Start(
        codec::EncoderParameters{kSide, kSide, 1, 1, 1, static_cast<std::int32_t>(quality), 50}));
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(encoder.FrameBufferBytes()));
    // A fixed seed gives the same noise in each call, so two results differ by the quality alone.
    // Noise is hard to compress, which makes the effect on the size large.
    std::uint32_t seed = 12345;
    for (std::uint8_t& b : picture)
        b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
    encoder.SetInput(picture.data(), static_cast<std::int32_t>(picture.size()));
    // Twice the raw size leaves room in case the noise does not get smaller.
    std::vector<std::uint8_t> out(picture.size() * 2);
    return encoder.Encode(out.data(), static_cast<std::int32_t>(out.size()));
}

// "high" is the better picture: the right end stores the highest quality, and the encoder
// spends more on it than on the left end's.
TEST(SliderDialogs, CodingQualityHighStoresTheFinestPicture) {
    std::uint32_t stored[2] = {};
    for (const int end : {0, 1}) {
        Settings settings;
        SliderDialog dialog(SliderSetting::Compression, settings);
        dialog.Slider()->setValue(end ? dialog.Slider()->maximum() : dialog.Slider()->minimum());
        // The dialog is confirmed from inside exec(), so the result code is checked together with
        // what was stored.
        QTimer::singleShot(0, &dialog, &QDialog::accept);
        EXPECT_EQ(dialog.exec(), 1);
        stored[end] = settings.QualityCoding;
    }
    EXPECT_EQ(stored[0], 0u);
    EXPECT_EQ(stored[1], 99u);
    // The exact sizes are left open; a factor of two is enough to show that the slider is not the
    // wrong way round.
    EXPECT_GT(KeyFrameBytes(stored[1]), 2 * KeyFrameBytes(stored[0]));
}

TEST(SliderDialogs, CompressionChoosesTheEncoder) {
    // OK stores the choice with the quality; Cancel keeps both; only Compression offers it.
    for (const bool ok : {true, false}) {
        Settings settings;
        SliderDialog dialog(SliderSetting::Compression, settings);
        ASSERT_NE(dialog.EncoderList(), nullptr);
        ASSERT_EQ(dialog.EncoderList()->count(), 2);
        EXPECT_EQ(dialog.EncoderList()->itemText(0), QStringLiteral("Compatible"));
        EXPECT_EQ(dialog.EncoderList()->itemText(1), QStringLiteral("Efficient"));
        EXPECT_EQ(dialog.EncoderList()->currentIndex(), 0);
        dialog.EncoderList()->setCurrentIndex(1);
        // The same queued call ends the dialog either way, so the two rounds differ in nothing but
        // the answer.
        QTimer::singleShot(0, &dialog, ok ? &QDialog::accept : &QDialog::reject);
        EXPECT_EQ(dialog.exec(), ok ? 1 : 0);
        EXPECT_EQ(settings.EncoderChoice,
                  ok ? Settings::kEfficientEncoderChoice : Settings::kCompatibleEncoderChoice);
        // Opened again, it shows what is stored, and going back to "Compatible" stores 0.
        SliderDialog again(SliderSetting::Compression, settings);
        EXPECT_EQ(again.EncoderList()->currentIndex(), ok ? 1 : 0);
        again.EncoderList()->setCurrentIndex(0);
        // Storing is part of accept() and does not need exec() to be running.
        again.accept();
        EXPECT_EQ(settings.EncoderChoice, Settings::kCompatibleEncoderChoice);
    }
    Settings settings;
    EXPECT_EQ(SliderDialog(SliderSetting::Complexity, settings).EncoderList(), nullptr);
}

TEST(SliderDialogs, CancelStoresNothing) {
    Settings settings;
    SliderDialog dialog(SliderSetting::Threshold, settings);
    dialog.Slider()->setValue(4);
    QTimer::singleShot(0, &dialog, &QDialog::reject);
    EXPECT_EQ(dialog.exec(), 0);
    // Moving the slider to 4 touches only the dialog; the setting still has its default of 1.
    EXPECT_EQ(settings.AudioNoiseSensitivity, 1u);
}

TEST(SliderDialogs, DelayTextFollowsTheSlider) {
    Settings settings;  // 4 blocks
    SliderDialog dialog(SliderSetting::Delay, settings);
    ASSERT_NE(dialog.DelayLabel(), nullptr);
    // A block stands for 40 ms: 4 blocks give 160, and the slider's end at 25 gives 1000.
    EXPECT_EQ(dialog.DelayLabel()->text(), QStringLiteral("~160 ms"));
    dialog.Slider()->setValue(25);
    EXPECT_EQ(dialog.DelayLabel()->text(), QStringLiteral("~1000 ms"));
    dialog.Slider()->setValue(0);
    EXPECT_EQ(dialog.DelayLabel()->text(), QStringLiteral("~0 ms"));
    dialog.Slider()->setValue(4);
    EXPECT_EQ(dialog.DelayLabel()->text(), QStringLiteral("~160 ms"));
    dialog.accept();
    // The setting holds the number of blocks, not the milliseconds shown.
    EXPECT_EQ(settings.AudioDelayBlocks, 4u);
}

TEST(AboutDialogTest, ShowsTheVersionAndReturnsOneEitherWay) {
    AboutDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Vorma VideoPhone"));
    EXPECT_EQ(dialog.VersionLabel()->text(), QStringLiteral("version: 3.4.1.1060"));
    QTimer::singleShot(0, &dialog, &QDialog::reject);  // the close box
    // Closing the box counts as OK here, unlike in the other dialogs, where reject makes exec()
    // return 0.
    EXPECT_EQ(dialog.exec(), 1);
}

TEST_F(OptionsTest, PortMappingIsOffUntilCheckedAndDefaultTurnsItOff) {
    {
        OptionsDialog dialog(settings, host);
        EXPECT_FALSE(dialog.PortMappingBox()->isChecked());
        dialog.PortMappingBox()->click();
        EXPECT_TRUE(dialog.ApplyButton()->isEnabled());
        dialog.ApplyButton()->click();
        EXPECT_EQ(settings.AutoPortMapping, 1u);
    }
    // A second dialog on the same settings shows that the choice was stored and not just kept in
    // the first one's widgets.
    OptionsDialog dialog(settings, host);
    EXPECT_TRUE(dialog.PortMappingBox()->isChecked());
    dialog.DefaultButton()->click();
    EXPECT_FALSE(dialog.PortMappingBox()->isChecked());
    dialog.ApplyButton()->click();
    EXPECT_EQ(settings.AutoPortMapping, 0u);
}

TEST(AboutDialogTest, MyAddressIsShownAndCopied) {
    MyAddressView view{QStringLiteral("Asking the router to open port 4500..."), QString()};
    // The dialog gets a function instead of a text, so that it can ask again while the mapping is
    // in progress. This one refers to the local view, which is declared first and so outlives the
    // dialog.
    AboutDialog dialog(nullptr, [&] { return view; });
    ASSERT_NE(dialog.MyAddressLabel(), nullptr);
    EXPECT_EQ(dialog.MyAddressLabel()->text(), view.shown);
    EXPECT_FALSE(dialog.CopyButton()->isEnabled());  // nothing to copy yet
    view = {QStringLiteral("203.0.113.7:4500 (opened on the router by UPnP)\n[2001:db8::2]:4500"),
            QStringLiteral("203.0.113.7:4500\n[2001:db8::2]:4500")};
    dialog.RefreshMyAddress();
    EXPECT_EQ(dialog.MyAddressLabel()->text(), view.shown);
    // Plain text keeps the line break between the addresses and prevents the label from reading
    // the text as markup.
    EXPECT_EQ(dialog.MyAddressLabel()->textFormat(), Qt::PlainText);
    ASSERT_TRUE(dialog.CopyButton()->isEnabled());
    dialog.CopyButton()->click();
    // The copied text is the bare addresses, without the remark about the router, so it can be
    // pasted as it is.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), view.copied);
    // Without such a function the dialog leaves the address part out.
    EXPECT_EQ(AboutDialog().MyAddressLabel(), nullptr);
}

struct MyAddressCase {
    const char* what;
    bool on;
    MappingState state;
    std::vector<std::string> v6;
    // What the user reads, remarks included, against what the button copies below: addresses
    // alone, or nothing if there are none.
    const char* shown;
    const char* copied;
};

TEST(MyAddressTest, SaysWhereToCallAndHowTheMappingStands) {
    // Expected when there is neither a mapped nor an IPv6 address. While the router is still being
    // asked, it follows on a line of its own.
    const char* const kNone =
        "No address of this computer can be called from outside its network; see \"Firewall "
        "and network\" in the README";
    const MyAddressCase cases[] = {
        {"off, no IPv6", false, MappingState::Off, {}, kNone, ""},
        {"off, IPv6",
         false,
         MappingState::Off,
         {"2001:db8::2"},
         "[2001:db8::2]:4500",
         "[2001:db8::2]:4500"},
        {"searching",
         true,
         MappingState::Searching,
         {},
         "Asking the router to open port 4500...\nNo address of this computer can be called "
         "from outside its network; see \"Firewall and network\" in the README",
         ""},
        {"unavailable",
         true,
         MappingState::Unavailable,
         {"2001:db8::2"},
         "The router does not open port 4500 on request (no UPnP or NAT-PMP answer)\n"
         "[2001:db8::2]:4500",
         "[2001:db8::2]:4500"},
        {"mapped",
         true,
         MappingState::Mapped,
         {"2001:db8::2", "2001:db8::3"},
         "203.0.113.7:4501 (opened on the router by NAT-PMP)\n[2001:db8::2]:4500\n"
         "[2001:db8::3]:4500",
         "203.0.113.7:4501\n[2001:db8::2]:4500\n[2001:db8::3]:4500"},
    };
    for (const MyAddressCase& c : cases) {
        PortMappingStatus mapping;
        // The external address and port are filled in for all states, so the cases that are not
        // mapped also show that these are ignored until the state says Mapped.
        mapping.state = c.state;
        mapping.protocol = MappingProtocol::NatPmp;
        mapping.externalAddress = "203.0.113.7";
        // Different from the local port 4500, so a mix-up is seen. The router's address goes with
        // 4501, while the IPv6 addresses, which the mapping does not concern, keep 4500.
        mapping.externalPort = 4501;
        const MyAddressView view = DescribeMyAddress(c.on, mapping, c.v6, 4500);
        EXPECT_EQ(view.shown, QString::fromUtf8(c.shown)) << c.what;
        EXPECT_EQ(view.copied, QString::fromUtf8(c.copied)) << c.what;
    }
}

// The contact lines make the dialog wider than the banner's bitmap; the banner still
// reaches from the left edge to the right one.
TEST(AboutDialogTest, TheBannerSpansTheDialogsWidth) {
    AboutDialog dialog;
    dialog.show();
    const QWidget* banner = dialog.findChild<QWidget*>(QStringLiteral("banner"));
    ASSERT_NE(banner, nullptr);
    // The test says something only if the dialog is wider than the bitmap; at equal width an
    // unstretched banner would pass too.
    ASSERT_GT(dialog.width(), 360);
    EXPECT_EQ(banner->geometry(), QRect(0, 0, dialog.width(), banner->height()));
    EXPECT_GE(banner->height(), 72);
    const QImage shot = dialog.grab().toImage();
    const QColor background = dialog.palette().color(QPalette::Window);
    // The picture may have more pixels than the dialog has units, so the row is scaled. With a
    // banner of 72 and a picture twice as high as the dialog, 36 becomes 72. Multiplying before
    // dividing keeps the whole-number result exact enough.
    const int midBanner = banner->height() / 2 * shot.height() / dialog.height();
    // The first, middle and last column: a banner that stops short of an edge would show the
    // window's background there.
    for (const int x : {0, shot.width() / 2, shot.width() - 1}) {
        SCOPED_TRACE(x);
        EXPECT_NE(shot.pixelColor(x, midBanner).rgb(), background.rgb());
    }
}

TEST(RunCompressionDialogTest, OkHandsTheQualityToTheEncoder) {
    Settings settings;
    FakeHost host;
    // RunCompressionDialog builds its dialog itself and blocks until it closes, so the queued
    // function finds it as the active modal widget. It must be queued before the call.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<SliderDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->Slider()->setValue(90);
        dialog->accept();
    });
    EXPECT_EQ(RunCompressionDialog(settings, host, nullptr), 1);
    EXPECT_EQ(settings.QualityCoding, 90u);
    // The confirmed quality goes to the encoder as well as into the settings, as it does from the
    // Options dialog.
    EXPECT_EQ(host.calls, std::vector<std::string>{"quality 90"});
}

// Every dialog opens centred over its parent and kept on the screen.
TEST(DialogPlacement, CentredOverTheParentAndKeptOnScreenNearEachEdge) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize parentSize(200, 150);
    struct Case {
        const char* what;
        QPoint parentAt;
    };
    // The parent is 200 by 150. In the middle case half of that is taken off the screen's centre;
    // in the others the parent hangs over one edge, such as 150 of its 200 units beyond the left
    // one, so that a dialog centred on it would leave the screen.
    const Case cases[] = {
        {"middle", screen.center() - QPoint(100, 75)},
        {"left", QPoint(screen.left() - 150, screen.center().y())},
        {"top", QPoint(screen.center().x(), screen.top() - 120)},
        {"right", QPoint(screen.right() - 20, screen.center().y())},
        {"bottom", QPoint(screen.center().x(), screen.bottom() - 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget parent;
        parent.setGeometry(QRect(c.parentAt, parentSize));
        parent.show();
        Settings settings;
        FakeHost host;
        host.settings = &settings;
        // The three dialogs are children of a parent on the stack. Being declared after it, they
        // are destroyed first and detach themselves; otherwise the parent would try to delete
        // them.
        SliderDialog slider(SliderSetting::Delay, settings, &parent);
        AboutDialog about(&parent);
        OptionsDialog options(settings, host, &parent);
        for (QDialog* dialog : std::initializer_list<QDialog*>{&slider, &about, &options}) {
            dialog->show();
            // Includes the window's frame, so the title bar must be on the screen too.
            const QRect r = dialog->frameGeometry();
            EXPECT_TRUE(screen.contains(r)) << dialog->windowTitle().toStdString();
            // Near an edge the dialog is pushed back and is not centred, so the centre is compared
            // in the middle case alone. The tolerance of 2 covers rounding with odd sizes.
            if (std::string(c.what) == "middle") {
                EXPECT_LE((r.center() - parent.frameGeometry().center()).manhattanLength(), 2);
            }
            dialog->hide();
        }
    }
}

}  // namespace
}  // namespace vorma

namespace vorma {
namespace {

// The sound devices are remembered by id beside their place in the list, so that a
// device found at another place (one added before it) is still the one chosen; the
// sound switches are check boxes like the others.
TEST(OptionsSoundTest, DevicesByIdAndTheSoundSwitches) {
    Settings settings;
    FakeHost host;
    host.settings = &settings;
    host.outputs = {"Default (Speakers)", "Speakers", "HDMI", "USB Headset"};
    host.outputIds = {"", "speakers", "hdmi", "usb-headset"};
    // Remembered as the headset at place 1, which is now at place 3.
    settings.AudioOutputDriver = 1;
    // The id and the place now disagree: place 1 is "speakers", while the id is found at place 3.
    SetText(settings.AudioOutputDevice, "usb-headset");
    settings.KeepDelayShort = 1;
    {
        OptionsLogic logic(settings, host);
        // The id wins over the stored place, or the sound would move to another device without the
        // user's doing.
        EXPECT_EQ(logic.Form().outputIndex, 3);
        EXPECT_TRUE(logic.Form().echoCancellation);
        EXPECT_TRUE(logic.Form().keepDelayShort);
        // Apply stores both halves of the choice, place 2 and the id "hdmi", so that they agree
        // again.
        logic.SelectOutput(2);
        logic.SetEchoCancellation(false);
        logic.Apply();
    }
    EXPECT_EQ(settings.AudioOutputDriver, 2u);
    EXPECT_EQ(TextOf(settings.AudioOutputDevice), "hdmi");
    EXPECT_EQ(settings.EchoCancellation, 0u);
    {
        // A remembered device that is gone: the stored place is shown; the default
        // choice forgets the device.
        SetText(settings.AudioOutputDevice, "gone");
        // The id "gone" is not in the list, so the place stored by the first block, 2, is the
        // fallback.
        OptionsLogic logic(settings, host);
        EXPECT_EQ(logic.Form().outputIndex, 2);
        logic.Default();
        EXPECT_TRUE(logic.Form().echoCancellation);
        EXPECT_FALSE(logic.Form().keepDelayShort);
        // Default has changed just the form so far; place 0, the cleared device and the two
        // switches reach the settings here.
        logic.Apply();
    }
    EXPECT_EQ(settings.AudioOutputDriver, 0u);
    EXPECT_EQ(TextOf(settings.AudioOutputDevice), "");
    EXPECT_EQ(settings.EchoCancellation, 1u);
    EXPECT_EQ(settings.KeepDelayShort, 0u);
}

}  // namespace
}  // namespace vorma
