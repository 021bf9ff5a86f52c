/*
 * Fills the results viewer's figure table from one recording: each channel column is first blanked
 * to "—", then its levels, main frequency and, unless the distortion analysis reports a problem,
 * the distortion figures and window are written. Row order comes from the Row enumeration, which
 * must match the names MeasurementRowNames returns. Cells are only rewritten, never created, so
 * the table must already hold an item in every cell.
 */
#include "control/measurement_table.h"

#include <QCoreApplication>
#include <QTableWidget>
#include <cmath>
#include <vector>

namespace kelm {

namespace {

// Row indices in table order; kRows is the row count. The distortion loop walks kThdDb through
// kEnobBits, so those must stay contiguous.
enum Row {
    kMean,
    kRms,
    kPeakToPeak,
    kMainFrequency,
    kGain,
    kPhase,
    kThdDb,
    kThdPercent,
    kThdNDb,
    kSinadDb,
    kSnrDb,
    kSfdrDb,
    kEnobBits,
    kWindow,
    kRows
};

const QString kNone = QStringLiteral("—");

// Non-finite values (NaN, infinity) read "—"; otherwise fixed-point, e.g. 2.5 with 2 decimals
// gives "2.50".
QString Number(double value, int decimals) {
    return std::isfinite(value) ? QString::number(value, 'f', decimals) : kNone;
}

// Each call also replaces the tooltip, so a reason left by an earlier recording is cleared with
// the default empty tip.
void Set(QTableWidget& table, int row, int column, const QString& text,
         const QString& tip = QString()) {
    QTableWidgetItem* item = table.item(row, column);
    item->setText(text);
    item->setToolTip(tip);
}

}  // namespace

QString LevelUnitName(LevelUnit unit) {
    return unit == LevelUnit::Volts
               ? QStringLiteral("V")
               : QCoreApplication::translate("kelm::MeasurementTable", "カウント");
}

// Volts always take 5 decimals (1.234567 gives "1.23457"); counts use the caller's count_decimals.
QString LevelText(double value, LevelUnit unit, int count_decimals) {
    return Number(value, unit == LevelUnit::Volts ? 5 : count_decimals);
}

// The level rows get the unit appended, e.g. "RMS (V)" or "平均 (カウント)".
QStringList MeasurementRowNames(LevelUnit unit) {
    const auto level = [unit](const char* name) {
        return QStringLiteral("%1 (%2)").arg(
            QCoreApplication::translate("kelm::MeasurementTable", name), LevelUnitName(unit));
    };
    return {level(QT_TRANSLATE_NOOP("kelm::MeasurementTable", "平均")),
            level("RMS"),
            level("p-p"),
            QCoreApplication::translate("kelm::MeasurementTable", "主周波数 (Hz)"),
            QCoreApplication::translate("kelm::MeasurementTable", "利得 B/A (dB)"),
            QCoreApplication::translate("kelm::MeasurementTable", "位相 B/A (°)"),
            QStringLiteral("THD (dBc)"),
            QStringLiteral("THD (%)"),
            QStringLiteral("THD+N (dB)"),
            QStringLiteral("SINAD (dB)"),
            QStringLiteral("SNR (dB)"),
            QStringLiteral("SFDR (dB)"),
            QStringLiteral("ENOB (bit)"),
            QCoreApplication::translate("kelm::MeasurementTable", "窓")};
}

void ShowRecordingFigures(QTableWidget& table, const analysis::RecordingFigures& figures,
                          const std::array<bool, analysis::kRecordingChannels>& present,
                          LevelUnit unit) {
    // Headers are set again on every call because the unit can differ between calls.
    table.setVerticalHeaderLabels(MeasurementRowNames(unit));
    const QString window = figures.window == analysis::SpectrumWindow::Rectangular
                               ? QCoreApplication::translate("kelm::MeasurementTable", "矩形窓")
                               : QCoreApplication::translate("kelm::MeasurementTable", "ハン窓");
    for (int c = 0; c < analysis::kRecordingChannels; ++c) {
        // Blanking the whole column first keeps no value from the previous recording when a
        // channel is absent or lacks a figure.
        for (int row = 0; row < kRows; ++row) Set(table, row, c, kNone);
        if (!present[c]) continue;
        const analysis::ChannelFigures& channel = figures.channels[c];
        const analysis::ChannelMeasures& m = channel.measures;
        Set(table, kMean, c, LevelText(m.mean, unit, 2));
        Set(table, kRms, c, LevelText(m.rms, unit, 2));
        Set(table, kPeakToPeak, c, LevelText(m.peak_to_peak, unit, 0));
        Set(table, kMainFrequency, c, Number(m.main_frequency_hz, 2));
        const analysis::DistortionAnalysis& d = channel.distortion;
        // With a problem, the distortion rows show "—" carrying the reason as tooltip; the window
        // row keeps its plain "—".
        if (d.problem != analysis::DistortionProblem::None) {
            const QString reason = QString::fromUtf8(analysis::DistortionProblemText(d.problem));
            for (int row = kThdDb; row <= kEnobBits; ++row) Set(table, row, c, kNone, reason);
            continue;
        }
        const analysis::DistortionFigures& f = d.figures;
        const std::vector<std::pair<Row, QString>> cells{
            {kThdDb, Number(f.thd_db, 2)},       {kThdPercent, Number(f.thd_percent, 4)},
            {kThdNDb, Number(f.thd_n_db, 2)},    {kSinadDb, Number(f.sinad_db, 2)},
            {kSnrDb, Number(f.snr_db, 2)},       {kSfdrDb, Number(f.sfdr_db, 2)},
            {kEnobBits, Number(f.enob_bits, 2)}, {kWindow, window}};
        for (const auto& [row, text] : cells) Set(table, row, c, text);
    }
    // B against A stands in B's column.
    if (figures.b_against_a && present[analysis::kChannelA] && present[analysis::kChannelB]) {
        Set(table, kGain, analysis::kChannelB, Number(figures.b_against_a->gain_db, 2));
        Set(table, kPhase, analysis::kChannelB, Number(figures.b_against_a->phase_deg, 1));
    }
}

}  // namespace kelm
