// Dialogs that are modal over their owner only: the owner and its other dialogs wait,
// while windows of no owner (the incoming call dialog) stay usable above them.
#pragma once

class QDialog;

namespace vorma {

// Runs `dialog` modal to its owner's window and returns its result, as QDialog::exec().
int ExecOverOwner(QDialog& dialog);

}  // namespace vorma
