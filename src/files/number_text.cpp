#include "files/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

namespace kelm {

namespace {

// Blanks, tabs and line feeds count for nothing anywhere in a number's text ("4 9" is 49).
bool IsIgnored(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Walks the text and steps over the characters that count for nothing.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) { Skip(); }
    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
    void Advance() {
        ++pos_;
        Skip();
    }

private:
    void Skip() {
        while (pos_ < text_.size() && IsIgnored(text_[pos_])) ++pos_;
    }
    std::string_view text_;
    std::size_t pos_ = 0;
};

// "&H1F" and "&O17": whole unsigned numbers in hexadecimal or octal. Too many digits for a double
// give infinity, which no 16-bit conversion accepts.
double ParseRadixNumber(Cursor& cursor) {
    const char kind = cursor.Peek();
    const int radix = (kind == 'H' || kind == 'h') ? 16 : (kind == 'O' || kind == 'o') ? 8 : 0;
    if (radix == 0) return 0.0;
    cursor.Advance();
    double value = 0.0;
    for (;;) {
        const char c = cursor.Peek();
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (radix == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (radix == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0 || digit >= radix) break;
        value = value * radix + digit;
        cursor.Advance();
    }
    return value;
}

// The shape of nearly every value line of a file: blanks, an optional sign, up to nine digits,
// blanks, nothing else. Read without the general machinery; anything else returns false.
[[gnu::always_inline]] inline bool ParseShortWhole(std::string_view text, long& value) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsIgnored(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const std::size_t first_digit = i;
    long whole = 0;
    while (i < n && IsDigit(text[i]) && i - first_digit < 9) whole = whole * 10 + (text[i++] - '0');
    if (i == first_digit) return false;
    while (i < n && IsIgnored(text[i])) ++i;
    if (i != n) return false;
    value = negative ? -whole : whole;
    return true;
}

}  // namespace

std::string FormatValue(int16_t value) {
    char text[8];
    char* first = text;
    if (value >= 0) *first++ = ' ';
    const auto result = std::to_chars(first, text + sizeof text, static_cast<int>(value));
    return std::string(text, result.ptr);
}

std::string FormatDerivedValue(double value) {
    // to_chars would give "-nan" for a NaN with its sign bit set.
    if (std::isnan(value)) return "nan";
    // -0 arises from a negative zero loop count; it is shown as 0.
    if (value == 0.0) value = 0.0;
    std::array<char, 64> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::general, 15);
    return std::string(text.data(), result.ptr);
}

std::string FormatSingle(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0.0f) return "0";
    std::array<char, 32> text{};
    const auto written =
        std::to_chars(text.data(), text.data() + text.size(), static_cast<double>(value),
                      std::chars_format::scientific, 6);
    const std::string_view scientific(text.data(), written.ptr);  // "-9.375000e+02"
    const bool negative = scientific.front() == '-';
    const std::string_view mantissa = scientific.substr(negative ? 1 : 0);
    const std::size_t e = mantissa.find('e');
    std::string digits;
    for (char c : mantissa.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int exponent = 0;
    std::from_chars(mantissa.data() + e + 1 + (mantissa[e + 1] == '+' ? 1 : 0),
                    mantissa.data() + mantissa.size(), exponent);

    // The seven digits written out around the point.
    std::string plain = negative ? "-" : "";
    if (exponent < 0) {
        plain += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (digits.size() <= static_cast<std::size_t>(exponent) + 1) {
        plain += digits + std::string(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
    } else {
        plain += digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
                 digits.substr(static_cast<std::size_t>(exponent) + 1);
    }
    return plain;
}

double ParseNumber(std::string_view text) {
    Cursor cursor(text);
    if (cursor.Peek() == '&') {
        cursor.Advance();
        return ParseRadixNumber(cursor);
    }

    bool negative = false;
    if (cursor.Peek() == '+' || cursor.Peek() == '-') {
        negative = cursor.Peek() == '-';
        cursor.Advance();
    }

    // The mantissa's digits without the point; leading zeros are dropped, so `digits` starts
    // with the first significant digit and `point_shift` says where the point stands.
    std::string digits;
    bool any_digit = false;
    long long integer_digits = 0;  // significant digits before the point
    long long leading_fraction_zeros = 0;
    while (IsDigit(cursor.Peek())) {
        any_digit = true;
        if (!digits.empty() || cursor.Peek() != '0') {
            digits.push_back(cursor.Peek());
            ++integer_digits;
        }
        cursor.Advance();
    }
    if (cursor.Peek() == '.') {
        cursor.Advance();
        while (IsDigit(cursor.Peek())) {
            any_digit = true;
            if (digits.empty() && cursor.Peek() == '0') {
                ++leading_fraction_zeros;
            } else {
                digits.push_back(cursor.Peek());
            }
            cursor.Advance();
        }
    }
    if (!any_digit) return 0.0;

    // The exponent counts only when digits follow its letter (and optional sign). It is read
    // with saturation: beyond a million the value is infinite or zero either way.
    long long exponent = 0;
    const char letter = cursor.Peek();
    if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
        Cursor after = cursor;
        after.Advance();
        bool exponent_negative = false;
        if (after.Peek() == '+' || after.Peek() == '-') {
            exponent_negative = after.Peek() == '-';
            after.Advance();
        }
        if (IsDigit(after.Peek())) {
            while (IsDigit(after.Peek())) {
                if (exponent < 1'000'000) exponent = exponent * 10 + (after.Peek() - '0');
                after.Advance();
            }
            if (exponent_negative) exponent = -exponent;
        }
    }

    if (digits.empty()) return negative ? -0.0 : 0.0;

    // The value is 0.DIGITS times 10^(integer_digits - leading_fraction_zeros + exponent).
    const long long decimal_exponent = integer_digits - leading_fraction_zeros + exponent;
    double value = 0.0;
    if (decimal_exponent > 400) {
        value = std::numeric_limits<double>::infinity();
    } else if (decimal_exponent < -400) {
        value = 0.0;
    } else {
        std::string normal = "0.";
        normal += digits;
        normal += 'e';
        normal += std::to_string(decimal_exponent);
        const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), value,
                                            std::chars_format::scientific);
        if (result.ec == std::errc::result_out_of_range) {
            value = decimal_exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        }
    }
    return negative ? -value : value;
}

bool ParseInt16(std::string_view text, int16_t& value) {
    long whole = 0;
    if (ParseShortWhole(text, whole)) {
        if (whole < -32768 || whole > 32767) return false;
        value = static_cast<int16_t>(whole);
        return true;
    }
    const std::optional<int16_t> rounded = ToInt16(ParseNumber(text));
    if (!rounded) return false;
    value = *rounded;
    return true;
}

}  // namespace kelm
