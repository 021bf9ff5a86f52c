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
std::optional<int16_t> ToInt16(double value);

}  // namespace kelm
