/*
 * Shows the form kept by OptionsLogic in Qt controls and sends the user's actions back to it. An
 * action travels from a control's signal through Forward to a logic method, and Sync then redraws
 * the controls from the resulting form, so the controls hold no state of their own that matters.
 * Sync must not set off those signals again, which is why it blocks them while it writes. The four
 * slider sub-dialogs take another path: they work on the settings directly, and the logic is told
 * only after they were accepted.
 */
#include "app/prefs/OptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "app/prefs/PreferencesHost.h"
#include "ui/OwnerModal.h"
#include "ui/PlaceDialog.h"

namespace vorma {

namespace {

QPushButton* NewButton(const char* text, QWidget* parent) {
    return new QPushButton(QString::fromLatin1(text), parent);
}

void ShowList(QComboBox* list, const QStringList& names, int index) {
    // Filling or selecting emits currentIndexChanged, which would reach the logic as if the user
    // had picked a device and would switch on Apply.
    const QSignalBlocker block(list);
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) shown << list->itemText(i);
    // The list is rebuilt only when its names differ, so the frequent calls from Sync leave an
    // unchanged list alone.
    if (shown != names) {
        list->clear();
        list->addItems(names);
    }
    // Needed after a rebuild too, since a combo box that gets its first items selects one by
    // itself. An index of -1 shows no selection.
    list->setCurrentIndex(index);
}

}  // namespace

