/*
 * Builds a dialog around one slider from a row of a constant table and edits a single Settings
 * field through the row's member pointer. The constructor turns the stored value into a slider
 * position, and accept() turns the final position back and writes it straight into the shared
 * Settings object. Until then nothing is stored, so Cancel has nothing to undo. Two of the dialogs
 * add a control of their own: a live delay text or an encoder list.
 */
#include "app/prefs/SliderDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/PlaceDialog.h"

namespace vorma {

namespace {

// Equals the maximum of the reversed row, so subtracting from it maps 0..99 onto itself; the two
// must change together.
constexpr int kReversedTop = 99;

// Indexed by SliderSetting, so the rows must stay in the order of its enumerators.
const SliderDialogSpec kSpecs[] = {
    // Towards "high" the better picture: the stored quality is the position itself.
    {"Compression", "Video Compression Options", "Coding Quality", "low", "high", 0, 99, false,
     false, &Settings::QualityCoding},
    {"Complexity", "Video Compression Complexity Options", "Comp. Complexity", "low", "high", 0, 99,
     false, true, &Settings::CompComplexity},
    {"Audio Noise Sensitivity", "Level of Sound to be Skipped", "Threshold", "low", "high", 0, 4,
     true, false, &Settings::AudioNoiseSensitivity},
    {"Delay", "Audio Delay", "Delay", "~0 ms", "~1000 ms", 0, 25, true, false,
     &Settings::AudioDelayBlocks},
};

}  // namespace

const SliderDialogSpec& SliderSpec(SliderSetting which) {
    return kSpecs[static_cast<int>(which)];
}

// The cap at 1000 comes before the cast because a huge stored number could turn negative as an int
// and land at the wrong end. A stored complexity of 50 gives position 49; one of 100 gives -1,
// which the clamp raises to 0.
int SliderPosition(const SliderDialogSpec& dialog, std::uint32_t value) {
    const int v = static_cast<int>(std::min<std::uint32_t>(value, 1000));
    return std::clamp(dialog.reversed ? kReversedTop - v : v, dialog.minimum, dialog.maximum);
}

// Inverse of SliderPosition for values within the dialog's range: reversed position 49 gives 50
// again.
std::uint32_t SliderValue(const SliderDialogSpec& dialog, int position) {
    position = std::clamp(position, dialog.minimum, dialog.maximum);
    return static_cast<std::uint32_t>(dialog.reversed ? kReversedTop - position : position);
}

// The last Delay position, 25, gives 25 * 40 = 1000, matching that row's right-hand label.
QString DelayText(int blocks) {
    return QStringLiteral("~%1 ms").arg(blocks * 40);
}

// Keeps a reference to the settings, which must therefore outlive the dialog.
SliderDialog::SliderDialog(SliderSetting which, Settings& settings, QWidget* parent)
    : QDialog(parent), spec_(SliderSpec(which)), settings_(settings) {
    setWindowTitle(QString::fromLatin1(spec_.caption));
    auto* group = new QGroupBox(QString::fromLatin1(spec_.group), this);
    auto* grid = new QGridLayout(group);
    auto* name = new QLabel(QString::fromLatin1(spec_.sliderLabel), group);
    slider_ = new QSlider(Qt::Horizontal, group);
    slider_->setObjectName(QStringLiteral("slider"));
    slider_->setRange(spec_.minimum, spec_.maximum);
    slider_->setPageStep(spec_.ticks ? 1 : 10);
    if (spec_.ticks) {
        slider_->setTickPosition(QSlider::TicksBelow);
        slider_->setTickInterval(1);
    }
    // Must follow setRange, since QSlider limits a new value to its current range.
    slider_->setValue(SliderPosition(spec_, settings_.*spec_.value));
    name->setBuddy(slider_);
    grid->addWidget(name, 0, 0, 1, 2);
    grid->addWidget(slider_, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QString::fromLatin1(spec_.leftLabel), group), 2, 0, Qt::AlignLeft);
    grid->addWidget(new QLabel(QString::fromLatin1(spec_.rightLabel), group), 2, 1, Qt::AlignRight);
    if (which == SliderSetting::Delay) {
        // Needs its own first text: the slider received its value before the connect below, so
        // ShowDelay has not run yet.
        delayLabel_ = new QLabel(
            DelayText(static_cast<int>(std::min<std::uint32_t>(settings_.AudioDelayBlocks, 1000))),
            group);
        delayLabel_->setObjectName(QStringLiteral("delay"));
        delayLabel_->setAlignment(Qt::AlignCenter);
        grid->addWidget(delayLabel_, 3, 0, 1, 2);
        connect(slider_, &QSlider::valueChanged, this, &SliderDialog::ShowDelay);
    }
    if (which == SliderSetting::Compression) {
        // The encoder that codes the own picture from the next call on; both write the same
        // format, so every phone shows what either sends.
        auto* label = new QLabel(QStringLiteral("Encoder"), group);
        encoderList_ = new QComboBox(group);
        encoderList_->setObjectName(QStringLiteral("encoder"));
        // The order matters: accept() and the selection below take index 1 as the efficient
        // encoder.
        encoderList_->addItem(QStringLiteral("Compatible"));
        encoderList_->addItem(QStringLiteral("Efficient"));
        encoderList_->setCurrentIndex(
            settings_.EncoderChoice == Settings::kEfficientEncoderChoice ? 1 : 0);
        label->setBuddy(encoderList_);
        grid->addWidget(label, 3, 0, Qt::AlignLeft);
        grid->addWidget(encoderList_, 3, 1);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &SliderDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SliderDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    setMinimumWidth(300);
}

// Connected only in the Delay dialog, the only one where delayLabel_ is not null.
void SliderDialog::ShowDelay(int position) {
    // The text always follows the slider, also back to a position shown before.
    if (position == delayShown_) return;
    delayShown_ = position;
    delayLabel_->setText(DelayText(position));
}

void SliderDialog::accept() {
    settings_.*spec_.value = SliderValue(spec_, slider_->value());
    // The list is null except in the Compression dialog; the others leave EncoderChoice untouched.
    if (encoderList_ != nullptr)
        settings_.EncoderChoice = encoderList_->currentIndex() == 1
                                      ? Settings::kEfficientEncoderChoice
                                      : Settings::kCompatibleEncoderChoice;
    QDialog::accept();
}

// Placing here rather than in the constructor repeats it on each show event, after QDialog's own
// handling.
void SliderDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    PlaceDialog(this, parentWidget());
}

}  // namespace vorma
