#include "ui/OwnerModal.h"

#include <QDialog>

namespace vorma {

int ExecOverOwner(QDialog& dialog) {
    // exec() would make a dialog without a modality of its own modal to the whole program.
    dialog.setWindowModality(Qt::WindowModal);
    return dialog.exec();
}

}  // namespace vorma
