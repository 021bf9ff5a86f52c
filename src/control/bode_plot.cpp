/*
 * Draws frequency responses as two stacked panes over a shared logarithmic frequency axis: gain in
 * dB or |Z| above, phase below. The constructor builds the panes, their graphs, the marker lines,
 * the labels and an inset legend once. Draw then refills every graph from a BodePlotContent in a
 * fixed order. It switches the upper axis for the impedance view, then rebuilds the legend, fits
 * the ranges and replots. The reference curves and the mask lie on a layer under the measured
 * curve. Reference graphs are the only ones deleted and created again on each draw; the others
 * only get new data.
 */
#include "control/bode_plot.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <tuple>
#include <utility>

#include "analysis/impedance.h"

namespace kelm {

namespace {

const QColor kMeasuredColor(0, 90, 200);
const QColor kFitColor(210, 110, 0);
const QColor kMarkerColor(200, 0, 0);
const QColor kMaskColor(190, 30, 30);
// The layer of the reference curves and the mask, under the measured curve.
const QString kUnderLayer = QStringLiteral("references");

// A logarithmic frequency axis labelled at 1, 2 and 5 of each decade: decades alone leave too
// few labels to read a frequency off a curve that spans one or two decades.
class OneTwoFiveTicker : public QCPAxisTickerLog {
protected:
    // Places ticks at 1, 2 and 5 times each power of ten, from the decade at or below the lower
    // bound up to the upper bound. Example: for 30 to 700 the loop starts at the decade 10 and
    // gives 50, 100, 200 and 500, while 10 and 20 fall below the range. A range that is not
    // positive, or has no width, gets no ticks.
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

// The graph takes the given pane's bottom axis as its keys and its left axis as its values, so it
// is drawn in that pane.
QCPGraph* AddGraph(QCustomPlot* plot, QCPAxisRect* rect) {
    return plot->addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
}

// Two points with the same frequency define a vertical line that spans the whole pane. It is
// clipped to its pane and stays hidden until PlaceVerticalLine shows it.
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

// With no frequency the line is hidden. Otherwise both points take the frequency; their values 0
// and 1 only give the line its vertical direction.
void PlaceVerticalLine(QCPItemStraightLine* line, std::optional<double> frequency_hz) {
    line->setVisible(frequency_hz.has_value());
    if (!frequency_hz) return;
    line->point1->setCoords(*frequency_hz, 0);
    line->point2->setCoords(*frequency_hz, 1);
}

// A point's values in the two panes: its gain (dB) and unwrapped phase, or in the impedance
// view |Z| (ohms) and the phase of Z, both left out (NaN, a gap) where the part shows no finite
// impedance (B equal to A: an open circuit).
std::pair<double, double> PaneValues(const ResponsePoint& p,
                                     const std::optional<double>& r_ref_ohm) {
    // Without a reference resistance this is the gain view: the point's own dB value and unwrapped
    // phase.
    if (!r_ref_ohm) return {p.gain_db, p.phase_unwrapped_deg};
    const analysis::Impedance z =
        analysis::ImpedanceFromResponse(p.response, *r_ref_ohm, p.frequency_hz);
    // A magnitude of zero is left out as well, because the impedance axis is logarithmic and
    // cannot show it.
    if (!std::isfinite(z.magnitude_ohm) || !(z.magnitude_ohm > 0.0)) {
        constexpr double kGap = std::numeric_limits<double>::quiet_NaN();
        return {kGap, kGap};
    }
    return {z.magnitude_ohm, z.phase_deg};
}

}  // namespace

BodePlot::BodePlot(QWidget* parent) : QCustomPlot(parent) {
    setObjectName("bodePlot");
    // Removes the default layout so that the two panes fill its two rows, gain in row 0 and phase
    // in row 1.
    plotLayout()->clear();
    gain_rect_ = new QCPAxisRect(this);
    phase_rect_ = new QCPAxisRect(this);
    plotLayout()->addElement(0, 0, gain_rect_);
    plotLayout()->addElement(1, 0, phase_rect_);
    // One left margin for both panes, so their frequency axes line up.
    auto* margins = new QCPMarginGroup(this);
    // The right margins are grouped too, so both panes end at the same x.
    gain_rect_->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    phase_rect_->setMarginGroup(QCP::msLeft | QCP::msRight, margins);

    for (QCPAxisRect* rect : {gain_rect_, phase_rect_}) {
        QCPAxis* x = rect->axis(QCPAxis::atBottom);
        x->setScaleType(QCPAxis::stLogarithmic);
        // Each axis gets its own ticker object.
        x->setTicker(QSharedPointer<OneTwoFiveTicker>::create());
        // Format "g" with six significant digits shows 1000 as "1000", not as a power of ten.
        x->setNumberFormat("g");
        x->setNumberPrecision(6);
        x->grid()->setSubGridVisible(true);
        x->setLabel(tr("周波数 (Hz)"));
    }
    // The shared frequency axis: either pane's range moves the other's.
    QCPAxis* gain_x = gain_rect_->axis(QCPAxis::atBottom);
    QCPAxis* phase_x = phase_rect_->axis(QCPAxis::atBottom);
    connect(gain_x, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), phase_x,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    connect(phase_x, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), gain_x,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    phase_rect_->axis(QCPAxis::atLeft)->setLabel(tr("位相 (°)"));

    // The reference curves and the mask lie under the measured curve.
    addLayer(kUnderLayer, layer("main"), QCustomPlot::limBelow);
    // Graphs stay out of the legend until FillLegend adds them, so the legend lists only named
    // curves that hold data.
    setAutoAddPlottableToLegend(false);
    BuildPane(gain_, gain_rect_);
    BuildPane(phase_, phase_rect_);
    const QPen mask_pen(kMaskColor, 2);
    // Both mask bounds are drawn alike, with a dot at each mask row.
    for (QCPGraph** bound : {&gain_.mask_min, &gain_.mask_max}) {
        *bound = AddGraph(this, gain_rect_);
        (*bound)->setLayer(kUnderLayer);
        (*bound)->setPen(mask_pen);
        (*bound)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 5));
    }
    // Points that fail the mask are shown as crosses without lines. They sit on the default layer,
    // above the mask.
    gain_.failures = AddGraph(this, gain_rect_);
    gain_.failures->setLineStyle(QCPGraph::lsNone);
    gain_.failures->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssCross, QPen(kMaskColor, 2), Qt::NoBrush, 12));
    gain_.line->setName(tr("測定"));
    gain_.fit->setName(tr("1次ローパス近似"));
    // Only the lower bound is named, and FillLegend lists only mask_min, so the mask takes a
    // single legend entry.
    gain_.mask_min->setName(tr("マスク"));
    gain_.failures->setName(tr("マスク外の点"));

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
    // The -3 dB label reads to the right of its line and the fit's corner label ends at its line.
    // At heights 0.55 and 0.45 of the pane, they stay apart even when the two frequencies are
    // close.
    minus_3db_label_->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    corner_label_->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);

    // The legend, in the gain pane's lower left corner, which a low-pass leaves free; the main
    // one went with the layout.
    legend_ = new QCPLegend;
    gain_rect_->insetLayout()->addElement(legend_, Qt::AlignBottom | Qt::AlignLeft);
    legend_->setLayer("legend");
    legend_->setBrush(QColor(255, 255, 255, 220));
    legend = legend_;  // where a removed graph takes its legend entry from

    // Dragging and zooming move only the frequency axis. FitRanges sets the vertical ranges on
    // each draw.
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    for (QCPAxisRect* rect : {gain_rect_, phase_rect_}) {
        rect->setRangeDrag(Qt::Horizontal);
        rect->setRangeZoom(Qt::Horizontal);
    }
    // Starts with the gain view's linear dB axis.
    ShowView(false);
}

