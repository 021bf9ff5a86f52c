#include "ui/rate_combo_box.h"

#include <QLineEdit>
#include <QVariant>

#include "files/sample_rate_table.h"

namespace kelm {

RateComboBox::RateComboBox(const QString& initial_text, QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // Typed text is only the field's text: it never joins the list, and no completion rewrites
    // it behind the user's back.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    // When editing finishes, QComboBox looks the typed text up in its list and reports a match
    // as activated; a typed rate is never a pick, so that look-up is cut off.
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    for (const SampleRateEntry& entry : SampleRateTable) {
        addItem(QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size())),
                QVariant(static_cast<int>(entry.code)));
    }
    setCurrentIndex(-1);
    setEditText(initial_text);
    // A rate counts as picked only when chosen from the list; typing into the field undoes it.
    connect(this, &QComboBox::activated, this, [this](int row) { picked_row_ = row; });
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { picked_row_ = -1; });
}

std::optional<int16_t> RateComboBox::PickedCode() const {
    if (picked_row_ >= 0) return static_cast<int16_t>(itemData(picked_row_).toInt());
    // A rate the list shows counts as chosen however it got into the field: refusing "10.24"
    // typed, or shown from the start, while the list holds "10.24" only puzzles the user.
    const SampleRateEntry* named = SampleRateByText(currentText().trimmed().toStdString());
    if (named == nullptr) return std::nullopt;
    return named->code;
}

bool RateComboBox::SelectCode(int16_t code) {
    const int row = findData(QVariant(static_cast<int>(code)));
    if (row < 0) return false;
    setCurrentIndex(row);
    picked_row_ = row;
    return true;
}

}  // namespace kelm
