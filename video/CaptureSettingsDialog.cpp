/*
 * Builds one form row per camera control, with the widget chosen by the control's kind, and passes
 * the user's changes on through the caller's function. The constructor does all the work: it fills
 * each widget with the current value first and connects its signal afterwards, so that opening the
 * window sends nothing to the camera. From then on the signal handlers run the window alone, each
 * knowing its control by the id it captured.
 */
#include "video/CaptureSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace vorma {

CaptureSettingsDialog::CaptureSettingsDialog(QWidget* parent, const std::string& deviceName,
                                             std::vector<CaptureControl> controls, Apply apply)
    : QDialog(parent), apply_(std::move(apply)) {
    // Closing destroys the window, so whoever opened it must not keep a plain pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QString::fromStdString(deviceName) + QStringLiteral(" Settings"));
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    top->addLayout(form);
    for (const CaptureControl& c : controls) {
        auto* label = new QLabel(QString::fromStdString(c.name), this);
        label->setTextFormat(Qt::PlainText);
        // Copied because the handlers below outlive the list of controls, which is gone once the
        // constructor returns.
        const std::uint32_t id = c.id;
        switch (c.kind) {
            case CaptureControl::Kind::Integer: {
                auto* row = new QHBoxLayout;
                auto* slider = new QSlider(Qt::Horizontal, this);
                slider->setObjectName(QStringLiteral("control%1").arg(id));
                slider->setRange(c.minimum, c.maximum);
                // A control that reports a step of 0 or less moves by 1.
                slider->setSingleStep(c.step > 0 ? c.step : 1);
                slider->setPageStep(c.step > 0 ? c.step : 1);
                slider->setValue(c.value);
                auto* number = new QLabel(QString::number(c.value), this);
                // Reserves room for a sign as well as the digits: a range of 0 to 255 measures
                // "-255", so the slider beside the number keeps its length as digits come and go.
                number->setMinimumWidth(number->fontMetrics().horizontalAdvance(
                    QString::number(c.maximum < 0 ? c.minimum : -c.maximum)));
                connect(slider, &QSlider::valueChanged, this, [this, id, number](int v) {
                    number->setText(QString::number(v));
                    apply_(id, v);
                });
                row->addWidget(slider, 1);
                row->addWidget(number);
                form->addRow(label, row);
                break;
            }
            case CaptureControl::Kind::Boolean: {
                auto* box = new QCheckBox(this);
                box->setObjectName(QStringLiteral("control%1").arg(id));
                box->setChecked(c.value != 0);
                connect(box, &QCheckBox::toggled, this,
                        [this, id](bool on) { apply_(id, on ? 1 : 0); });
                form->addRow(label, box);
                break;
            }
            case CaptureControl::Kind::Menu: {
                auto* list = new QComboBox(this);
                list->setObjectName(QStringLiteral("control%1").arg(id));
                for (const auto& [value, text] : c.menu) {
                    list->addItem(QString::fromStdString(text), value);
                    // When the current value matches no entry, the list shows its first one, which
                    // Qt selects as soon as it is added.
                    if (value == c.value) list->setCurrentIndex(list->count() - 1);
                }
                connect(list, &QComboBox::currentIndexChanged, this, [this, id, list](int i) {
                    // The index is -1 when nothing is selected. The camera gets the entry's stored
                    // menu value, which need not equal its place in the list.
                    if (i >= 0) apply_(id, list->itemData(i).toInt());
                });
                form->addRow(label, list);
                break;
            }
        }
    }
    if (controls.empty())
        top->addWidget(new QLabel(QStringLiteral("This device has no settings."), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    top->addWidget(buttons);
}

}  // namespace vorma
