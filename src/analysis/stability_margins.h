#pragma once

// The margins of a loop's measured response: how far the phase is from -180 degrees where the
// gain crosses 0 dB, and how far the gain is below 0 dB where the phase crosses -180 degrees.

#include <optional>
#include <span>

#include "analysis/frequency_response.h"

namespace kelm::analysis {

struct StabilityMargins {
    // 180 + the unwrapped phase where the gain first crosses 0 dB, wrapped to (-180, 180];
    // empty when the gain never crosses 0 dB.
    std::optional<double> phase_margin_deg;
    std::optional<double> gain_crossover_hz;
    // Minus the gain where the unwrapped phase first crosses -180 degrees; empty when it never
    // does.
    std::optional<double> gain_margin_db;
    std::optional<double> phase_crossover_hz;
};

// Crossings are found between neighbouring points (ascending frequency) and interpolated
// linearly in log frequency; a point exactly on the level counts as a crossing there.
StabilityMargins FindStabilityMargins(std::span<const ResponsePoint> points);

}  // namespace kelm::analysis
