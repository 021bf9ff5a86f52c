#include "control/bode_plot.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>

namespace kelm {

namespace {

const QColor kMeasuredColor(0, 90, 200);
const QColor kReferenceColor(120, 120, 120);
const QColor kFitColor(210, 110, 0);
const QColor kMarkerColor(200, 0, 0);

// A logarithmic frequency axis labelled at 1, 2 and 5 of each decade: decades alone leave too
// few labels to read a frequency off a curve that spans one or two decades.
class OneTwoFiveTicker : public QCPAxisTickerLog {
protected:
    QVector<double> createTickVector(double, const QCPRange& range) override {
        QVector<double> ticks;
        if (!(range.lower > 0.0) || !(range.upper > range.lower)) return ticks;
        for (double decade = std::pow(10.0, std::floor(std::log10(range.lower)));
             decade <= range.upper; decade *= 10.0) {
            for (const double step : {1.0, 2.0, 5.0}) {
                const double tick = decade * step;
                if (tick >= range.lower && tick <= range.upper) ticks << tick;
            }
        }
        return ticks;
    }
};

QCPGraph* AddGraph(QCustomPlot* plot, QCPAxisRect* rect) {
    return plot->addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
}

QCPItemStraightLine* AddVerticalLine(QCustomPlot* plot, QCPAxisRect* rect, const QPen& pen) {
    auto* line = new QCPItemStraightLine(plot);
    line->setClipAxisRect(rect);
    for (QCPItemPosition* p : {line->point1, line->point2}) {
        p->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    }
    line->setPen(pen);
    line->setVisible(false);
    return line;
}

void PlaceVerticalLine(QCPItemStraightLine* line, std::optional<double> frequency_hz) {
    line->setVisible(frequency_hz.has_value());
    if (!frequency_hz) return;
    line->point1->setCoords(*frequency_hz, 0);
    line->point2->setCoords(*frequency_hz, 1);
}

}  // namespace

BodePlot::BodePlot(QWidget* parent) : QCustomPlot(parent) {
    setObjectName("bodePlot");
    plotLayout()->clear();
    gain_rect_ = new QCPAxisRect(this);
    phase_rect_ = new QCPAxisRect(this);
    plotLayout()->addElement(0, 0, gain_rect_);
    plotLayout()->addElement(1, 0, phase_rect_);
    // One left margin for both panes, so their frequency axes line up.
    auto* margins = new QCPMarginGroup(this);
    gain_rect_->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    phase_rect_->setMarginGroup(QCP::msLeft | QCP::msRight, margins);

    for (QCPAxisRect* rect : {gain_rect_, phase_rect_}) {
        QCPAxis* x = rect->axis(QCPAxis::atBottom);
        x->setScaleType(QCPAxis::stLogarithmic);
        x->setTicker(QSharedPointer<OneTwoFiveTicker>::create());
        x->setNumberFormat("g");
        x->setNumberPrecision(6);
        x->grid()->setSubGridVisible(true);
        x->setLabel(QCoreApplication::translate("kelm::BodePlot", "周波数 (Hz)"));
    }
    // The shared frequency axis: either pane's range moves the other's.
    QCPAxis* gain_x = gain_rect_->axis(QCPAxis::atBottom);
    QCPAxis* phase_x = phase_rect_->axis(QCPAxis::atBottom);
    connect(gain_x, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), phase_x,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    connect(phase_x, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), gain_x,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    gain_rect_->axis(QCPAxis::atLeft)
        ->setLabel(QCoreApplication::translate("kelm::BodePlot", "ゲイン (dB)"));
    phase_rect_->axis(QCPAxis::atLeft)
        ->setLabel(QCoreApplication::translate("kelm::BodePlot", "位相 (°)"));

    for (auto [pane, rect] : {std::pair{&gain_, gain_rect_}, std::pair{&phase_, phase_rect_}}) {
        pane->reference = AddGraph(this, rect);
        pane->reference->setPen(QPen(kReferenceColor, 1.5, Qt::DashLine));
        pane->fit = AddGraph(this, rect);
        pane->fit->setPen(QPen(kFitColor, 1.5, Qt::DotLine));
        pane->line = AddGraph(this, rect);
        pane->line->setPen(QPen(kMeasuredColor, 1.5));
        pane->solid = AddGraph(this, rect);
        pane->solid->setLineStyle(QCPGraph::lsNone);
        pane->solid->setScatterStyle(
            QCPScatterStyle(QCPScatterStyle::ssCircle, kMeasuredColor, kMeasuredColor, 6));
        pane->hollow = AddGraph(this, rect);
        pane->hollow->setLineStyle(QCPGraph::lsNone);
        pane->hollow->setScatterStyle(
            QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(kMeasuredColor, 1.5), Qt::white, 8));
        pane->minus_3db = AddVerticalLine(this, rect, QPen(kMarkerColor, 1, Qt::DashLine));
        pane->corner = AddVerticalLine(this, rect, QPen(kFitColor, 1.5, Qt::DashDotLine));
        pane->cursor = AddVerticalLine(this, rect, QPen(Qt::black, 1, Qt::DotLine));
    }
    // The marks' names, at the top of the gain pane beside their lines.
    for (auto [label, color] :
         {std::pair{&minus_3db_label_, kMarkerColor}, std::pair{&corner_label_, kFitColor}}) {
        *label = new QCPItemText(this);
        (*label)->setClipAxisRect(gain_rect_);
        (*label)->position->setAxes(gain_rect_->axis(QCPAxis::atBottom),
                                    gain_rect_->axis(QCPAxis::atLeft));
        (*label)->position->setAxisRect(gain_rect_);
        (*label)->position->setTypeX(QCPItemPosition::ptPlotCoords);
        (*label)->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        (*label)->setColor(color);
        (*label)->setVisible(false);
    }
    minus_3db_label_->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    corner_label_->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    gain_.line->setName(QCoreApplication::translate("kelm::BodePlot", "測定"));
    gain_.reference->setName(QCoreApplication::translate("kelm::BodePlot", "参照"));
    gain_.fit->setName(QCoreApplication::translate("kelm::BodePlot", "1次ローパス近似"));
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    for (QCPAxisRect* rect : {gain_rect_, phase_rect_}) {
        rect->setRangeDrag(Qt::Horizontal);
        rect->setRangeZoom(Qt::Horizontal);
    }
}

