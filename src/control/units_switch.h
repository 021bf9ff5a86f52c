#pragma once

#include <optional>

#include <QWidget>

#include "control/measurement_table.h"
#include "files/volts_scale.h"

class QCheckBox;
class QLabel;

namespace kelm {

// The results viewer's switch between volts and counts, with a line on the calibration behind
// it: volts whenever the card's calibration applies to the recording's rate (the user may turn
// back to counts), counts with the reason when none does. A calibration file that cannot be used
// is named with what is wrong with it, never passed over in silence.
class UnitsSwitch : public QWidget {
    Q_OBJECT

public:
    explicit UnitsSwitch(QWidget* parent);

    // Looks for the calibration of a recording at rate. Volts are switched on when one is found
    // and none was before; a file read again keeps the user's choice.
    void FindCalibration(const SampleRateEntry& rate);

    // The scale while volts are shown, else nullptr.
    const VoltsScale* volts() const;
    LevelUnit unit() const { return volts() != nullptr ? LevelUnit::Volts : LevelUnit::Counts; }

signals:
    void unitChanged();

private:
    std::optional<VoltsScale> scale_;
    QCheckBox* show_volts_;
    QLabel* note_;
};

}  // namespace kelm
