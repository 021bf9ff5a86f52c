/*
 * Draws the spectrum page. SetChannels stores the shown samples, rate and unit, then Refresh
 * recomputes each channel's magnitude spectrum with the chosen window, fills one graph per
 * channel, places that channel's peak tracer and label, and sets both axis ranges. The window
 * choice, the log-axis box and a double click on the plot all run Refresh again; SetChannelVisible
 * only reruns ApplyVisibility. Refresh writes marked_ and ApplyVisibility reads it, so a mark
 * shows only for a channel that is present, switched on and judged to carry a tone.
 */
#include "control/spectrum_view.h"

#include <algorithm>

#include <qcustomplot.h>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "analysis/spectrum.h"

namespace kelm {

namespace {

// The vertical axis shows this much below the highest peak.
constexpr double kSpectrumDepthDb = 140.0;
// A peak no higher than this above the floor is no tone. A channel that never changes is silent
// too, whatever its level: a Hann window would turn its offset into a "peak" at the first bin.
constexpr double kSilentAboveFloorDb = 1.0;

// Follows kChannelLooks, so graph c, tracer c and label c all belong to channel c in the order
// output, A, B.
constexpr int kChannels = static_cast<int>(kChannelLooks.size());

}  // namespace

SpectrumView::SpectrumView(QWidget* parent) : QWidget(parent) {
    window_ = new QComboBox(this);
    window_->setObjectName(QStringLiteral("SpectrumWindow"));
    window_->addItem(tr("ハン窓"));
    window_->addItem(tr("矩形窓"));
    // Another window function changes every spectrum, so all channels are recomputed.
    connect(window_, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    log_frequency_ = new QCheckBox(tr("対数周波数軸"), this);
    log_frequency_->setObjectName(QStringLiteral("LogFrequency"));
    connect(log_frequency_, &QCheckBox::toggled, this, [this] { Refresh(); });

    plot_ = new QCustomPlot(this);
    plot_->setObjectName(QStringLiteral("SpectrumPlot"));
    plot_->xAxis->setLabel(tr("周波数 (Hz)"));
    plot_->yAxis->setLabel(tr("振幅 (dB, 1 カウント基準)"));
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot_->axisRect()->setRangeDrag(Qt::Horizontal);
    plot_->axisRect()->setRangeZoom(Qt::Horizontal);
    plot_->setNotAntialiasedElements(QCP::aeAll);
    for (int c = 0; c < kChannels; ++c) {
        QCPGraph* graph = plot_->addGraph();
        graph->setPen(QPen(kChannelLooks[c].colour));
        // The tracer follows its graph once the graph has data (Refresh).
        auto* tracer = new QCPItemTracer(plot_);
        tracer->setStyle(QCPItemTracer::tsCircle);
        tracer->setSize(8);
        tracer->setPen(QPen(kChannelLooks[c].colour));
        tracer->setVisible(false);
        peak_tracers_[c] = tracer;
        // The label stands above its peak's frequency, one line per channel from the top, so
        // that peaks at the same frequency do not write over each other.
        auto* label = new QCPItemText(plot_);
        // x is in plot coordinates (Hz), y a fraction of the axis rect's height, so the labels
        // keep their rows at the top whatever the dB range.
        label->position->setTypeX(QCPItemPosition::ptPlotCoords);
        label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        label->setPositionAlignment(Qt::AlignTop | Qt::AlignLeft);
        label->setPadding(QMargins(4, 0, 0, 0));
        label->setColor(kChannelLooks[c].colour);
        label->setVisible(false);
        peak_labels_[c] = label;
    }
    // Refresh sets both axis ranges from the data again, so a double click undoes any zoom or
    // drag.
    connect(plot_, &QCustomPlot::mouseDoubleClick, this, [this] { Refresh(); });

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("窓関数"), this));
    row->addWidget(window_);
    row->addWidget(log_frequency_);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(row);
    layout->addWidget(plot_, 1);
}

void SpectrumView::SetChannels(std::array<std::vector<double>, kChannelLooks.size()> shown,
                               double rate_hz, LevelUnit unit) {
    shown_ = std::move(shown);
    rate_hz_ = rate_hz;
    unit_ = unit;
    plot_->yAxis->setLabel(unit == LevelUnit::Volts ? tr("振幅 (dBV, 1 V 基準)")
                                                    : tr("振幅 (dB, 1 カウント基準)"));
    Refresh();
}

