// The Bode window's curves besides the measured one: the side panel's view, limit mask and
// reference curves, and the tabs of the Bode and Nyquist plots that draw them.

#include <QHBoxLayout>
#include <QLocale>
#include <QTabWidget>
#include <cmath>
#include <filesystem>
#include <utility>

#include "analysis/impedance.h"
#include "control/bode_curves_panel.h"
#include "control/bode_plot.h"
#include "control/bode_window.h"
#include "control/nyquist_plot.h"
#include "session/limit_mask_file.h"

namespace kelm {

// The Bode plot is tab 0 and the Nyquist plot tab 1. Only the Bode plot's mouse moves drive the
// cursor readout.
QWidget* BodeWindow::BuildCurveViews() {
    auto* area = new QWidget(this);
    area->setObjectName("curveViews");
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    views_ = new QTabWidget(area);
    views_->setObjectName("plotViews");
    plot_ = new BodePlot(views_);
    connect(plot_, &QCustomPlot::mouseMove, this, &BodeWindow::OnPlotMouseMove);
    nyquist_ = new NyquistPlot(views_);
    views_->addTab(plot_, tr("ボード線図"));
    views_->addTab(nyquist_, tr("ナイキスト線図"));
    curves_ = new BodeCurvesPanel(area);
    row->addWidget(views_, 1);
    row->addWidget(curves_);
    connect(curves_, &BodeCurvesPanel::viewChanged, this, &BodeWindow::OnViewChanged);
    connect(curves_, &BodeCurvesPanel::referencesChanged, this, &BodeWindow::Redraw);
    connect(curves_, &BodeCurvesPanel::loadMaskClicked, this, &BodeWindow::LoadMask);
    connect(curves_, &BodeCurvesPanel::clearMaskClicked, this, &BodeWindow::ClearMask);
    connect(curves_, &BodeCurvesPanel::keepCurveClicked, this, &BodeWindow::KeepCurve);
    return area;
}

// References live in the side panel, so BuildCurveViews must have run before this is called.
const std::vector<ReferenceCurve>& BodeWindow::references() const { return curves_->references(); }

void BodeWindow::DrawCurves() {
    // Cleared on every draw, so a cleared mask leaves no stale verdict. The verdict is judged on
    // response_, the curve as shown, after any calibration.
    verdict_.reset();
    if (mask_) verdict_ = analysis::JudgeMask(*mask_, response_.points);
    plot_->Draw({.response = &response_,
                 .rate_hz = response_rate_hz_,
                 .references = curves_->references(),
                 .mask = mask_ ? &*mask_ : nullptr,
                 .verdict = verdict_ ? &*verdict_ : nullptr,
                 .r_ref_ohm = r_ref_ohm_});
    nyquist_->Draw(response_.points, curves_->references());
    // No verdict counts as not passed, and the summary text is then empty.
    curves_->ShowMaskVerdict(MaskSummary(), verdict_ && verdict_->pass);
}

void BodeWindow::OnViewChanged() {
    // Cleared first, so the gain view never carries a resistor value.
    r_ref_ohm_.reset();
    if (curves_->impedance_view()) {
        bool ok = false;
        // The C locale always reads "." as the decimal point: "50" gives 50 Ω, "1,5" is refused.
        // The test !(r > 0.0) also rejects NaN, and "0" is refused too.
        const double r = QLocale::c().toDouble(curves_->reference_resistance_text().trimmed(), &ok);
        if (!ok || !std::isfinite(r) || !(r > 0.0)) {
            // Back to the gain first (drawn by the panel's signal), then the reason.
            curves_->ShowGainPhaseView();
            ShowMessage(box_, MessageId::BadReferenceResistance);
            return;
        }
        r_ref_ohm_ = r;
    }
    Redraw();
}

void BodeWindow::LoadMask() {
    if (const std::optional<std::string> chosen = ChooseFile()) LoadMaskFile(*chosen);
}

bool BodeWindow::LoadMaskFile(const std::string& path) {
    analysis::LimitMaskRead read = ReadLimitMaskFile(path);
    if (!read.problem.empty()) {
        ShowMessage(box_, MessageId::LimitMaskRead, path + "\n" + read.problem);
        // A faulty file leaves any earlier mask and its verdict in place.
        return false;  // the mask shown stays
    }
    mask_ = std::move(read.mask);
    // Only the file name is shown, so "/a/b/m.txt" appears as "m.txt".
    curves_->ShowMaskName(QString::fromStdString(std::filesystem::path(path).filename().string()));
    Redraw();
    return true;
}

void BodeWindow::ClearMask() {
    mask_.reset();
    curves_->ShowMaskName({});
    Redraw();
}

void BodeWindow::KeepCurve() {
    // With nothing measured there is nothing to keep.
    if (response_.points.empty()) return;
    curves_->AddReference(response_name_.isEmpty() ? tr("測定") : response_name_, response_.points);
}

QString BodeWindow::MaskSummary() const {
    if (!verdict_ || response_.points.empty()) return {};
    if (verdict_->pass) return tr("マスク: 合格");
    // The count is the number of points the verdict lists as outside the mask.
    return tr("マスク: 不合格 (%1点が範囲外)").arg(verdict_->failures.size());
}

QString BodeWindow::ImpedanceReadout(const analysis::ResponsePoint& point) const {
    // Outside the impedance view r_ref_ohm_ is empty, and the readout adds nothing.
    if (!r_ref_ohm_) return {};
    const analysis::Impedance z =
        analysis::ImpedanceFromResponse(point.response, *r_ref_ohm_, point.frequency_hz);
    // A non-finite magnitude is reported as an open circuit rather than printed as a number.
    if (!std::isfinite(z.magnitude_ohm)) return tr(", |Z| 無限大 (開放)");
    return tr(", |Z| %1 Ω, Zの位相 %2°")
        .arg(z.magnitude_ohm, 0, 'g', 5)
        .arg(z.phase_deg, 0, 'f', 2);
}

}  // namespace kelm
