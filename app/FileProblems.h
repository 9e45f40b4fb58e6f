// What the user is told when a file of the phone cannot be read or written: once for a
// file that exists but was not read, and at every failed save, with the offer to try
// again (shown through IMessageBoxes).
#pragma once

#include <QString>

namespace vorma {

// The texts, for the file `file` (shown as a path) and the errno `error`.
QString UnreadableBookText(const QString& file, int error);
QString UnreadableSettingsText(const QString& file, int error);
QString BookNotSavedText(const QString& file, int error);
QString SettingsNotSavedText(const QString& file, int error);

}  // namespace vorma
