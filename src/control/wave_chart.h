#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QSharedPointer>
#include <QWidget>

class QCPAxisTicker;
class QCustomPlot;

namespace kelm {

// The display window's chart: three data sets of N equally spaced points on a vertical range
// from B (bottom) to T (top). Values are fed one at a time into the current point of the
// current set; with automatic advance the current point moves on after each value, and past
// the last point of a set to point 1 of the next set. Nothing reaches the screen until Draw.
// Sets and points are counted from 1.
class WaveChart : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSets = 3;

    explicit WaveChart(QWidget* parent = nullptr);

    int16_t PointsPerSet() const { return points_per_set_; }
    // Fewer than one point is refused. Points that stay keep their values; new ones hold 0.
    void SetPointsPerSet(int16_t points);

    float Top() const { return top_; }
    void SetTop(float top) { top_ = top; }
    float Bottom() const { return bottom_; }
    void SetBottom(float bottom) { bottom_ = bottom; }

    void SetAutoAdvance(bool on) { auto_advance_ = on; }
    void SelectSet(int set) { current_set_ = set; }
    void SelectPoint(int point) { current_point_ = point; }
    // A value fed while the current set or point lies outside the chart is dropped.
    void Feed(double value);

    // What the axes' labels read: point 1 of each set is labelled first_position, the next
    // first_position + 1 and so on; a value y is drawn at height y + value_shift and labelled y.
    // Only the labels follow; what is drawn where stays as it is. Takes effect at the next Draw.
    void SetAxisLabels(int first_position, double value_shift);

    // Draws every set from the values fed so far, on the current range.
    void Draw();

    // The value held at a point, 0 for a point outside the chart.
    double Value(int set, int point) const;

    // The drawing surface, for looks and for measuring the drawing itself.
    QCustomPlot& plot() { return *plot_; }

protected:
    // Before the first Draw the chart shows its empty axes on the current range, not the
    // drawing surface's own default range.
    void showEvent(QShowEvent* event) override;

private:
    void ApplyRanges();

    QCustomPlot* plot_;
    QSharedPointer<QCPAxisTicker> x_ticker_;
    QSharedPointer<QCPAxisTicker> y_ticker_;
    std::array<std::vector<double>, kSets> values_;
    std::vector<double> keys_;  // 1..N, shared by the three sets
    int16_t points_per_set_ = 1;
    float top_ = 1.0f;
    float bottom_ = 0.0f;
    bool auto_advance_ = false;
    int current_set_ = 1;
    int current_point_ = 1;
    bool drawn_ = false;
};

}  // namespace kelm
