#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelm {

// A 16-bit value as file text: " 16", "-8", " 0". Never depends on the process locale.
std::string FormatValue(int16_t value);

// Text as a number: blanks, tabs and line feeds are ignored wherever they stand, the longest
// leading number is read (sign, digits, point, fraction, exponent E or D), and text with no
// number reads as 0. The point is the only decimal separator whatever the locale.
double ParseNumber(std::string_view text);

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

// ToInt16(ParseNumber(text)) into value, false where that fails; with a short cut for the plain
// whole numbers that fill nearly every value line of a file. (A bool and an out-parameter: the
// packed optional costs a stall per call on the reader's hot path.)
bool ParseInt16(std::string_view text, int16_t& value);

}  // namespace kelm
