// Any text as a number: ParseNumber never yields NaN, ignores blanks wherever they stand, and
// ParseInt16 agrees with ToInt16(ParseNumber), which either fails or gives the value back through
// FormatValue unchanged.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "files/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double value = kelm::ParseNumber(text);
    if (std::isnan(value)) std::abort();

    std::string packed;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n') packed.push_back(c);
    }
    const double packed_value = kelm::ParseNumber(packed);
    if (packed_value != value) std::abort();

    const std::optional<int16_t> rounded = kelm::ToInt16(value);
    int16_t parsed = 0;
    const bool parsed_ok = kelm::ParseInt16(text, parsed);
    if (parsed_ok != rounded.has_value() || (parsed_ok && parsed != *rounded)) std::abort();
    if (rounded) {
        if (std::fabs(value - *rounded) > 0.5) std::abort();
        if (kelm::ToInt16(kelm::ParseNumber(kelm::FormatValue(*rounded))) != rounded) std::abort();
    } else if (std::isfinite(value) && value > -32768.5 && value < 32767.5) {
        std::abort();
    }
    return 0;
}
