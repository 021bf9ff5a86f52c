#pragma once

#include <qcustomplot.h>

#include <optional>
#include <span>
#include <vector>

#include "analysis/frequency_response.h"
#include "analysis/limit_mask.h"
#include "control/reference_curve.h"

namespace kelm {

// What the Bode plot draws.
struct BodePlotContent {
    const analysis::FrequencyResponse* response = nullptr;  // the measured curve; none for null
    double rate_hz = 0.0;                                   // the rate it was measured at
    std::span<const ReferenceCurve> references;             // the hidden ones are left out
    const analysis::LimitMask* mask = nullptr;              // the mask's bounds, gain view only
    const analysis::MaskVerdict* verdict = nullptr;         // its failing points, marked
    // Set: the impedance view, |Z| (ohm, logarithmic) and the phase of Z, with a part in series
    // with a resistor of this value; the fit, the marks and the mask are left out.
    std::optional<double> r_ref_ohm;
};

// The plot of the Bode window: gain and phase panes on one logarithmic frequency axis (labelled
// at 1, 2 and 5 of each decade), the measured curve with its flagged points hollow, the fitted
// first-order low-pass, the reference curves each in its colour, a limit mask's bounds with the
// points that break them, the -3 dB and corner marks, a legend and a cursor line. In the
// impedance view the panes show |Z| and its phase instead.
class BodePlot : public QCustomPlot {
    Q_OBJECT

public:
    explicit BodePlot(QWidget* parent);

    // Draws the content and fits the axes to the curves.
    void Draw(const BodePlotContent& content);
    // The frequency under a horizontal pixel position.
    double FrequencyAt(double x_pixel) const;
    // The cursor line in both panes; none for nothing.
    void PlaceCursor(std::optional<double> frequency_hz);

    struct Pane {
        QCPGraph* line = nullptr;           // every point, joined
        QCPGraph* solid = nullptr;          // points of enough signal-to-noise ratio
        QCPGraph* hollow = nullptr;         // flagged points
        QCPGraph* fit = nullptr;            // the fitted low-pass
        QCPGraph* mask_min = nullptr;       // the mask's lower bound (gain pane only)
        QCPGraph* mask_max = nullptr;       // its upper bound (gain pane only)
        QCPGraph* failures = nullptr;       // points outside the mask (gain pane only)
        std::vector<QCPGraph*> references;  // one per visible reference curve, in order
        QCPItemStraightLine* minus_3db = nullptr;
        QCPItemStraightLine* corner = nullptr;
        QCPItemStraightLine* cursor = nullptr;
    };
    const Pane& gain_pane() const { return gain_; }
    const Pane& phase_pane() const { return phase_; }
    QCPLegend* gain_legend() const { return legend_; }

private:
    void BuildPane(Pane& pane, QCPAxisRect* rect);
    void DrawMeasured(const analysis::FrequencyResponse& response,
                      const std::optional<double>& r_ref_ohm);
    void DrawReferences(std::span<const ReferenceCurve> references,
                        const std::optional<double>& r_ref_ohm);
    // The mask's bounds as drawn lines: linear in log frequency between rows that both give a
    // bound, as the mask is judged; a bound on a row whose neighbours lack it is a dot.
    void DrawMask(const analysis::LimitMask* mask, const analysis::MaskVerdict* verdict);
    // The fitted low-pass, densely over the measured range.
    void DrawFit(const analysis::FrequencyResponse& response, double rate_hz);
    // The -3 dB and corner lines with their names.
    void PlaceMarks(const analysis::FrequencyResponse& response);
    // The gain pane's vertical axis for the view: dB, or ohms on a logarithmic scale.
    void ShowView(bool impedance);
    void FillLegend();
    void FitRanges();

    QCPAxisRect* gain_rect_ = nullptr;
    QCPAxisRect* phase_rect_ = nullptr;
    QCPLegend* legend_ = nullptr;
    Pane gain_, phase_;
    QCPItemText* minus_3db_label_ = nullptr;
    QCPItemText* corner_label_ = nullptr;
};

}  // namespace kelm