OptionsDialog::OptionsDialog(Settings& settings, PreferencesHost& host, QWidget* parent)
    : QDialog(parent), settings_(settings), host_(host), logic_(settings, host) {
    setWindowTitle(QStringLiteral("Options"));
    // Cameras plugged in or out while the dialog is open show up in its list.
    host_.OnCameraChanged([this] {
        logic_.CameraChanged();
        Sync();
    });
    // The default runner; SetSubDialogRunner can replace it. The sub-dialog gets the same settings
    // object as the logic, so a value it stores is there when the matching Accepted method reads
    // it.
    runSubDialog_ = [this](SliderSetting which, QWidget* owner) {
        SliderDialog dialog(which, settings_, owner);
        return ExecOverOwner(dialog);
    };

    auto* connectGroup = new QGroupBox(QStringLiteral("Connect Options"), this);
    sendVideo_ = new QCheckBox(QStringLiteral("Send video"), connectGroup);
    sendAudio_ = new QCheckBox(QStringLiteral("Send audio"), connectGroup);
    portMapping_ =
        new QCheckBox(QStringLiteral("Open the port on the router automatically"), connectGroup);
    portMapping_->setToolTip(
        QStringLiteral("Asks the home router (UPnP IGD or NAT-PMP) to forward calls to this "
                       "computer while the phone runs"));
    auto* connectLayout = new QGridLayout(connectGroup);
    connectLayout->addWidget(sendVideo_, 0, 0);
    connectLayout->addWidget(sendAudio_, 0, 1);
    connectLayout->addWidget(portMapping_, 1, 0, 1, 2);

    auto* securityGroup = new QGroupBox(QStringLiteral("Call Security"), this);
    onlyKnown_ =
        new QCheckBox(QStringLiteral("Only partners in the address book may ring"), securityGroup);
    plainCalls_ = new QCheckBox(QStringLiteral("Allow calls without encryption"), securityGroup);
    auto* securityLayout = new QVBoxLayout(securityGroup);
    securityLayout->addWidget(onlyKnown_);
    securityLayout->addWidget(plainCalls_);

    auto* audioGroup = new QGroupBox(QStringLiteral("Audio Options"), this);
    input_ = new QComboBox(audioGroup);
    output_ = new QComboBox(audioGroup);
    silence_ = new QCheckBox(QStringLiteral("Do not transmit silence"), audioGroup);
    threshold_ = NewButton("Threshold", audioGroup);
    delay_ = NewButton("Delay", audioGroup);
    auto* audioLayout = new QFormLayout(audioGroup);
    audioLayout->addRow(QStringLiteral("Input Driver"), input_);
    audioLayout->addRow(QStringLiteral("Output Driver"), output_);
    auto* audioRow = new QHBoxLayout;
    audioRow->addWidget(silence_, 1);
    audioRow->addWidget(threshold_);
    audioRow->addWidget(delay_);
    audioLayout->addRow(audioRow);
    echo_ = new QCheckBox(QStringLiteral("Echo cancellation"), audioGroup);
    keepShort_ = new QCheckBox(QStringLiteral("Keep the delay short"), audioGroup);
    auto* soundRow = new QHBoxLayout;
    soundRow->addWidget(echo_);
    soundRow->addWidget(keepShort_, 1);
    audioLayout->addRow(soundRow);

    auto* videoGroup = new QGroupBox(QStringLiteral("Video Options"), this);
    video_ = new QComboBox(videoGroup);
    rate_ = new QSlider(Qt::Horizontal, videoGroup);
    rate_->setRange(kMinCaptureRate, kMaxCaptureRate);
    rate_->setTickPosition(QSlider::TicksBelow);
    rate_->setTickInterval(1);
    rate_->setPageStep(1);
    rateField_ = new QLineEdit(videoGroup);
    rateField_->setReadOnly(true);
    rateField_->setMaximumWidth(48);
    compression_ = NewButton("Compression", videoGroup);
    complexity_ = NewButton("Complexity", videoGroup);
    auto* videoLayout = new QFormLayout(videoGroup);
    videoLayout->addRow(QStringLiteral("Video Device"), video_);
    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(rate_, 1);
    rateRow->addWidget(rateField_);
    videoLayout->addRow(QStringLiteral("Capture Rate"), rateRow);
    auto* codecRow = new QHBoxLayout;
    codecRow->addStretch(1);
    codecRow->addWidget(compression_);
    codecRow->addWidget(complexity_);
    videoLayout->addRow(codecRow);

    default_ = NewButton("Default", this);
    ok_ = NewButton("OK", this);
    cancel_ = NewButton("Cancel", this);
    apply_ = NewButton("Apply", this);
    // Return presses OK unless another button has the focus.
    ok_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(default_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(connectGroup);
    layout->addWidget(securityGroup);
    layout->addWidget(audioGroup);
    layout->addWidget(videoGroup);
    layout->addLayout(buttons);

    // The check boxes use clicked, which Qt emits for the user's clicks but not for setChecked.
    // The lists and the slider further down use signals that program changes emit as well, so
    // those depend on the blocking in Sync and ShowList.
    Forward(sendVideo_, &QCheckBox::clicked, &OptionsLogic::SetSendVideo);
    Forward(sendAudio_, &QCheckBox::clicked, &OptionsLogic::SetSendAudio);
    Forward(portMapping_, &QCheckBox::clicked, &OptionsLogic::SetPortMapping);
    Forward(silence_, &QCheckBox::clicked, &OptionsLogic::SetSilence);
    Forward(echo_, &QCheckBox::clicked, &OptionsLogic::SetEchoCancellation);
    Forward(keepShort_, &QCheckBox::clicked, &OptionsLogic::SetKeepDelayShort);
    Forward(onlyKnown_, &QCheckBox::clicked, &OptionsLogic::SetOnlyKnownCallers);
    Forward(plainCalls_, &QCheckBox::clicked, &OptionsLogic::SetPlainCallsAllowed);
    Forward(input_, &QComboBox::currentIndexChanged, &OptionsLogic::SelectInput);
    Forward(output_, &QComboBox::currentIndexChanged, &OptionsLogic::SelectOutput);
    Forward(video_, &QComboBox::currentIndexChanged, &OptionsLogic::SelectVideo);
    Forward(rate_, &QSlider::valueChanged, &OptionsLogic::MoveRate);
    // Button() returns the member pointers, so this loop has to come after the four buttons are
    // created.
    for (SliderSetting which : {SliderSetting::Compression, SliderSetting::Complexity,
                                SliderSetting::Threshold, SliderSetting::Delay})
        connect(Button(which), &QPushButton::clicked, this,
                [this, which] { OpenSubDialog(which); });
    Forward(default_, &QPushButton::clicked, &OptionsLogic::Default);
    Forward(apply_, &QPushButton::clicked, &OptionsLogic::Apply);
    // Closes through done() and not reject(), because reject() would run the logic's Cancel.
    connect(ok_, &QPushButton::clicked, this, [this] { done(logic_.Ok()); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // The controls are still blank here; this first call gives them the values the logic read from
    // the settings and the host.
    Sync();
}

QPushButton* OptionsDialog::Button(SliderSetting which) const {
    switch (which) {
        case SliderSetting::Compression:
            return compression_;
        case SliderSetting::Complexity:
            return complexity_;
        case SliderSetting::Threshold:
            return threshold_;
        case SliderSetting::Delay:
            return delay_;
    }
    // Reached only for a value outside the four cases above.
    return nullptr;
}

void OptionsDialog::OpenSubDialog(SliderSetting which) {
    // When the sub-dialog is not accepted the logic hears nothing, so the record of what Cancel
    // must restore stays as it was.
    if (runSubDialog_(which, this) != QDialog::Accepted) return;
    switch (which) {
        case SliderSetting::Compression:
            logic_.CompressionAccepted();
            break;
        case SliderSetting::Complexity:
            logic_.ComplexityAccepted();
            break;
        case SliderSetting::Threshold:
            logic_.ThresholdAccepted();
            break;
        case SliderSetting::Delay:
            logic_.DelayAccepted();
            break;
    }
    // Accepting a sub-dialog can make the Default button available again, which only shows after a
    // redraw.
    Sync();
}

void OptionsDialog::Sync() {
    const OptionsForm& f = logic_.Form();
    // The slider needs this most: its range can differ from the stored rate, and an unblocked
    // setValue would reach MoveRate, replace the number shown and switch on Apply. The three lists
    // are missing here because ShowList blocks them itself.
    const QSignalBlocker blockVideo(sendVideo_), blockAudio(sendAudio_), blockSilence(silence_),
        blockEcho(echo_), blockKeepShort(keepShort_), blockRate(rate_), blockKnown(onlyKnown_),
        blockPlain(plainCalls_), blockMapping(portMapping_);
    // Without an active camera the box is greyed out, and the form holds it unchecked.
    sendVideo_->setEnabled(f.sendVideoEnabled);
    sendVideo_->setChecked(f.sendVideo);
    sendAudio_->setChecked(f.sendAudio);
    portMapping_->setChecked(f.portMapping);
    ShowList(input_, f.inputDevices, f.inputIndex);
    ShowList(output_, f.outputDevices, f.outputIndex);
    ShowList(video_, f.videoDevices, f.videoIndex);
    silence_->setChecked(f.silence);
    echo_->setChecked(f.echoCancellation);
    keepShort_->setChecked(f.keepDelayShort);
    onlyKnown_->setChecked(f.onlyKnownCallers);
    plainCalls_->setChecked(f.plainCallsAllowed);
    threshold_->setEnabled(f.thresholdEnabled);
    rate_->setValue(f.rate);
    // Shows rateShown, not the slider's position. The two differ while a stored rate lies outside
    // the slider's range and the user has not moved it.
    rateField_->setText(QString::number(f.rateShown));
    apply_->setEnabled(f.applyEnabled);
    default_->setEnabled(f.defaultEnabled);
}

OptionsDialog::~OptionsDialog() {
    // The host lives on after the dialog, and a later camera change would otherwise call into a
    // destroyed object.
    host_.OnCameraChanged(nullptr);
}

void OptionsDialog::reject() {
    // Restores the settings before the dialog closes, so whoever waits for its result already sees
    // the old values. After an Apply there is nothing left to restore.
    logic_.Cancel();
    QDialog::reject();
}

void OptionsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    PlaceDialog(this, parentWidget());
}

int RunCompressionDialog(Settings& settings, PreferencesHost& host, QWidget* parent) {
    SliderDialog dialog(SliderSetting::Compression, settings, parent);
    const int result = ExecOverOwner(dialog);
    // The encoder is told only on OK. There is no OptionsLogic involved here, so no Default or
    // Cancel record needs updating.
    if (result == QDialog::Accepted) host.SetCodingQuality(settings.QualityCoding);
    return result;
}

}  // namespace vorma
