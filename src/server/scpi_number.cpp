#include "server/scpi_number.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <utility>

namespace kelm::server {
namespace {

// Suffixes of the Hertz unit, upper case, with their power of ten. SCPI reads M as milli except
// in MHZ, which is mega by long custom; MAHZ is the strict form of mega.
constexpr std::array<std::pair<std::string_view, int>, 5> kHertzSuffixes{{
    {"HZ", 0},
    {"KHZ", 3},
    {"MHZ", 6},
    {"MAHZ", 6},
    {"GHZ", 9},
}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A decimal numeric program element taken apart: its sign, its digits without the point, and
// the power of ten they are scaled by.
struct Decimal {
    bool negative = false;
    std::string digits;
    long exponent = 0;
};

// Reads the number at the start of text; returns the characters used, 0 when none form one.
std::size_t ReadDecimal(std::string_view text, Decimal& decimal) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        decimal.negative = text[at++] == '-';
    while (at < text.size() && IsDigit(text[at])) decimal.digits += text[at++];
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && IsDigit(text[at])) {
            decimal.digits += text[at++];
            --decimal.exponent;
        }
    }
    if (decimal.digits.empty()) return 0;
    // An exponent: blanks may stand around the E; without digits after it the E is a suffix.
    std::size_t used = at;
    std::size_t e = at;
    while (e < text.size() && IsBlank(text[e])) ++e;
    if (e < text.size() && (text[e] == 'e' || text[e] == 'E')) {
        std::size_t x = e + 1;
        while (x < text.size() && IsBlank(text[x])) ++x;
        bool negative = false;
        if (x < text.size() && (text[x] == '+' || text[x] == '-')) negative = text[x++] == '-';
        if (x < text.size() && IsDigit(text[x])) {
            long exponent = 0;
            for (; x < text.size() && IsDigit(text[x]); ++x)
                if (exponent < 100000) exponent = exponent * 10 + (text[x] - '0');
            decimal.exponent += negative ? -exponent : exponent;
            used = x;
        }
    }
    return used;
}

// The value, rounded once from the whole decimal text (a suffix's power of ten included), so
// that 10.24 kHz is exactly 10240.
double ValueOf(const Decimal& decimal) {
    const std::string text = decimal.digits + "e" + std::to_string(decimal.exponent);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Underflow reads as 0; overflow as infinity, refused by the caller.
        value = static_cast<long>(decimal.digits.size()) + decimal.exponent > 0 ? HUGE_VAL : 0.0;
    }
    return decimal.negative ? -value : value;
}

}  // namespace

ScpiNumber ParseScpiNumber(std::string_view text, Unit unit) {
    ScpiNumber number;
    Decimal decimal;
    const std::size_t used = ReadDecimal(text, decimal);
    if (used == 0) {
        number.failure = {ScpiError::NumericDataError, "not a number: " + std::string(text)};
        return number;
    }
    std::size_t at = used;
    while (at < text.size() && IsBlank(text[at])) ++at;
    std::string suffix;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            number.failure = {ScpiError::NumericDataError, "not a number: " + std::string(text)};
            return number;
        }
        suffix += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (!suffix.empty()) {
        if (unit == Unit::None) {
            number.failure = {ScpiError::SuffixNotAllowed, suffix};
            return number;
        }
        bool known = false;
        for (const auto& [name, power] : kHertzSuffixes) {
            if (name == suffix) {
                decimal.exponent += power;
                known = true;
            }
        }
        if (!known) {
            number.failure = {ScpiError::InvalidSuffix, suffix};
            return number;
        }
    }
    const double value = ValueOf(decimal);
    if (!std::isfinite(value)) {
        number.failure = {ScpiError::NumericDataError, "too large: " + std::string(text)};
        return number;
    }
    number.value = value;
    return number;
}

}  // namespace kelm::server
