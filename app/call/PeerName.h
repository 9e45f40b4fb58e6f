// A name that came from the network, made fit to be shown inside the phone's own texts:
// its writing direction isolated so that it cannot turn the words around it, and control
// characters shown as visible symbols. (Windows cut a long name to their width.)
#pragma once

#include <QString>

namespace vorma {

// The name with the direction marks that could override what follows removed, C0
// controls and DEL shown as their Unicode control pictures, other format and control
// characters dropped, and, where it holds right-to-left text, wrapped in a first-strong
// isolate (U+2068 ... U+2069).
QString ShownPeerName(const QString& name);

}  // namespace vorma