// Graphs on the same layer are drawn in the order they are added: the fit under the line, and the
// line under both kinds of point markers.
void BodePlot::BuildPane(Pane& pane, QCPAxisRect* rect) {
    pane.fit = AddGraph(this, rect);
    pane.fit->setPen(QPen(kFitColor, 1.5, Qt::DotLine));
    pane.line = AddGraph(this, rect);
    pane.line->setPen(QPen(kMeasuredColor, 1.5));
    pane.solid = AddGraph(this, rect);
    pane.solid->setLineStyle(QCPGraph::lsNone);
    // Points that are not flagged get filled circles. Flagged points get larger hollow circles, so
    // they stand out.
    pane.solid->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssCircle, kMeasuredColor, kMeasuredColor, 6));
    pane.hollow = AddGraph(this, rect);
    pane.hollow->setLineStyle(QCPGraph::lsNone);
    pane.hollow->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(kMeasuredColor, 1.5), Qt::white, 8));
    pane.minus_3db = AddVerticalLine(this, rect, QPen(kMarkerColor, 1, Qt::DashLine));
    pane.corner = AddVerticalLine(this, rect, QPen(kFitColor, 1.5, Qt::DashDotLine));
    pane.cursor = AddVerticalLine(this, rect, QPen(Qt::black, 1, Qt::DotLine));
}

