#pragma once

// SCPI's numeric parameters: IEEE 488.2 decimal numbers (1000, 1e3, +1.5E+3, .5) with an
// optional unit suffix where the parameter has a unit (1 kHz, 1KHZ, 2.5 MHz). Never depends on
// the process locale.

#include <string_view>

#include "server/scpi_error.h"

namespace kelm::server {

// The unit a parameter is measured in; None takes no suffix at all.
enum class Unit { None, Hertz };

struct ScpiNumber {
    double value = 0.0;  // in the base unit (Hz), the suffix's multiplier applied
    ScpiFailure failure;
};

// text is one parameter with its surrounding blanks removed. A malformed number is -120
// (Numeric data error), a suffix the unit does not know -131, any suffix on a unitless parameter
// -138. Infinite results are -120.
ScpiNumber ParseScpiNumber(std::string_view text, Unit unit);

}  // namespace kelm::server