void SpectrumView::SetChannelVisible(int channel, bool visible) {
    // A channel index outside the three is ignored.
    if (channel < 0 || channel >= kChannels) return;
    visible_[channel] = visible;
    ApplyVisibility();
}

void SpectrumView::Refresh() {
    const auto window = window_->currentIndex() == 1 ? analysis::SpectrumWindow::Rectangular
                                                     : analysis::SpectrumWindow::Hann;
    const bool log = log_frequency_->isChecked();
    // Starts at the floor, so with no channel present the vertical range is still kFloorDb - 140
    // to kFloorDb + 20.
    double top = analysis::kFloorDb;
    // Starts at 2 so the log axis never starts above rate/2; e.g. 4096 samples at 1000 Hz give a
    // log range of about 0.244 Hz to 500 Hz.
    std::size_t longest = 2;
    for (int c = 0; c < kChannels; ++c) {
        QCPGraph* graph = plot_->graph(c);
        // Cleared on every pass, so a channel that lost its data or its tone loses its mark too.
        marked_[c] = false;
        if (shown_[c].empty()) {
            // An empty channel's tracer is unbound and its curve emptied, leaving nothing from an
            // earlier file.
            peak_tracers_[c]->setGraph(nullptr);
            graph->data()->clear();
            continue;
        }
        longest = std::max(longest, shown_[c].size());
        const analysis::Spectrum spectrum =
            analysis::MagnitudeSpectrum(shown_[c], rate_hz_, window);
        // A logarithmic axis has no place for 0 Hz.
        const std::size_t first = log ? 1 : 0;
        QVector<double> f, db;
        for (std::size_t k = first; k < spectrum.frequency_hz.size(); ++k) {
            f.push_back(spectrum.frequency_hz[k]);
            db.push_back(spectrum.magnitude_db[k]);
        }
        // The keys are passed as already sorted, so QCustomPlot does not sort them again.
        graph->setData(f, db, true);
        // With no bins there is no peak to look up; the channel stays unmarked.
        if (spectrum.frequency_hz.empty()) continue;
        const std::size_t peak = analysis::PeakBin(spectrum);
        const double peak_hz = spectrum.frequency_hz[peak];
        const double peak_db = spectrum.magnitude_db[peak];
        const auto [low, high] = std::minmax_element(shown_[c].begin(), shown_[c].end());
        // A tone needs both: samples that change, and a peak more than 1 dB above kFloorDb.
        marked_[c] = *high > *low && peak_db > analysis::kFloorDb + kSilentAboveFloorDb;
        peak_tracers_[c]->setGraph(graph);
        peak_tracers_[c]->setGraphKey(peak_hz);
        // Rows stand 0.02, 0.08 and 0.14 of the plot height below its top for output, A and B.
        peak_labels_[c]->position->setCoords(peak_hz, 0.02 + 0.06 * c);
        peak_labels_[c]->setText(
            QStringLiteral("%1: %2 Hz, %3 %4")
                .arg(ChannelName(kChannelLooks[c]))
                .arg(QString::number(peak_hz, 'f', 2))
                .arg(QString::number(peak_db, 'f', 1))
                .arg(unit_ == LevelUnit::Volts ? QStringLiteral("dBV") : QStringLiteral("dB")));
        top = std::max(top, peak_db);
    }
    if (log) {
        plot_->xAxis->setScaleType(QCPAxis::stLogarithmic);
        plot_->xAxis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
        plot_->xAxis->setRange(rate_hz_ / static_cast<double>(longest), rate_hz_ / 2.0);
    } else {
        plot_->xAxis->setScaleType(QCPAxis::stLinear);
        plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
        plot_->xAxis->setRange(0.0, rate_hz_ > 0.0 ? rate_hz_ / 2.0 : 1.0);
    }
    // 140 dB below the highest peak and 20 dB above it; a peak at -10 dB gives -150 to +10.
    plot_->yAxis->setRange(top - kSpectrumDepthDb, top + 20.0);
    ApplyVisibility();
}

void SpectrumView::ApplyVisibility() {
    for (int c = 0; c < kChannels; ++c) {
        // A curve needs data and its switch on; tracer and label also need the mark Refresh set.
        const bool visible = !shown_[c].empty() && visible_[c];
        plot_->graph(c)->setVisible(visible);
        peak_tracers_[c]->setVisible(visible && marked_[c]);
        peak_labels_[c]->setVisible(visible && marked_[c]);
    }
    plot_->replot();
}

}  // namespace kelm