void BodePlot::Draw(const BodePlotContent& content) {
    // A null response is drawn as an empty one, so every graph is cleared instead of keeping the
    // previous draw's data.
    static const analysis::FrequencyResponse kNoResponse;
    const analysis::FrequencyResponse& response =
        content.response != nullptr ? *content.response : kNoResponse;
    const bool impedance = content.r_ref_ohm.has_value();
    // The upper axis gets its scale type before any data is set, so FitRanges later works on the
    // right scale.
    ShowView(impedance);
    DrawMeasured(response, content.r_ref_ohm);
    DrawReferences(content.references, content.r_ref_ohm);
    // The fit, the marks and the mask are about the gain: the impedance view leaves them out.
    DrawMask(impedance ? nullptr : content.mask, impedance ? nullptr : content.verdict);
    DrawFit(impedance ? kNoResponse : response, content.rate_hz);
    PlaceMarks(impedance ? kNoResponse : response);
    // FillLegend and FitRanges both look at the graphs' data, so they run only after every graph
    // has been refilled.
    FillLegend();
    FitRanges();
    replot();
}

// Converts a pixel column to a frequency on the gain pane's axis. The phase pane shares its range
// and margins, so the answer is the same for both panes.
double BodePlot::FrequencyAt(double x_pixel) const {
    return gain_rect_->axis(QCPAxis::atBottom)->pixelToCoord(x_pixel);
}

void BodePlot::PlaceCursor(std::optional<double> frequency_hz) {
    for (Pane* pane : {&gain_, &phase_}) PlaceVerticalLine(pane->cursor, frequency_hz);
    // A queued replot merges the many cursor moves of a mouse drag into a single redraw.
    replot(QCustomPlot::rpQueuedReplot);
}

// A new ticker is made on each switch. In the impedance view, the log ticker labels 1, 2 and 5 of
// each decade of ohms.
void BodePlot::ShowView(bool impedance) {
    QCPAxis* y = gain_rect_->axis(QCPAxis::atLeft);
    if (impedance) {
        y->setScaleType(QCPAxis::stLogarithmic);
        y->setTicker(QSharedPointer<OneTwoFiveTicker>::create());
        y->setNumberFormat("g");
        y->setNumberPrecision(6);
        y->setLabel(tr("|Z| (Ω)"));
    } else {
        y->setScaleType(QCPAxis::stLinear);
        y->setTicker(QSharedPointer<QCPAxisTicker>::create());
        y->setNumberFormat("gb");
        y->setLabel(tr("ゲイン (dB)"));
    }
    y->grid()->setSubGridVisible(impedance);
}

// Each point goes into the connecting line once. It also goes into either the solid or the hollow
// markers, chosen by its flag, in both panes.
void BodePlot::DrawMeasured(const analysis::FrequencyResponse& response,
                            const std::optional<double>& r_ref_ohm) {
    QVector<double> f, gain, phase, solid_f, solid_gain, solid_phase, hollow_f, hollow_gain,
        hollow_phase;
    for (const analysis::ResponsePoint& p : response.points) {
        const auto [upper, lower] = PaneValues(p, r_ref_ohm);
        f << p.frequency_hz;
        gain << upper;
        phase << lower;
        (p.flagged ? hollow_f : solid_f) << p.frequency_hz;
        (p.flagged ? hollow_gain : solid_gain) << upper;
        (p.flagged ? hollow_phase : solid_phase) << lower;
    }
    // The third argument tells QCustomPlot that the keys are already sorted, so it does not sort
    // them again.
    gain_.line->setData(f, gain, true);
    phase_.line->setData(f, phase, true);
    gain_.solid->setData(solid_f, solid_gain, true);
    phase_.solid->setData(solid_f, solid_phase, true);
    gain_.hollow->setData(hollow_f, hollow_gain, true);
    phase_.hollow->setData(hollow_f, hollow_phase, true);
}

