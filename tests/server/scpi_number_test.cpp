/*
 * Tests ParseScpiNumber, which turns SCPI decimal text with an optional unit suffix into a double
 * or a ScpiError. The expected unit passed in decides whether a suffix is accepted. One table
 * covers signed, fractional, exponent and suffixed forms and the ways they fail. A second test
 * checks that the point stays the decimal separator under a German numeric locale.
 */
#include "server/scpi_number.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string_view>

namespace kelm::server {
namespace {

struct NumberCase {
    std::string_view text;
    Unit unit;
    // The unit is what the caller expects: with Unit::None any suffix gives SuffixNotAllowed.
    ScpiError error;
    double value;
};

TEST(ScpiNumberTest, DecimalFormsAndSuffixes) {
    // Suffix prefixes scale the value by the text's case-insensitive spelling, so "2.048 MHz" and
    // "2.048 mahz" both give 2048000. "1e" with Hertz treats the bare E as a suffix, which Hertz
    // does not accept. An exponent that underflows is taken as 0, while "1e99999" overflows and is
    // refused. "1 k Hz" fails because the prefix and unit are split.
    const NumberCase cases[] = {
        {"1000", Unit::None, ScpiError::None, 1000},
        {"1e3", Unit::None, ScpiError::None, 1000},
        {"+1.5E+3", Unit::None, ScpiError::None, 1500},
        {"1.5 e 3", Unit::None, ScpiError::None, 1500},
        {".5", Unit::None, ScpiError::None, 0.5},
        {"5.", Unit::None, ScpiError::None, 5},
        {"-20000", Unit::None, ScpiError::None, -20000},
        {"-0", Unit::None, ScpiError::None, 0},
        {"1 kHz", Unit::Hertz, ScpiError::None, 1000},
        {"10.24KHZ", Unit::Hertz, ScpiError::None, 10240},  // exactly, from the decimal text
        {"2.048 MHz", Unit::Hertz, ScpiError::None, 2048000},
        {"2.048 mahz", Unit::Hertz, ScpiError::None, 2048000},
        {"50 Hz", Unit::Hertz, ScpiError::None, 50},
        {"1e-3 GHz", Unit::Hertz, ScpiError::None, 1e6},
        {"1e-99999", Unit::None, ScpiError::None, 0},
        {"1 kV", Unit::Hertz, ScpiError::InvalidSuffix, 0},
        {"1 Hz", Unit::None, ScpiError::SuffixNotAllowed, 0},
        {"1e", Unit::Hertz, ScpiError::InvalidSuffix, 0},  // E without digits is a suffix
        {"", Unit::None, ScpiError::NumericDataError, 0},
        {"-", Unit::None, ScpiError::NumericDataError, 0},
        {".", Unit::None, ScpiError::NumericDataError, 0},
        {"abc", Unit::None, ScpiError::NumericDataError, 0},
        {"1.2.3", Unit::None, ScpiError::NumericDataError, 0},
        {"1,5", Unit::None, ScpiError::NumericDataError, 0},
        {"1e99999", Unit::None, ScpiError::NumericDataError, 0},
        {"1 k Hz", Unit::Hertz, ScpiError::NumericDataError, 0},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const ScpiNumber number = ParseScpiNumber(c.text, c.unit);
        EXPECT_EQ(number.failure.error, c.error);
        if (c.error == ScpiError::None) {
            // The comparison is exact, so "10.24KHZ" must come out as exactly 10240, not a rounded
            // product.
            EXPECT_EQ(number.value, c.value);
        }
    }
}

TEST(ScpiNumberTest, ThePointIsTheSeparatorWhateverTheLocale) {
    // The returned name is copied at once, because a later setlocale call may overwrite the buffer
    // it points to.
    const char* kept = std::setlocale(LC_NUMERIC, nullptr);
    const std::string previous = kept != nullptr ? kept : "C";
    // Hosts without this locale installed skip the test rather than fail it.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE locale";
    EXPECT_EQ(ParseScpiNumber("10.24 kHz", Unit::Hertz).value, 10240);
    EXPECT_EQ(ParseScpiNumber("10,24", Unit::None).failure.error, ScpiError::NumericDataError);
    // The caller's locale is restored so later tests in the same process parse under it. The
    // EXPECTs above do not return early, so this line always runs.
    std::setlocale(LC_NUMERIC, previous.c_str());
}

}  // namespace
}  // namespace kelm::server
