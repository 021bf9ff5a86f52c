#pragma once

#include <cstddef>
#include <string>

#ifdef QT_CORE_LIB
#include <QString>
#endif

namespace kelm::testing {

// True when the UTF-8 text holds a character of the Japanese scripts or their full-width forms.
inline bool HasJapanese(const std::string& utf8) {
    // Every such character is encoded in three bytes led by 0xE3 (U+3000-U+3FFF), 0xE4-0xE9
    // (CJK ideographs) or 0xEF 0xBC/0xBD (full-width forms).
    for (std::size_t i = 0; i + 1 < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        if ((b >= 0xE3 && b <= 0xE9) || (b == 0xEF && (next == 0xBC || next == 0xBD))) return true;
    }
    return false;
}

#ifdef QT_CORE_LIB
inline bool HasJapanese(const QString& text) { return HasJapanese(text.toStdString()); }
#endif

}  // namespace kelm::testing
