#pragma once

// Picks an entry of a combo box's drop-down list with the mouse, as a user does: the list opens,
// the entry is scrolled into view and clicked, and the list closes on the picked text.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QString>
#include <QTest>

namespace kelm::testing {

inline void PickFromList(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    // The list may be too short to show the last entries.
    view->scrollTo(view->model()->index(index, 0));
    const QRect item = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    ASSERT_FALSE(view->isVisible());
    ASSERT_EQ(combo->currentText(), text);
}

}  // namespace kelm::testing
