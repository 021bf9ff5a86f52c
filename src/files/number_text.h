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

// A single-precision value as plain decimal: no leading blank, at most seven significant digits
// (the value rounded to seven digits once), never an exponent, whatever the locale: "30000",
// "-937.5", "29.29688", "30720000", "0.02861023". Infinities and NaN read "inf", "-inf", "nan".
std::string FormatSingle(float value);

// Text as a number: blanks, tabs and line feeds are ignored wherever they stand, the longest
// leading number is read (sign, digits, point, fraction, exponent E or D), and text with no
// number reads as 0. The point is the only decimal separator whatever the locale.
double ParseNumber(std::string_view text);

// ToInt16(ParseNumber(text)) into value, false where that fails. The readers' one hot path: the
// plain whole numbers that fill nearly every value line take a short cut. (A bool and an
// out-parameter: the packed optional costs a stall per call.)
bool ParseInt16(std::string_view text, int16_t& value);

}  // namespace kelm
