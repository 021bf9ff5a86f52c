/*
 * Draws frequency responses as curves of imaginary against real part, with the point -1 marked by
 * a separate scatter graph. Draw replaces the reference curves, rebuilds the legend from the
 * curves that have points, records the span of all finite points in re_ and im_, clears user_view_
 * and replots. Each replot's layout then runs KeepOneScale, which either fits that span with equal
 * units per pixel on both axes or, after a wheel turn or press, only keeps the two scales equal. A
 * double click clears user_view_ and replots, which fits the curves again.
 */
#include "control/nyquist_plot.h"

#include <algorithm>
#include <cmath>

namespace kelm {

namespace {

const QColor kMeasuredColor(0, 90, 200);

// QCPCurve draws its points in the order of the t values, so the running index keeps the response
// in the order given; setData is told the keys are already sorted.
void SetPoints(QCPCurve* curve, std::span<const ResponsePoint> points) {
    QVector<double> t, re, im;
    for (const ResponsePoint& p : points) {
        // The size before appending gives 0, 1, 2, …
        t << t.size();
        re << p.response.real();
        im << p.response.imag();
    }
    curve->setData(t, re, im, true);
}

// The span of both ranges and one of the curve's points.
void Include(QCPRange& re, QCPRange& im, const QCPCurveData& point) {
    // A NaN or infinite point is skipped so it cannot stretch the fitted ranges.
    if (!std::isfinite(point.key) || !std::isfinite(point.value)) return;
    re.expand(point.key);
    im.expand(point.value);
}

}  // namespace

NyquistPlot::NyquistPlot(QWidget* parent) : QCustomPlot(parent) {
    setObjectName("nyquistPlot");
    xAxis->setLabel(tr("Re H"));
    yAxis->setLabel(tr("Im H"));
    for (QCPAxis* axis : {xAxis, yAxis}) axis->grid()->setZeroLinePen(QPen(Qt::gray, 1));
    setAutoAddPlottableToLegend(false);
    legend->setVisible(true);
    legend->setBrush(QColor(255, 255, 255, 220));
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);

    // The critical point of a loop, -1.
    QCPGraph* critical = addGraph();
    critical->setLineStyle(QCPGraph::lsNone);
    critical->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCrossCircle,
                                              QPen(QColor(200, 0, 0), 1.5), Qt::NoBrush, 10));
    critical->setData({-1.0}, {0.0});

    measured_ = new QCPCurve(xAxis, yAxis);
    measured_->setPen(QPen(kMeasuredColor, 1.5));
    measured_->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssCircle, kMeasuredColor, kMeasuredColor, 5));
    measured_->setName(tr("測定"));

    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // afterLayout fires after each layout pass, so the fit uses the axis rectangle's current pixel
    // size.
    connect(this, &QCustomPlot::afterLayout, this, &NyquistPlot::KeepOneScale);
    connect(this, &QCustomPlot::mouseWheel, this, [this] { user_view_ = true; });
    connect(this, &QCustomPlot::mousePress, this, [this] { user_view_ = true; });
    connect(this, &QCustomPlot::mouseDoubleClick, this, [this] {
        user_view_ = false;
        replot();
    });
}

void NyquistPlot::Draw(std::span<const ResponsePoint> measured,
                       std::span<const ReferenceCurve> references) {
    SetPoints(measured_, measured);
    // Reference curves are rebuilt on every Draw, not updated in place, so hidden references
    // simply leave no curve.
    for (QCPCurve* curve : references_) removePlottable(curve);
    references_.clear();
    for (const ReferenceCurve& reference : references) {
        if (!reference.visible) continue;
        auto* curve = new QCPCurve(xAxis, yAxis);
        curve->setPen(QPen(reference.color, 1.5, Qt::DashLine));
        curve->setName(reference.name);
        SetPoints(curve, reference.points);
        references_.push_back(curve);
    }
    legend->clearItems();
    // Starting both ranges at 0,0 keeps the origin inside the fit; points with Re from 0.5 to 2
    // give re_ = [0, 2].
    re_ = im_ = QCPRange(0, 0);
    std::vector<QCPCurve*> curves = {measured_};
    curves.insert(curves.end(), references_.begin(), references_.end());
    for (QCPCurve* curve : curves) {
        // A curve without points gets no legend entry, and the legend hides when no curve has any.
        if (curve->data()->isEmpty()) continue;
        curve->addToLegend(legend);
        for (const QCPCurveData& point : *curve->data()) Include(re_, im_, point);
    }
    legend->setVisible(legend->itemCount() > 0);
    user_view_ = false;
    replot();
}

void NyquistPlot::KeepOneScale() {
    const double width = axisRect()->width(), height = axisRect()->height();
    if (width <= 0 || height <= 0) return;
    if (user_view_) {
        // The horizontal range the user chose stays; the vertical one is sized so one unit takes
        // as many pixels on both axes.
        yAxis->setScaleRatio(xAxis, 1.0);
        return;
    }
    // Units per pixel: the larger need of the two axes, with a tenth to spare.
    const double span = std::max({re_.size(), im_.size(), 1e-6}) * 0.1;
    const double per_pixel =
        std::max((re_.size() + 2 * span) / width, (im_.size() + 2 * span) / height);
    xAxis->setRange(re_.center(), per_pixel * width, Qt::AlignCenter);
    yAxis->setRange(im_.center(), per_pixel * height, Qt::AlignCenter);
}

}  // namespace kelm
