#pragma once

#include <QComboBox>
#include <QString>
#include <cstdint>
#include <optional>

class QWidget;

namespace kelm {

// The sample-rate box of the settings dialog and of Kelm_gen: an editable field over the list of
// the twelve rates of SampleRateTable ("2048" first, "2.56" last), each entry carrying its card
// code as item data. The field's text is the rate in kHz the windows compute with, picked or
// typed; a pick from the list, or a text that is exactly one of the list's rates, gives a code.
class RateComboBox : public QComboBox {
public:
    // No entry is selected at first; the field shows initial_text.
    explicit RateComboBox(const QString& initial_text, QWidget* parent = nullptr);

    // The list row the user last picked; -1 when nothing was picked yet or the field was typed
    // into since.
    int picked_row() const { return picked_row_; }
    // The card code of that row, else of the rate the field's text names (blanks around it
    // aside); nothing for any other text.
    std::optional<int16_t> PickedCode() const;
    // Shows the rate of a card code as picked; false (and nothing changed) for a code that is
    // no rate of the list.
    bool SelectCode(int16_t code);

private:
    int picked_row_ = -1;
};

}  // namespace kelm