void BodePlot::Draw(const analysis::FrequencyResponse& response, double rate_hz,
                    const std::vector<analysis::ResponsePoint>& reference) {
    DrawMeasured(response);
    DrawReference(reference);
    DrawFit(response, rate_hz);
    PlaceMarks(response);
    FitRanges();
    replot();
}

double BodePlot::FrequencyAt(double x_pixel) const {
    return gain_rect_->axis(QCPAxis::atBottom)->pixelToCoord(x_pixel);
}

void BodePlot::PlaceCursor(std::optional<double> frequency_hz) {
    for (Pane* pane : {&gain_, &phase_}) PlaceVerticalLine(pane->cursor, frequency_hz);
    replot(QCustomPlot::rpQueuedReplot);
}

void BodePlot::DrawMeasured(const analysis::FrequencyResponse& response) {
    const auto& points = response.points;
    QVector<double> f, gain, phase, solid_f, solid_gain, solid_phase, hollow_f, hollow_gain,
        hollow_phase;
    for (const analysis::ResponsePoint& p : points) {
        f << p.frequency_hz;
        gain << p.gain_db;
        phase << p.phase_unwrapped_deg;
        QVector<double>& to_f = p.flagged ? hollow_f : solid_f;
        to_f << p.frequency_hz;
        (p.flagged ? hollow_gain : solid_gain) << p.gain_db;
        (p.flagged ? hollow_phase : solid_phase) << p.phase_unwrapped_deg;
    }
    gain_.line->setData(f, gain, true);
    phase_.line->setData(f, phase, true);
    gain_.solid->setData(solid_f, solid_gain, true);
    phase_.solid->setData(solid_f, solid_phase, true);
    gain_.hollow->setData(hollow_f, hollow_gain, true);
    phase_.hollow->setData(hollow_f, hollow_phase, true);
}

