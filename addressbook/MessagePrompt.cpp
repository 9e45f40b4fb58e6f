/*
 * Both prompts build a modal box on the stack in Show(), which blocks in exec() until the user
 * answers and returns the pressed button.
 */
#include "addressbook/MessagePrompt.h"

#include <QMessageBox>

namespace vorma {
namespace {

QMessageBox::StandardButton Show(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                                 const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, caption, text, buttons, owner);
    // Qt's default would guess, and render a text that looks like HTML as markup.
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

bool QtMessagePrompt::AskOkCancel(QWidget* owner, const QString& caption, const QString& text) {
    // Escape and the close box count as Cancel, so they give false.
    return Show(owner, QMessageBox::Warning, caption, text,
                QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void QtMessagePrompt::Inform(QWidget* owner, const QString& caption, const QString& text) {
    Show(owner, QMessageBox::Information, caption, text, QMessageBox::Ok);
}

}  // namespace vorma
