#pragma once

#include <array>
#include <vector>

#include <QColor>
#include <QCoreApplication>
#include <QWidget>

#include "control/measurement_table.h"

class QCPItemText;
class QCPItemTracer;
class QCheckBox;
class QComboBox;
class QCustomPlot;

namespace kelm {

// How the results viewer draws each channel: the output, A and B.
struct ChannelLook {
    const char* name;
    QColor colour;
};
inline const std::array<ChannelLook, 3> kChannelLooks = {
    {{QT_TRANSLATE_NOOP("kelm::ChannelLook", "出力"), QColor(0, 160, 0)},
     {"A", QColor(0, 90, 220)},
     {"B", QColor(220, 120, 0)}}};
// A channel's name as the windows show it, in their language.
inline QString ChannelName(const ChannelLook& look) {
    return QCoreApplication::translate("kelm::ChannelLook", look.name);
}

// The spectrum page of the results viewer: the magnitude of each channel in dB with its window
// choice (ハン窓, 矩形窓), a linear or logarithmic frequency axis, and each channel's peak marked
// with its frequency and level. A channel without signal gets no mark: its "peak" would be noise
// or the floor.
class SpectrumView : public QWidget {
    Q_OBJECT

public:
    explicit SpectrumView(QWidget* parent);

    // The channels as shown (an empty one is not in the file), recorded at rate_hz, in unit:
    // the levels read in dB against 1 count or in dBV.
    void SetChannels(std::array<std::vector<double>, kChannelLooks.size()> shown, double rate_hz,
                     LevelUnit unit = LevelUnit::Counts);
    // A channel switched off leaves its curve and its mark off the plot.
    void SetChannelVisible(int channel, bool visible);

    QCustomPlot& plot() { return *plot_; }

private:
    void Refresh();
    void ApplyVisibility();

    std::array<std::vector<double>, kChannelLooks.size()> shown_;
    std::array<bool, kChannelLooks.size()> visible_{true, true, true};
    std::array<bool, kChannelLooks.size()> marked_{};
    double rate_hz_ = 0.0;
    LevelUnit unit_ = LevelUnit::Counts;

    QComboBox* window_;
    QCheckBox* log_frequency_;
    QCustomPlot* plot_;
    std::array<QCPItemTracer*, kChannelLooks.size()> peak_tracers_{};
    std::array<QCPItemText*, kChannelLooks.size()> peak_labels_{};
};

}  // namespace kelm
