#pragma once

// The results viewer's measurement table (測定値): a row per figure, a column per channel
// (output, A, B), filled from the figures of one recording.

#include <QStringList>
#include <array>

#include "analysis/recording_figures.h"

class QTableWidget;

namespace kelm {

// The rows, top to bottom. The first six (mean, RMS, p-p, main frequency, gain and phase of B
// against A) keep their places; the distortion figures and the window follow.
QStringList MeasurementRowNames();

// Fills every cell; a channel not present, and a figure a channel has none of, read "—" (the
// latter with the reason as its tooltip).
void ShowRecordingFigures(QTableWidget& table, const analysis::RecordingFigures& figures,
                          const std::array<bool, analysis::kRecordingChannels>& present);

}  // namespace kelm
