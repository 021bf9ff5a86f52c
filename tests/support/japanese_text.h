#pragma once

#include <QString>

namespace kelm::testing {

// True when the text holds a character of the Japanese scripts, the CJK ideographs or the
// full-width forms.
inline bool HasJapanese(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) ||
            (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

}  // namespace kelm::testing
