/*
 * Tests for RateComboBox, an editable combo box whose rows follow SampleRateTable in order, each
 * carrying its entry's code as item data. The Pick helper drives the popup by keyboard to make a
 * real pick, which is the only way picked_row() becomes non-negative. PickedCode() is then checked
 * against picks, typed text and SelectCode().
 */
#include "ui/rate_combo_box.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <optional>

#include "files/sample_rate_table.h"

namespace kelm {
namespace {

// Choosing the row in the view and pressing Return commits it as a user pick. The visibility
// checks catch a popup that failed to open or close.
void Pick(RateComboBox& box, int row) {
    box.showPopup();
    QAbstractItemView* list = box.view();
    ASSERT_TRUE(list->isVisible());
    list->setCurrentIndex(box.model()->index(row, 0));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_FALSE(list->isVisible());
}

TEST(RateComboBoxTest, ListsTheRateTableWithCodesAndStartsWithNothingPicked) {
    const struct {
        QString initial;
        std::optional<int16_t> code;
    } cases[] = {{QString(), std::nullopt},
                 {QStringLiteral("10.24"), 0x31},  // a rate of the list counts as chosen
                 {QStringLiteral("10.240"), std::nullopt}};
    // "10.240" names the same number as "10.24" yet gives no code, so the lookup matches exact
    // text, not numeric value.
    for (const auto& [initial, code] : cases) {
        RateComboBox box(initial);
        EXPECT_TRUE(box.isEditable());
        EXPECT_EQ(box.currentIndex(), -1);
        EXPECT_EQ(box.currentText(), initial);
        EXPECT_EQ(box.picked_row(), -1);
        EXPECT_EQ(box.PickedCode(), code);
        // Row i maps to SampleRateTable[i], so row 9 is "10.24" with code 0x31.
        ASSERT_EQ(box.count(), static_cast<int>(SampleRateTable.size()));
        for (int row = 0; row < box.count(); ++row) {
            const SampleRateEntry& entry = SampleRateTable[row];
            EXPECT_EQ(box.itemText(row).toStdString(), entry.text);
            EXPECT_EQ(box.itemData(row).toInt(), entry.code);
        }
    }
}

TEST(RateComboBoxTest, APickOrTheTextOfAListedRateGivesACode) {
    // Each case starts from a pick of "2048" (code 0x10).
    const struct {
        const char* what;
        std::function<void(RateComboBox&)> step;
        std::optional<int16_t> code;
    } cases[] = {
        {"another entry picked", [](RateComboBox& box) { Pick(box, 9); }, 0x31},
        {"text of an entry typed over it",
         [](RateComboBox& box) {
             box.lineEdit()->clear();
             // The spaces still give 0x12, so typed text is trimmed before the lookup.
             QTest::keyClicks(box.lineEdit(), " 512 ");
         },
         0x12},
        {"text of no entry typed over it",
         [](RateComboBox& box) {
             box.lineEdit()->clear();
             QTest::keyClicks(box.lineEdit(), "500");
         },
         std::nullopt},
        // QComboBox itself would look "512" up when editing finishes and report it as activated.
        {"text of an entry typed and entered",
         [](RateComboBox& box) {
             // Selecting all makes the typing replace the picked "2048" instead of appending to
             // it.
             box.lineEdit()->selectAll();
             QTest::keyClicks(box.lineEdit(), "512");
             QTest::keyClick(box.lineEdit(), Qt::Key_Return);
             // Emitted directly so the signal is seen whether or not Return alone raised it.
             emit box.lineEdit()->editingFinished();
         },
         0x12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RateComboBox box(QStringLiteral("10.24"));
        Pick(box, 0);
        ASSERT_EQ(box.PickedCode(), int16_t{0x10});
        c.step(box);
        EXPECT_EQ(box.PickedCode(), c.code);
        // A typed text is never a pick from the list, whatever it names.
        EXPECT_EQ(box.picked_row(), c.code == int16_t{0x31} ? 9 : -1);
        // Typed text never joins the list.
        EXPECT_EQ(box.count(), static_cast<int>(SampleRateTable.size()));
    }
}

TEST(RateComboBoxTest, SelectsTheRateOfACode) {
    RateComboBox box{QString()};
    // Unlike typed text, SelectCode sets the picked row as well as the text.
    EXPECT_TRUE(box.SelectCode(0x31));
    EXPECT_EQ(box.currentText(), QStringLiteral("10.24"));
    EXPECT_EQ(box.picked_row(), 9);
    EXPECT_EQ(box.PickedCode(), int16_t{0x31});
    // A code of no rate changes nothing.
    EXPECT_FALSE(box.SelectCode(0x34));
    EXPECT_EQ(box.PickedCode(), int16_t{0x31});
}

}  // namespace
}  // namespace kelm