void BodePlot::DrawReferences(std::span<const ReferenceCurve> references,
                              const std::optional<double>& r_ref_ohm) {
    for (Pane* pane : {&gain_, &phase_}) {
        // The previous reference graphs are deleted before new ones are made. Each draw thus holds
        // one pair of graphs per visible curve.
        for (QCPGraph* graph : pane->references) removeGraph(graph);
        pane->references.clear();
    }
    for (const ReferenceCurve& curve : references) {
        // A hidden curve gets no graphs, so it is neither drawn nor counted in the legend or in
        // FitRanges.
        if (!curve.visible) continue;
        QVector<double> f, gain, phase;
        for (const analysis::ResponsePoint& p : curve.points) {
            const auto [upper, lower] = PaneValues(p, r_ref_ohm);
            f << p.frequency_hz;
            gain << upper;
            phase << lower;
        }
        for (auto [pane, rect, values] :
             {std::tuple{&gain_, gain_rect_, &gain}, std::tuple{&phase_, phase_rect_, &phase}}) {
            QCPGraph* graph = AddGraph(this, rect);
            graph->setLayer(kUnderLayer);
            // Dashed in the curve's own colour, on the layer below the measured line.
            graph->setPen(QPen(curve.color, 1.5, Qt::DashLine));
            graph->setName(curve.name);
            graph->setData(f, *values, true);
            pane->references.push_back(graph);
        }
    }
}

void BodePlot::DrawMask(const analysis::LimitMask* mask, const analysis::MaskVerdict* verdict) {
    // One pass per bound. A pointer to member reads either min_db or max_db from each row.
    for (auto [graph, bound] : {std::pair{gain_.mask_min, &analysis::LimitMaskRow::min_db},
                                std::pair{gain_.mask_max, &analysis::LimitMaskRow::max_db}}) {
        QVector<double> f, db;
        if (mask != nullptr) {
            for (const analysis::LimitMaskRow& row : mask->rows) {
                f << row.frequency_hz;
                // No bound on a row: a gap, so the line joins only rows that both give one.
                db << (row.*bound).value_or(std::numeric_limits<double>::quiet_NaN());
            }
        }
        // A null mask leaves both vectors empty, which clears the mask lines.
        graph->setData(f, db, true);
    }
    QVector<double> failed_f, failed_db;
    if (verdict != nullptr) {
        for (const analysis::MaskFailure& failure : verdict->failures) {
            failed_f << failure.frequency_hz;
            failed_db << failure.gain_db;
        }
    }
    // No sorted flag is passed here, so QCustomPlot sorts the failures by frequency itself.
    gain_.failures->setData(failed_f, failed_db);
}

