#pragma once

// The results viewer's measurement table (測定値): a row per figure, a column per channel
// (output, A, B), filled from the figures of one recording.

#include <QStringList>
#include <array>

#include "analysis/recording_figures.h"

class QTableWidget;

namespace kelm {

// What the levels (the samples, their mean, RMS and p-p) are in: the file's counts, or volts
// through the card's calibration.
enum class LevelUnit { Counts, Volts };

// The unit's name as the windows write it: "カウント" or "V".
QString LevelUnitName(LevelUnit unit);
// A level as text: counts with the given decimals, volts always to 10 µV (the card resolves
// about 1 mV).
QString LevelText(double value, LevelUnit unit, int count_decimals);

// The rows, top to bottom. The first six (mean, RMS, p-p with their unit, main frequency, gain
// and phase of B against A) keep their places; the distortion figures and the window follow.
QStringList MeasurementRowNames(LevelUnit unit);

// Fills every cell; a channel not present, and a figure a channel has none of, read "—" (the
// latter with the reason as its tooltip). The level rows are named with the unit.
void ShowRecordingFigures(QTableWidget& table, const analysis::RecordingFigures& figures,
                          const std::array<bool, analysis::kRecordingChannels>& present,
                          LevelUnit unit);

}  // namespace kelm
