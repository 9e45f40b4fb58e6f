// The program title: window title, message box caption and the tooltip's first line.
#pragma once

#include <QString>

namespace vorma {

inline const QString kAppTitle = QStringLiteral("Vorma VideoPhone");

}  // namespace vorma
