#include "app/IncomingCallDialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/AppIcons.h"
#include "ui/PlaceDialog.h"

namespace vorma {

IncomingCallDialog::RingPictures IncomingCallDialog::RingPictures::Load() {
    return {LoadSkinIcon(kIconRingLow).pixmap(32, 32), LoadSkinIcon(kIconRingHigh).pixmap(32, 32)};
}

IncomingCallDialog::IncomingCallDialog(const QString& callerName, std::function<bool()> blinkTick,
                                       RingPictures pictures, QWidget* parent)
    : QDialog(parent), blinkTick_(std::move(blinkTick)), pictures_(std::move(pictures)) {
    setWindowTitle(QStringLiteral("Incoming Call"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);

    icon_ = new QLabel(this);
    icon_->setFixedSize(32, 32);
    text_ = new QLabel(this);
    // The name comes from the network: never read it as markup.
    text_->setTextFormat(Qt::PlainText);
    // A long name is cut in the middle to half the screen's width, so that the dialog
    // always fits on the screen it opens on.
    const QScreen* screen = parent && parent->screen() ? parent->screen()
                                                       : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() / 2 : 400;
    text_->setText(QStringLiteral("Connection from %1, accept?")
                       .arg(text_->fontMetrics().elidedText(callerName, Qt::ElideMiddle, room)));
    text_->setTextInteractionFlags(Qt::NoTextInteraction);
    yes_ = new QPushButton(QStringLiteral("&Yes"), this);
    no_ = new QPushButton(QStringLiteral("&No"), this);
    yes_->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(icon_);
    top->addWidget(text_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(yes_);
    buttons->addWidget(no_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    connect(yes_, &QPushButton::clicked, this, [this] { Answer(true); });
    connect(no_, &QPushButton::clicked, this, [this] { Answer(false); });
    connect(&blink_, &QTimer::timeout, this, &IncomingCallDialog::Blink);

    ShowIcon(kIconRingLow);
    adjustSize();
    PlaceDialog(this, parent);
    blink_.start(kBlinkMs);
}

QString IncomingCallDialog::Text() const {
    return text_->text();
}

void IncomingCallDialog::ShowIcon(int number) {
    shownIcon_ = number;
    icon_->setPixmap(number == kIconRingHigh ? pictures_.high : pictures_.low);
}

void IncomingCallDialog::Blink() {
    const bool high = blinkTick_ ? blinkTick_() : shownIcon_ != kIconRingHigh;
    ShowIcon(high ? kIconRingHigh : kIconRingLow);
}

void IncomingCallDialog::Answer(bool yes) {
    if (answered_) return;
    answered_ = true;
    blink_.stop();
    emit answered(yes);
    done(yes ? Accepted : Rejected);
}

void IncomingCallDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    PlaceDialog(this, parentWidget());
}

// Escape and the close box come here: they answer No.
void IncomingCallDialog::reject() {
    Answer(false);
}

}  // namespace vorma
