/*
 * Finds a loop's phase and gain margins by locating the first point where the gain passes 0 dB and
 * the first where the unwrapped phase passes -180 degrees, then reading the other quantity there.
 * FirstCrossing scans the points in order, skips non-finite values and non-positive frequencies,
 * and interpolates the crossing frequency in log frequency. Between reuses the crossing's fraction
 * t to interpolate the other value linearly between the same two points.
 */
#include "analysis/stability_margins.h"

#include <cmath>

namespace kelm::analysis {

namespace {

struct Crossing {
    double frequency_hz = 0.0;
    double t = 0.0;  // where between point i - 1 (0) and point i (1)
    std::size_t i = 0;
};

// The first place where value(point) reaches `level` from either side.
template <typename Value>
std::optional<Crossing> FirstCrossing(std::span<const ResponsePoint> points, double level,
                                      Value value) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double v = value(points[i]);
        if (!std::isfinite(v)) continue;
        // An exact hit returns t = 1, so Between reads point i itself.
        if (v == level) return Crossing{points[i].frequency_hz, 1.0, i};
        if (i == 0) continue;
        const double before = value(points[i - 1]);
        // A product of zero or more means both values lie on one side, or the earlier one sits on
        // the level, which its own turn already reported.
        if (!std::isfinite(before) || (before - level) * (v - level) >= 0.0) continue;
        const double f0 = points[i - 1].frequency_hz, f1 = points[i].frequency_hz;
        if (!(f0 > 0.0 && f1 > 0.0)) continue;
        // For values -3 then 1 at level 0, t = 0.75; between 100 and 1000 Hz that gives 10^2.75,
        // about 562 Hz.
        const double t = (level - before) / (v - before);
        return Crossing{std::exp(std::log(f0) + t * (std::log(f1) - std::log(f0))), t, i};
    }
    return std::nullopt;
}

template <typename Value>
double Between(std::span<const ResponsePoint> points, const Crossing& c, Value value) {
    if (c.i == 0 || c.t == 1.0) return value(points[c.i]);
    return value(points[c.i - 1]) + c.t * (value(points[c.i]) - value(points[c.i - 1]));
}

}  // namespace

StabilityMargins FindStabilityMargins(std::span<const ResponsePoint> points) {
    StabilityMargins out;
    const auto gain = [](const ResponsePoint& p) { return p.gain_db; };
    const auto phase = [](const ResponsePoint& p) { return p.phase_unwrapped_deg; };
    if (const std::optional<Crossing> c = FirstCrossing(points, 0.0, gain)) {
        out.gain_crossover_hz = c->frequency_hz;
        // A phase of -135 degrees at the gain crossover gives a 45 degree margin.
        out.phase_margin_deg = WrapPhaseDeg(180.0 + Between(points, *c, phase));
    }
    if (const std::optional<Crossing> c = FirstCrossing(points, -180.0, phase)) {
        out.phase_crossover_hz = c->frequency_hz;
        out.gain_margin_db = -Between(points, *c, gain);
    }
    return out;
}

}  // namespace kelm::analysis
