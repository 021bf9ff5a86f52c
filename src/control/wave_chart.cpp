#include "control/wave_chart.h"

#include <qcustomplot.h>
#include <QVBoxLayout>

namespace kelm {

namespace {

const QColor kBrightGreen(0, 255, 0);
// Lighter than pure blue, which is hard to see on black; still the blue among the three.
const QColor kLightBlue(64, 160, 255);
const QColor kYellow(255, 255, 0);
const QColor kGridGreen(0, 90, 0);

void StyleAxis(QCPAxis& axis) {
    const QPen pen(kBrightGreen);
    axis.setBasePen(pen);
    axis.setTickPen(pen);
    axis.setSubTickPen(pen);
    axis.setTickLabelColor(kBrightGreen);
    axis.setLabelColor(kBrightGreen);
    axis.grid()->setPen(QPen(kGridGreen, 0, Qt::DotLine));
    axis.grid()->setZeroLinePen(QPen(kGridGreen));
}

// Ticks and labels in the user's numbers where these differ from the drawing's coordinates by
// a fixed shift: a coordinate c is labelled c + shift, and the ticks fall on round labels.
class ShiftedTicker : public QCPAxisTicker {
public:
    double shift = 0.0;

protected:
    QVector<double> createTickVector(double tickStep, const QCPRange& range) override {
        QVector<double> ticks = QCPAxisTicker::createTickVector(
            tickStep, QCPRange(range.lower + shift, range.upper + shift));
        for (double& tick : ticks) tick -= shift;
        return ticks;
    }
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override {
        return QCPAxisTicker::getTickLabel(tick + shift, locale, formatChar, precision);
    }
};

}  // namespace

WaveChart::WaveChart(QWidget* parent) : QWidget(parent), plot_(new QCustomPlot(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot_);

    plot_->setBackground(QBrush(Qt::black));
    plot_->axisRect()->setBackground(QBrush(Qt::black));
    StyleAxis(*plot_->xAxis);
    StyleAxis(*plot_->yAxis);
    x_ticker_ = QSharedPointer<ShiftedTicker>::create();
    y_ticker_ = QSharedPointer<ShiftedTicker>::create();
    plot_->xAxis->setTicker(x_ticker_);
    plot_->yAxis->setTicker(y_ticker_);
    SetAxisLabels(0, 0.0);
    // Lines through up to 3 x 8193 points are redrawn on every scroll step: no antialiasing.
    plot_->setNotAntialiasedElements(QCP::aeAll);
    plot_->setPlottingHint(QCP::phFastPolylines, true);

    const QColor colours[kSets] = {kBrightGreen, kLightBlue, kYellow};
    for (int set = 0; set < kSets; ++set) {
        QCPGraph* graph = plot_->addGraph();
        graph->setPen(QPen(colours[set]));
        graph->setLineStyle(QCPGraph::lsLine);
        graph->setAntialiased(false);
    }
    SetPointsPerSet(1);
}

void WaveChart::SetAxisLabels(int first_position, double value_shift) {
    // Point 1 stands at coordinate 1.
    static_cast<ShiftedTicker&>(*x_ticker_).shift = first_position - 1;
    static_cast<ShiftedTicker&>(*y_ticker_).shift = -value_shift;
}

void WaveChart::SetPointsPerSet(int16_t points) {
    if (points < 1) return;
    points_per_set_ = points;
    for (auto& set : values_) set.resize(static_cast<std::size_t>(points), 0.0);
}

void WaveChart::Feed(double value) {
    if (current_set_ < 1 || current_set_ > kSets) return;
    if (current_point_ < 1 || current_point_ > points_per_set_) return;
    values_[static_cast<std::size_t>(current_set_ - 1)]
           [static_cast<std::size_t>(current_point_ - 1)] = value;
    if (!auto_advance_) return;
    if (++current_point_ > points_per_set_) {
        current_point_ = 1;
        ++current_set_;
    }
}

double WaveChart::Value(int set, int point) const {
    if (set < 1 || set > kSets || point < 1 || point > points_per_set_) return 0.0;
    return values_[static_cast<std::size_t>(set - 1)][static_cast<std::size_t>(point - 1)];
}

void WaveChart::Draw() {
    const int points = points_per_set_;
    for (int set = 0; set < kSets; ++set) {
        const auto& values = values_[static_cast<std::size_t>(set)];
        QSharedPointer<QCPGraphDataContainer> data = plot_->graph(set)->data();
        if (data->size() != points) {
            QVector<QCPGraphData> fresh(points);
            for (int i = 0; i < points; ++i) fresh[i].key = i + 1;
            data->set(fresh, true);
        }
        // The keys stay 1..N, so the values are written in place without re-sorting.
        int i = 0;
        for (auto it = data->begin(); it != data->end(); ++it, ++i) {
            it->value = values[static_cast<std::size_t>(i)];
        }
    }
    drawn_ = true;
    ApplyRanges();
    plot_->replot();
}

void WaveChart::ApplyRanges() {
    // A single point sits in the middle of a range of width 2.
    if (points_per_set_ == 1) {
        plot_->xAxis->setRange(0.0, 2.0);
    } else {
        plot_->xAxis->setRange(1.0, points_per_set_);
    }
    plot_->yAxis->setRange(bottom_, top_);
}

void WaveChart::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (drawn_) return;
    ApplyRanges();
    plot_->replot();
}

}  // namespace kelm
