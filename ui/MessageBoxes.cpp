/*
 * Puts up message boxes in two ways. Questions whose result the caller needs at once go through
 * RunModal, which blocks in a nested event loop with the box on the stack. Notices and AskYesNo
 * use a heap box and open(), which returns immediately; the box deletes itself on closing, and a
 * yes or no comes back through a callback.
 */
#include "ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>

#include "ui/AppTitle.h"
#include "ui/OwnerModal.h"

namespace vorma {
namespace {

QMessageBox::StandardButton RunModal(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                                     const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, caption, text, buttons, owner);
    // The default format guesses, and would render a text that looks like HTML as markup.
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(ExecOverOwner(box));
}

}  // namespace

void MessageBoxes::Show(BoxIcon icon, const QString& text) {
    auto* box =
        new QMessageBox(icon == BoxIcon::Error ? QMessageBox::Critical : QMessageBox::Warning,
                        kAppTitle, text, QMessageBox::Ok, window_);
    box->setTextFormat(Qt::PlainText);
    // Needed because the box outlives this call, and without window_ there is no parent to free
    // it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Shown modal to its owner but without a nested event loop: the caller goes on, and
    // notifications keep arriving in their order.
    box->open();
}

bool MessageBoxes::AskOkCancel(QWidget* owner, const QString& caption, const QString& text) {
    return RunModal(owner, QMessageBox::Warning, caption, text,
                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void MessageBoxes::Inform(QWidget* owner, const QString& caption, const QString& text) {
    RunModal(owner, QMessageBox::Information, caption, text, QMessageBox::Ok);
}

bool MessageBoxes::AskRetry(const QString& text) {
    return RunModal(window_, QMessageBox::Warning, kAppTitle, text,
                    QMessageBox::Retry | QMessageBox::Discard) == QMessageBox::Retry;
}

void MessageBoxes::AskYesNo(const QString& text, std::function<void(bool)> answer) {
    auto* box = new QMessageBox(QMessageBox::Warning, kAppTitle, text,
                                QMessageBox::Yes | QMessageBox::No, window_);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::No);
    // Escape or closing the box thus counts as No, so the callback still gets its answer.
    box->setEscapeButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The answer arrives through the event loop, after the box has gone.
    QObject::connect(box, &QMessageBox::finished, box, [box, answer = std::move(answer)](int) {
        const bool yes = box->clickedButton() == box->button(QMessageBox::Yes);
        // Only the copied callback and the bool travel on, as the box may be deleted by the time
        // they are used.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [answer, yes] { answer(yes); }, Qt::QueuedConnection);
    });
    box->open();
}

}  // namespace vorma
