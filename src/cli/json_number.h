#pragma once

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

namespace kelm::cli {

// A figure in a --json summary: the number, or null where there is none (no fit, no -3 dB point,
// a value that is not finite).
inline nlohmann::ordered_json NumberOrNull(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) return nullptr;
    return *value;
}

}  // namespace kelm::cli
