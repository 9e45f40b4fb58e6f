#include "app/call/PeerName.h"

#include <QList>
#include <algorithm>

namespace vorma {
namespace {

constexpr char32_t kFirstStrongIsolate = 0x2068;
constexpr char32_t kPopDirectionalIsolate = 0x2069;

// The embeddings, overrides and isolates, which could reach past the name.
bool IsDirectionalFormatting(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Joiners shape the letters and emoji between them; they stay.
bool IsJoiner(char32_t c) {
    return c == 0x200C || c == 0x200D;
}

}  // namespace

QString ShownPeerName(const QString& name) {
    QList<char32_t> shown;
    for (const char32_t c : name.toUcs4()) {
        if (c < 0x20) {
            shown.append(0x2400 + c);  // the control pictures: U+2400 is NUL's
        } else if (c == 0x7F) {
            shown.append(0x2421);
        } else if (IsDirectionalFormatting(c) || (c >= 0x80 && c < 0xA0) ||
                   (QChar::category(c) == QChar::Other_Format && !IsJoiner(c))) {
            continue;  // invisible, or able to reorder the text around it
        } else {
            shown.append(c);
        }
    }
    if (shown.isEmpty()) return QString();
    // Only right-to-left text can move its neighbours; a name without any needs no isolate
    // (and keeps the texts exactly as they read without it).
    const bool rightToLeft = std::any_of(shown.cbegin(), shown.cend(), [](char32_t c) {
        const QChar::Direction d = QChar::direction(c);
        return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN;
    });
    if (rightToLeft) {
        shown.prepend(kFirstStrongIsolate);
        shown.append(kPopDirectionalIsolate);
    }
    return QString::fromUcs4(shown.constData(), shown.size());
}

}  // namespace vorma
