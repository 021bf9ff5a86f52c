#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QStyle>

namespace kelm::testing {

// The room a text box leaves its text: the contents rectangle less the frame on either side
// and the two pixels a line edit keeps clear beside the text.
inline int TextBoxRoom(const QLineEdit& box) {
    const int frame = box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    const QMargins margins = box.textMargins();
    return box.contentsRect().width() - 2 * frame - margins.left() - margins.right() - 4;
}

// The box shows its whole text from the start.
inline void ExpectWhole(const QLineEdit* box) {
    ASSERT_NE(box, nullptr);
    SCOPED_TRACE(box->objectName().toStdString() + " holding " + box->text().toStdString());
    EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), TextBoxRoom(*box));
    EXPECT_EQ(box->cursorPosition(), 0) << "the box does not show the start of its text";
}

}  // namespace kelm::testing
