/*
 * Pins down the text forms used in section files: FormatValue for 16-bit samples,
 * FormatDerivedValue and FormatSingle for doubles and floats, ParseNumber for the longest leading
 * number of a line, and ParseInt16 and ToInt16 for turning it into a 16-bit value. Each
 * ParseNumber case is also checked to give through ParseInt16 what ToInt16 gives for the parsed
 * value. The last test repeats some conversions under a decimal comma locale to show that no
 * output byte and no parse result changes.
 */
#include "files/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <optional>

#include "decimal_comma_locale.h"
#include "files/section_writer.h"

namespace kelm {
namespace {

// Turns ParseInt16's flag and out value into an optional so cases can compare against nullopt.
std::optional<int16_t> Int16Of(std::string_view text) {
    int16_t value = 0;
    if (!ParseInt16(text, value)) return std::nullopt;
    return value;
}

TEST(FormatValueTest, BlankBeforeNonNegativeValuesMinusBeforeNegativeOnes) {
    const struct {
        int16_t value;
        const char* text;
    } cases[] = {
        {0, " 0"},         {16, " 16"}, {49, " 49"}, {8191, " 8191"},
        {32767, " 32767"}, {-1, "-1"},  {-8, "-8"},  {-32768, "-32768"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatValue(c.value), c.text) << c.value;
}

TEST(FormatDerivedValueTest, PlainDecimalToFifteenSignificantDigits) {
    // Up to 15 significant digits, with an exponent form when needed: 1e15 needs 16 digits so it
    // becomes 1e+15, and 0.00001 is below 1e-4 so it becomes 1e-05. 0.1 + 0.2 is
    // 0.30000000000000004, which rounds to 0.3 at 15 digits. Negative zero and negative NaN lose
    // their sign.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {7168.0, "7168"},
        {3.5, "3.5"},
        {-3072.0, "-3072"},
        {2800.0, "2800"},
        {0.0, "0"},
        {-0.0, "0"},
        {0.1 + 0.2, "0.3"},
        {2800.0000000000005, "2800"},
        {1.0 / 3.0, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1e+15"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {-std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDerivedValue(c.value), c.text) << c.value;
}

TEST(FormatSingleTest, PlainDecimalOfSevenSignificantDigitsWithoutExponent) {
    // Seven significant digits but never an exponent: digits past the seventh become zeros in
    // large values, as 123456789 gives 123456800, and small values get leading zeros. Negative
    // zero loses its sign.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {30000.0f, "30000"},
        {-20000.0f, "-20000"},
        {0.0f, "0"},
        {-0.0f, "0"},
        {937.5f, "937.5"},
        {-117.1875f, "-117.1875"},
        {29.296875f, "29.29688"},  // rounded to seven digits
        {30720000.0f, "30720000"},
        {0.028610229f, "0.02861023"},
        {1234567.8f, "1234568"},
        {123456789.0f, "123456800"},  // zeros, not an exponent, past seven digits
        {0.01f, "0.01"},              // 0.0099999998: the rounding carries into a new digit
        {1e-7f, "0.0000001"},         // no exponent below one either
        {-1.5e-5f, "-0.000015"},
        {3.4028235e38f, "340282300000000000000000000000000000000"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSingle(c.value), c.text) << c.text;
}

TEST(ParseNumberTest, ReadsTheLongestLeadingNumber) {
    // Blanks, tabs and newlines inside a number are skipped, so 4 9 reads 49; a comma, a second
    // point or any other byte ends it. D works like E for the exponent. &H and &O read hex and
    // octal digits, but no sign may precede them. Text with no leading number reads 0.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"", 0},
        {" 49", 49},
        {"-8", -8},
        {"+7", 7},
        {"4 9", 49},
        {"\t1\n2 3", 123},
        {" 120,-8, 8191", 120},
        {"1.5e1", 15},
        {"1.5E1", 15},
        {"1.5d1", 15},
        {"25D-1", 2.5},
        {"1e+2", 100},
        {"1e", 1},  // exponent letter without digits ends the number before it
        {"1e+", 1},
        {"2.5x", 2.5},
        {"1.2.3", 1.2},
        {".5", 0.5},
        {"5.", 5},
        {"-", 0},
        {".", 0},
        {"-.e5", 0},
        {"[Data]", 0},
        {"abc12", 0},
        {"e5", 0},
        {"-2.5", -2.5},
        {"0.05", 0.05},
        {"000123", 123},
        {"0.000", 0},
        {"123456789012345678", 123456789012345678.0},
        {"1e-400", 0},
        {"&H1F", 31},
        {"&h ff", 255},
        {"&O17", 15},
        {"&o8", 0},  // 8 is no octal digit
        {"&H", 0},
        {"&X1", 0},
        {"-&H1", 0},
        {"\xc3\xa9"
         "5",
         0},  // bytes above 127 end a number like any other letter
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ParseNumber(c.text), c.value) << c.text;
        // ParseInt16 must agree with rounding the parsed double: 2.5x parses to 2.5, and both give
        // 2 by rounding half to even.
        EXPECT_EQ(Int16Of(c.text), ToInt16(c.value)) << c.text;
    }
}

TEST(ParseNumberTest, ExponentsBeyondADoubleGiveInfinityThatNo16BitValueAccepts) {
    // Exponents past the double range overflow to infinity, which ToInt16 rejects, and tiny ones
    // underflow to 0, which it accepts.
    EXPECT_EQ(ParseNumber("1e400"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(ParseNumber("-1D99999999999999999999"), -std::numeric_limits<double>::infinity());
    EXPECT_FALSE(ToInt16(ParseNumber("9e999")).has_value());
    EXPECT_EQ(ToInt16(ParseNumber("9e-999")), int16_t{0});
}

TEST(ParseInt16Test, WholeNumbersAtTheEdgesOfSixteenBits) {
    // 9999999999 is past 32 bits too and still fails rather than wrapping into range; leading
    // zeros and a trailing blank are accepted.
    const struct {
        const char* text;
        std::optional<int16_t> value;
    } cases[] = {
        {" 32767", 32767},
        {"-32768", -32768},
        {" 32768", std::nullopt},
        {"-32769", std::nullopt},
        {"999999999", std::nullopt},
        {"9999999999", std::nullopt},
        {"0000000000000000000012", 12},
        {" 1 ", 1},
        {"+0", 0},
        {"-0", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Int16Of(c.text), c.value) << c.text;
}

TEST(ToInt16Test, RoundsHalvesToEvenAndFailsOutsideSixteenBits) {
    // Halves round to the nearest even value, so the edges depend on the rounding direction:
    // 32767.5 rounds to 32768 and fails, -32768.5 rounds to -32768 and passes, -32768.6 rounds to
    // -32769 and fails. NaN and infinities fail.
    const struct {
        double value;
        std::optional<int16_t> result;
    } cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-2.5, -2},
        {-1.5, -2},
        {2.4999, 2},
        {2.5001, 3},
        {-7.6, -8},
        {32767.4, 32767},
        {32767.5, std::nullopt},
        {32768, std::nullopt},
        {-32768.5, -32768},
        {-32768.6, std::nullopt},
        {-32769, std::nullopt},
        {1e300, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {-std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ToInt16(c.value), c.result) << c.value;
}

TEST(NumberTextLocaleTest, DecimalCommaLocaleChangesNoByte) {
    // The reference text is made before the locale changes, in the process's starting locale.
    const std::string head_before = CreationLine({2024, 2, 29, 7, 5, 9});
    std::string text_before;
    for (int16_t v : {int16_t{-32768}, int16_t{0}, int16_t{1234}, int16_t{32767}}) {
        text_before += FormatValue(v);
    }

    const auto locale = testing::DecimalCommaLocale::TryEnter();
    // Skips rather than fails when the locale is missing; the assert then proves the decimal point
    // really is a comma.
    if (!locale) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    ASSERT_EQ(std::localeconv()->decimal_point[0], ',');

    std::string text_after;
    for (int16_t v : {int16_t{-32768}, int16_t{0}, int16_t{1234}, int16_t{32767}}) {
        text_after += FormatValue(v);
    }
    EXPECT_EQ(text_after, text_before);
    EXPECT_EQ(FormatDerivedValue(117.1875), "117.1875");
    EXPECT_EQ(FormatSingle(-29.296875f), "-29.29688");
    EXPECT_EQ(CreationLine({2024, 2, 29, 7, 5, 9}), head_before);
    EXPECT_DOUBLE_EQ(ParseNumber("2.5"), 2.5);
    // A comma ends the number in this locale too, so 2,5 reads 2.
    EXPECT_DOUBLE_EQ(ParseNumber("2,5"), 2);
    EXPECT_DOUBLE_EQ(ParseNumber("1.25e2"), 125);
    EXPECT_DOUBLE_EQ(ParseNumber("3.14159265358979"), 3.14159265358979);
    EXPECT_EQ(ToInt16(ParseNumber("-2.5")), int16_t{-2});
}

}  // namespace
}  // namespace kelm
