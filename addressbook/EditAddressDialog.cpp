/*
 * Builds a small form over one entry that belongs to the caller. The constructor fills the fields
 * from the entry, and accept writes them back, checks the result and either closes the dialog or
 * reports what is missing. EditAddress wraps this in a modal run and reduces the outcome to a
 * bool.
 */
#include "addressbook/EditAddressDialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "addressbook/DialogUnits.h"
#include "ui/MessageBoxes.h"
#include "ui/OwnerModal.h"
#include "ui/PlaceDialog.h"

namespace vorma {
namespace {

QLineEdit* AddField(QWidget* dialog, const char* label, const char* objectName, QRect labelRect,
                    QRect editRect) {
    auto* text = new QLabel(QString::fromLatin1(label), dialog);
    // From its own left edge up to the field, centred on the field's line, so that the
    // text fits whatever the font.
    text->setGeometry(labelRect.left(), editRect.top(), editRect.left() - labelRect.left() - 2,
                      editRect.height());
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* edit = new QLineEdit(dialog);
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setGeometry(editRect);
    text->setBuddy(edit);
    return edit;
}

// Taking the field as an array reference lets the compiler supply its size, so each text is cut to
// its own field. A name of 100 two-byte letters is 200 bytes; at most 127 fit, and the cut steps
// back to 126, which keeps 63 letters.
template <std::size_t N>
void Store(char (&field)[N], const QLineEdit* edit) {
    SetFieldText(field, edit->text().toUtf8().toStdString());
}

}  // namespace

EditAddressDialog::EditAddressDialog(AddressEntry& entry, IMessageBoxes& prompt, QWidget* owner)
    : QDialog(owner), entry_(entry), prompt_(prompt) {
    setWindowTitle(QStringLiteral("Edit Address"));
    const DialogUnits du(font());
    // Sizes follow the font: with base units of 6 by 16 pixels this is 168 * 6 / 4 = 252 by 94 *
    // 16 / 8 = 188.
    setFixedSize(du.x(168), du.y(94));

    auto* group = new QGroupBox(QStringLiteral("Address Info"), this);
    group->setGeometry(du.rect(2, 2, 164, 73));
    // Puts the frame at the bottom of the stack, beneath the fields and buttons that lie within
    // its area.
    group->lower();
    name_ = AddField(this, "Name", "name", du.rect(11, 22, 20, 8), du.rect(45, 18, 114, 14));
    address_ =
        AddField(this, "Address", "address", du.rect(11, 39, 27, 8), du.rect(45, 35, 114, 14));
    info_ = AddField(this, "Info", "info", du.rect(11, 56, 12, 8), du.rect(45, 52, 114, 14));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setGeometry(du.rect(30, 78, 50, 14));
    // Enter pressed in one of the fields triggers this button and so runs accept.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setGeometry(du.rect(88, 78, 50, 14));
    connect(ok, &QPushButton::clicked, this, &EditAddressDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &EditAddressDialog::reject);

    name_->setText(QString::fromStdString(FieldText(entry.Name)));
    address_->setText(QString::fromStdString(FieldText(entry.Address)));
    info_->setText(QString::fromStdString(FieldText(entry.Info)));
    name_->setFocus();
}

void EditAddressDialog::accept() {
    // Stored before the checks, so that these judge the text as the entry will hold it, after
    // cutting. The entry is therefore changed even when the dialog stays open, and a later
    // "Cancel" does not restore it; a caller who needs the old texts passes a copy.
    Store(entry_.Name, name_);
    Store(entry_.Address, address_);
    Store(entry_.Info, info_);
    if (entry_.Name[0] == '\0') {
        prompt_.Inform(this, kAddressWarningCaption, QStringLiteral("Name must be specified"));
        // Puts the cursor where the text is missing. The name is tested first, so with both
        // missing only the name is reported.
        name_->setFocus();
    } else if (entry_.Address[0] == '\0') {
        prompt_.Inform(this, kAddressWarningCaption, QStringLiteral("Address must be specified"));
        address_->setFocus();
    } else {
        QDialog::accept();
    }
}

void EditAddressDialog::setVisible(bool visible) {
    // Only a hidden dialog is placed, so showing it again while visible does not move it.
    if (visible && !isVisible()) PlaceDialog(this, parentWidget());
    QDialog::setVisible(visible);
}

bool EditAddress(QWidget* owner, AddressEntry& entry, IMessageBoxes& prompt) {
    EditAddressDialog dialog(entry, prompt, owner);
    // The result is false for "Cancel" and for closing the window; it says nothing about whether
    // the entry was changed.
    return ExecOverOwner(dialog) == QDialog::Accepted;
}

}  // namespace vorma