void BodePlot::DrawFit(const analysis::FrequencyResponse& response, double rate_hz) {
    const auto& points = response.points;
    // The fitted low-pass, drawn densely over the measured range; its phase follows the
    // measured unwrapping at the first point.
    QVector<double> fit_f, fit_gain, fit_phase;
    // Without a fit or without points, both fit graphs get empty data and disappear.
    if (response.fit && !points.empty()) {
        const double from = points.front().frequency_hz, to = points.back().frequency_hz;
        // The offset is the measured unwrapped phase minus the fit's wrapped phase at the first
        // point, and turns rounds it to whole turns. Example: a measured -370° against a fit of
        // -10° gives an offset of -360°, so the whole fit curve moves down one turn.
        const double offset =
            points.front().phase_unwrapped_deg -
            std::arg(analysis::FirstOrderLowPassResponse(*response.fit, from, rate_hz)) * 180.0 /
                std::numbers::pi;
        const double turns = 360.0 * std::round(offset / 360.0);
        double previous = 0.0, unwrap = 0.0;
        for (int i = 0; i <= 200; ++i) {
            // Computes 201 frequencies spaced evenly on the log scale, from the first measured
            // frequency (i = 0) to the last (i = 200).
            const double x = from * std::pow(to / from, i / 200.0);
            const std::complex<double> h =
                analysis::FirstOrderLowPassResponse(*response.fit, x, rate_hz);
            const double deg = std::arg(h) * 180.0 / std::numbers::pi;
            // A jump of more than 180° between neighbouring points is treated as a wrap. Example:
            // going from -179° to +179°, the difference 358 rounds to one turn, so unwrap drops by
            // 360 and the curve continues at -181°.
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

// Each mark's line is placed in both panes; its label appears only in the gain pane.
void BodePlot::PlaceMarks(const analysis::FrequencyResponse& response) {
    const std::optional<double> corner =
        response.fit ? std::optional<double>(response.fit->corner_hz) : std::nullopt;
    for (Pane* pane : {&gain_, &phase_}) {
        PlaceVerticalLine(pane->minus_3db, response.minus_3db_hz);
        PlaceVerticalLine(pane->corner, corner);
    }
    minus_3db_label_->setVisible(response.minus_3db_hz.has_value());
    if (response.minus_3db_hz) {
        // One decimal place. Example: 1234.56 Hz shows as " -3 dB 1234.6 Hz".
        minus_3db_label_->setText(QString(" -3 dB %1 Hz").arg(*response.minus_3db_hz, 0, 'f', 1));
        // x is in hertz; y is a fraction of the pane's height measured from the top, so 0.55 sits
        // a little below the middle.
        minus_3db_label_->position->setCoords(*response.minus_3db_hz, 0.55);
    }
    corner_label_->setVisible(corner.has_value());
    if (corner) {
        corner_label_->setText(tr("近似の遮断 %1 Hz ").arg(*corner, 0, 'f', 1));
        corner_label_->position->setCoords(*corner, 0.45);
    }
}

void BodePlot::FillLegend() {
    legend_->clearItems();
    // Sets the legend order: measured, fit, references, mask, then failures.
    std::vector<QCPGraph*> named = {gain_.line, gain_.fit};
    named.insert(named.end(), gain_.references.begin(), gain_.references.end());
    named.push_back(gain_.mask_min);
    named.push_back(gain_.failures);
    for (QCPGraph* graph : named) {
        // A graph with no data gets no entry. When nothing is left, the legend is hidden.
        if (!graph->data()->isEmpty()) graph->addToLegend(legend_);
    }
    legend_->setVisible(legend_->itemCount() > 0);
}

void BodePlot::FitRanges() {
    // The measured and the reference curves together.
    std::vector<QCPGraph*> curves = {gain_.line};
    curves.insert(curves.end(), gain_.references.begin(), gain_.references.end());
    bool any = false;
    // The range stays at 10 Hz to 10 kHz when no curve has a positive frequency.
    QCPRange x_range(10, 10000);
    for (QCPGraph* g : curves) {
        bool found = false;
        // Only positive keys count, because the frequency axis is logarithmic.
        const QCPRange r = g->getKeyRange(found, QCP::sdPositive);
        if (!found) continue;
        x_range =
            any ? QCPRange(std::min(x_range.lower, r.lower), std::max(x_range.upper, r.upper)) : r;
        any = true;
    }
    // A single frequency gives a range of zero width, which becomes half to twice that frequency.
    // Example: only 1000 Hz gives 500 to 2000 Hz, then 416.7 to 2400 Hz after the margin below.
    if (x_range.upper <= x_range.lower) x_range = QCPRange(x_range.lower / 2, x_range.lower * 2);
    // Sets only the gain pane's axis. The connection made in the constructor carries the range
    // over to the phase pane.
    gain_rect_->axis(QCPAxis::atBottom)->setRange(x_range.lower / 1.2, x_range.upper * 1.2);
    for (QCPAxisRect* rect : {gain_rect_, phase_rect_}) {
        QCPAxis* y = rect->axis(QCPAxis::atLeft);
        y->rescale();
        if (y->scaleType() == QCPAxis::stLogarithmic) {
            // |Z| over at least a factor of ten, with a margin of a fifth either side.
            QCPRange r = y->range();
            // Without positive data, the range falls back to 1 to 1000 ohms.
            if (!(r.lower > 0) || !(r.upper > r.lower)) r = QCPRange(1, 1000);
            // Widens by at least 1.2, and by more when the data span less than a decade, so the
            // result always spans at least a factor of ten. Example: 100 to 200 ohms gives widen =
            // √(10·100/200) ≈ 2.24, a range of about 44.7 to 447.
            const double widen = std::max(1.2, std::sqrt(10.0 * r.lower / r.upper));
            y->setRange(r.lower / widen, r.upper * widen);
            continue;
        }
        // A flat curve less than 1 unit tall is opened to 2 units around its centre. The range
        // then grows by a tenth about its centre; for example, -3 to 0 becomes -3.15 to 0.15.
        if (y->range().size() < 1) y->setRange(y->range().center() - 1, y->range().center() + 1);
        y->scaleRange(1.1, y->range().center());
    }
}

}  // namespace kelm
