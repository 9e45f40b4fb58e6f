#include "app/MessageBoxes.h"

#include <QMessageBox>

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

}  // namespace vorma
