#pragma once

#include <cstdint>
#include <optional>

namespace kelm {

// A real to the nearest 16-bit value, halves to even. Empty when the rounded value lies outside
// -32768 to 32767 (or the real is not finite): each caller decides what that failure does.
// Inline: it runs once per data line, and the call's packed optional result costs more than
// the rounding.
inline std::optional<int16_t> ToInt16(double value) {
    // Outside this window no rounding can land in range (and NaN fails the test too).
    if (!(value > -32769.0 && value < 32768.0)) return std::nullopt;
    // Explicit halves-to-even, independent of the floating-point rounding mode in force.
    int whole = static_cast<int>(value);  // toward zero
    if (whole > value) --whole;           // now the floor
    const double rest = value - whole;
    if (rest > 0.5 || (rest == 0.5 && (whole & 1) != 0)) ++whole;
    if (whole < -32768 || whole > 32767) return std::nullopt;
    return static_cast<int16_t>(whole);
}

}  // namespace kelm
