#pragma once

#include <QLineEdit>
#include <QString>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <initializer_list>

namespace kelm {

// The width a text box gives its text: its contents less frame, text margins and the two pixels
// a line edit keeps clear on either side of the text.
inline int TextRoom(const QLineEdit& box) {
    QStyleOptionFrame option;
    option.initFrom(&box);
    option.rect = box.rect();
    option.lineWidth =
        box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = box.style()->subElementRect(QStyle::SE_LineEditContents, &option, &box);
    const QMargins margins = box.textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * 2;
}

// Widens a box of numbers so that the widest of the texts it can hold shows whole. With
// grow_left the right edge stays where it is (a neighbour stands to the right).
inline void FitWidestValue(QLineEdit& box, std::initializer_list<QString> widest,
                           bool grow_left = false) {
    int needed = 0;
    for (const QString& text : widest)
        needed = std::max(needed, box.fontMetrics().horizontalAdvance(text));
    const int missing = needed - TextRoom(box);
    if (missing <= 0) return;
    QRect place = box.geometry();
    if (grow_left) {
        place.setLeft(place.left() - missing);
    } else {
        place.setWidth(place.width() + missing);
    }
    box.setGeometry(place);
}

// Sets a number's text and shows it from its start, as when the box was typed into.
inline void ShowValue(QLineEdit& box, const QString& text) {
    box.setText(text);
    box.setCursorPosition(0);
}

}  // namespace kelm
