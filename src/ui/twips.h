#pragma once

// Window places and sizes are kept in twips, as the window layouts are drawn: 1440 twips to the
// inch, so 15 twips to the pixel at 96 dots per inch. Qt's high-DPI scaling does the rest.
// Header-only, for window code; kelm_common itself never links Qt.

#include <QRect>

namespace kelm {

constexpr int TwipsToPixels(int twips) { return twips / 15; }

inline QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
                 TwipsToPixels(height));
}

}  // namespace kelm
