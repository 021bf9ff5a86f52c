#pragma once

#include <qcustomplot.h>

#include <span>
#include <vector>

#include "common/response_point.h"
#include "control/reference_curve.h"

namespace kelm {

// The Nyquist view of the Bode window: Im H against Re H of the measured curve and of every
// visible reference curve, on axes of one scale (a circle stays round), with the point -1 marked
// (a loop whose curve passes near it has little margin). The view fits the curves until the user
// zooms or drags it; a double click fits them again.
class NyquistPlot : public QCustomPlot {
    Q_OBJECT

public:
    explicit NyquistPlot(QWidget* parent);

    void Draw(std::span<const ResponsePoint> measured, std::span<const ReferenceCurve> references);

    QCPCurve* measured_curve() const { return measured_; }
    // One per visible reference curve, in their order.
    const std::vector<QCPCurve*>& reference_curves() const { return references_; }

private:
    // After each layout: the curves fitted with one scale on both axes, or, once the user moved
    // the view, the vertical range made to keep that scale.
    void KeepOneScale();

    QCPCurve* measured_ = nullptr;
    std::vector<QCPCurve*> references_;
    QCPRange re_, im_;        // what the curves span, the origin included
    bool user_view_ = false;  // the user zoomed or dragged since the last fit
};

}  // namespace kelm
