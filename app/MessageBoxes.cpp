#include "app/MessageBoxes.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>

#include "ui/AppTitle.h"

namespace vorma {

void MessageBoxes::Show(BoxIcon icon, const QString& text) {
    auto* box =
        new QMessageBox(icon == BoxIcon::Error ? QMessageBox::Critical : QMessageBox::Warning,
                        kAppTitle, text, QMessageBox::Ok, owner_);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Shown modal to its owner but without a nested event loop: the caller goes on, and
    // notifications keep arriving in their order.
    box->open();
}

void MessageBoxes::Ask(const QString& text, std::function<void(bool)> answer) {
    auto* box = new QMessageBox(QMessageBox::Warning, kAppTitle, text,
                                QMessageBox::Yes | QMessageBox::No, owner_);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The answer arrives through the event loop, after the box has gone.
    QObject::connect(box, &QMessageBox::finished, box, [box, answer = std::move(answer)](int) {
        const bool yes = box->clickedButton() == box->button(QMessageBox::Yes);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [answer, yes] { answer(yes); }, Qt::QueuedConnection);
    });
    box->open();
}

}  // namespace vorma