void BodePlot::DrawReference(const std::vector<analysis::ResponsePoint>& reference) {
    QVector<double> ref_f, ref_gain, ref_phase;
    for (const analysis::ResponsePoint& p : reference) {
        ref_f << p.frequency_hz;
        ref_gain << p.gain_db;
        ref_phase << p.phase_unwrapped_deg;
    }
    gain_.reference->setData(ref_f, ref_gain, true);
    phase_.reference->setData(ref_f, ref_phase, true);
}

void BodePlot::DrawFit(const analysis::FrequencyResponse& response, double rate_hz) {
    const auto& points = response.points;
    // The fitted low-pass, drawn densely over the measured range; its phase follows the
    // measured unwrapping at the first point.
    QVector<double> fit_f, fit_gain, fit_phase;
    if (response.fit && !points.empty()) {
        const double from = points.front().frequency_hz, to = points.back().frequency_hz;
        const double offset =
            points.front().phase_unwrapped_deg -
            std::arg(analysis::FirstOrderLowPassResponse(*response.fit, from, rate_hz)) * 180.0 /
                std::numbers::pi;
        const double turns = 360.0 * std::round(offset / 360.0);
        double previous = 0.0, unwrap = 0.0;
        for (int i = 0; i <= 200; ++i) {
            const double x = from * std::pow(to / from, i / 200.0);
            const std::complex<double> h =
                analysis::FirstOrderLowPassResponse(*response.fit, x, rate_hz);
            const double deg = std::arg(h) * 180.0 / std::numbers::pi;
            if (i > 0) unwrap -= 360.0 * std::round((deg - previous) / 360.0);
            previous = deg;
            fit_f << x;
            fit_gain << 20.0 * std::log10(std::abs(h));
            fit_phase << deg + unwrap + turns;
        }
    }
    gain_.fit->setData(fit_f, fit_gain, true);
    phase_.fit->setData(fit_f, fit_phase, true);
}

void BodePlot::PlaceMarks(const analysis::FrequencyResponse& response) {
    const std::optional<double> corner =
        response.fit ? std::optional<double>(response.fit->corner_hz) : std::nullopt;
    for (Pane* pane : {&gain_, &phase_}) {
        PlaceVerticalLine(pane->minus_3db, response.minus_3db_hz);
        PlaceVerticalLine(pane->corner, corner);
    }
    minus_3db_label_->setVisible(response.minus_3db_hz.has_value());
    if (response.minus_3db_hz) {
        minus_3db_label_->setText(QString(" -3 dB %1 Hz").arg(*response.minus_3db_hz, 0, 'f', 1));
        minus_3db_label_->position->setCoords(*response.minus_3db_hz, 0.55);
    }
    corner_label_->setVisible(corner.has_value());
    if (corner) {
        corner_label_->setText(QCoreApplication::translate("kelm::BodePlot", "近似の遮断 %1 Hz ")
                                   .arg(*corner, 0, 'f', 1));
        corner_label_->position->setCoords(*corner, 0.45);
    }
}

void BodePlot::FitRanges() {
    // The measured and the reference curves together.
    bool any = false;
    QCPRange x_range(10, 10000);
    for (QCPGraph* g : {gain_.line, gain_.reference}) {
        bool found = false;
        const QCPRange r = g->getKeyRange(found, QCP::sdPositive);
        if (!found) continue;
        x_range =
            any ? QCPRange(std::min(x_range.lower, r.lower), std::max(x_range.upper, r.upper)) : r;
        any = true;
    }
    if (x_range.upper <= x_range.lower) x_range = QCPRange(x_range.lower / 2, x_range.lower * 2);
    gain_rect_->axis(QCPAxis::atBottom)->setRange(x_range.lower / 1.2, x_range.upper * 1.2);
    gain_rect_->axis(QCPAxis::atLeft)->rescale();
    phase_rect_->axis(QCPAxis::atLeft)->rescale();
    for (QCPAxisRect* rect : {gain_rect_, phase_rect_}) {
        QCPAxis* y = rect->axis(QCPAxis::atLeft);
        if (y->range().size() < 1) y->setRange(y->range().center() - 1, y->range().center() + 1);
        y->scaleRange(1.1, y->range().center());
    }
}

}  // namespace kelm
