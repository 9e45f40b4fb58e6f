/*
 * Asks whether to take a call and reports the answer once through a signal. The constructor builds
 * the widgets, places the dialog and starts the timer that drives Blink(). The buttons, Escape and
 * the close box all end in Answer(), which stops the timer, emits the signal and closes the
 * dialog. The answered_ flag makes later answers harmless.
 */
#include "app/IncomingCallDialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/AppIcons.h"
#include "ui/PlaceDialog.h"

namespace vorma {

IncomingCallDialog::RingPictures IncomingCallDialog::RingPictures::Load() {
    return {LoadSkinIcon(kIconRingLow).pixmap(32, 32), LoadSkinIcon(kIconRingHigh).pixmap(32, 32)};
}

IncomingCallDialog::IncomingCallDialog(const QString& callerName, const QString& identity,
                                       std::function<bool()> blinkTick, RingPictures pictures,
                                       const QWidget* owner)
    : QDialog(nullptr),
      blinkTick_(std::move(blinkTick)),
      pictures_(std::move(pictures)),
      owner_(owner) {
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
    const QScreen* screen =
        owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    // On a screen with 1920 usable pixels the name gets 960; the 400 serves when no screen is
    // known.
    const int room = screen ? screen->availableGeometry().width() / 2 : 400;
    // Only the name is shortened, before it goes into the sentence, so "accept?" stays readable
    // after a long one.
    text_->setText(QStringLiteral("Connection from %1, accept?")
                       .arg(text_->fontMetrics().elidedText(callerName, Qt::ElideMiddle, room)));
    text_->setTextInteractionFlags(Qt::NoTextInteraction);
    // Names from the address book and the key's code, equally plain.
    identity_ = new QLabel(this);
    identity_->setTextFormat(Qt::PlainText);
    identity_->setText(identity);
    // A hidden label takes no room in the layout, so an empty identity leaves no gap.
    identity_->setVisible(!identity.isEmpty());
    identity_->setTextInteractionFlags(Qt::TextSelectableByMouse);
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
    layout->addWidget(identity_);
    layout->addLayout(buttons);

    connect(yes_, &QPushButton::clicked, this, [this] { Answer(true); });
    connect(no_, &QPushButton::clicked, this, [this] { Answer(false); });
    connect(&blink_, &QTimer::timeout, this, &IncomingCallDialog::Blink);

    ShowIcon(kIconRingLow);
    // The size is settled before placing, since a later change would shift the dialog from its
    // place.
    adjustSize();
    PlaceDialog(this, owner);
    blink_.start(kBlinkMs);
}

QString IncomingCallDialog::Text() const {
    return text_->text();
}

QString IncomingCallDialog::IdentityText() const {
    return identity_->text();
}

void IncomingCallDialog::ShowIcon(int number) {
    shownIcon_ = number;
    icon_->setPixmap(number == kIconRingHigh ? pictures_.high : pictures_.low);
}

void IncomingCallDialog::Blink() {
    // With a callback, the callback alone picks the phase. Without one the icon alternates: 139 is
    // shown first, then 140, then 139 again.
    const bool high = blinkTick_ ? blinkTick_() : shownIcon_ != kIconRingHigh;
    ShowIcon(high ? kIconRingHigh : kIconRingLow);
}

void IncomingCallDialog::Answer(bool yes) {
    if (answered_) return;
    // Set before the signal goes out, so a slot that closes the dialog comes back into Answer()
    // and returns at once instead of answering twice.
    answered_ = true;
    blink_.stop();
    emit answered(yes);
    // Calls done() directly: reject() is overridden to call Answer(), which would now return early
    // and leave the dialog open.
    done(yes ? Accepted : Rejected);
}

void IncomingCallDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // owner_ is a QPointer and reads as null if the owner was deleted after construction.
    PlaceDialog(this, owner_);
}

// Escape and the close box come here: they answer No.
void IncomingCallDialog::reject() {
    Answer(false);
}

}  // namespace vorma
