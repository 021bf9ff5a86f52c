#pragma once

#include <qcustomplot.h>

#include <optional>
#include <vector>

#include "analysis/frequency_response.h"

namespace kelm {

// The plot of the Bode window: gain and phase panes on one logarithmic frequency axis (labelled
// at 1, 2 and 5 of each decade), the measured curve with its flagged points hollow, the fitted
// first-order low-pass, a reference curve, the -3 dB and corner marks and a cursor line.
class BodePlot : public QCustomPlot {
public:
    explicit BodePlot(QWidget* parent);

    // Draws a response measured at rate_hz and a reference curve (either may be empty), and
    // fits the axes to both.
    void Draw(const analysis::FrequencyResponse& response, double rate_hz,
              const std::vector<analysis::ResponsePoint>& reference);
    // The frequency under a horizontal pixel position.
    double FrequencyAt(double x_pixel) const;
    // The cursor line in both panes; none for nothing.
    void PlaceCursor(std::optional<double> frequency_hz);

private:
    void DrawMeasured(const analysis::FrequencyResponse& response);
    void DrawReference(const std::vector<analysis::ResponsePoint>& reference);
    // The fitted low-pass, densely over the measured range.
    void DrawFit(const analysis::FrequencyResponse& response, double rate_hz);
    // The -3 dB and corner lines with their names.
    void PlaceMarks(const analysis::FrequencyResponse& response);
    void FitRanges();

    QCPAxisRect* gain_rect_ = nullptr;
    QCPAxisRect* phase_rect_ = nullptr;
    struct Pane {
        QCPGraph* line = nullptr;       // every point, joined
        QCPGraph* solid = nullptr;      // points of enough signal-to-noise ratio
        QCPGraph* hollow = nullptr;     // flagged points
        QCPGraph* fit = nullptr;        // the fitted low-pass
        QCPGraph* reference = nullptr;  // the loaded reference curve
        QCPItemStraightLine* minus_3db = nullptr;
        QCPItemStraightLine* corner = nullptr;
        QCPItemStraightLine* cursor = nullptr;
    };
    Pane gain_, phase_;
    QCPItemText* minus_3db_label_ = nullptr;
    QCPItemText* corner_label_ = nullptr;
};

}  // namespace kelm
