#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/int16_rounding.h"

namespace kelm {

// A 16-bit value as file text: " 16", "-8", " 0". Never depends on the process locale.
std::string FormatValue(int16_t value);

// A value computed from other values, as a box shows it: plain decimal without a leading blank,
// rounded to 15 significant digits with trailing zeros dropped (7168, 3.5, -3072). Magnitudes of
// 1e15 and more, or below 1e-4, take exponent form ("1e+15"); -0 shows as "0", overflowed values
// as "inf", "-inf" or "nan". Never depends on the process locale.
std::string FormatDerivedValue(double value);

// Text as a number: blanks, tabs and line feeds are ignored wherever they stand, the longest
// leading number is read (sign, digits, point, fraction, exponent E or D), and text with no
// number reads as 0. The point is the only decimal separator whatever the locale. The plain whole
// numbers that fill nearly every value line of a file take a short cut.
double ParseNumber(std::string_view text);

// ToInt16(ParseNumber(text)) into value, false where that fails. (A bool and an out-parameter:
// the packed optional costs a stall per call on the reader's hot path.)
bool ParseInt16(std::string_view text, int16_t& value);

}  // namespace kelm
