/*
 * Checks FormatResponseCsv and ParseResponseCsv on the seven-column response export. Two points
 * are written to a fixed text, also under a decimal comma locale, and read back with the complex
 * response rebuilt from gain and phase. Parse failures are reported as a problem string naming the
 * line, with no points returned.
 */
#include "files/response_csv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "decimal_comma_locale.h"

namespace kelm {
namespace {

constexpr double kPi = std::numbers::pi;

// The second point has a NaN group delay and is flagged, and its unwrapped phase is 360 degrees
// below the wrapped one.
std::vector<ResponsePoint> TwoPoints() {
    return {{.frequency_hz = 20,
             .gain_db = -0.001,
             .phase_deg = -1.5,
             .phase_unwrapped_deg = -1.5,
             .group_delay_s = 0.000186,
             .snr_db = 95.25,
             .flagged = false,
             .response = {}},
            {.frequency_hz = 3998.75,
             .gain_db = -12.5,
             .phase_deg = 170.25,
             .phase_unwrapped_deg = -189.75,
             .group_delay_s = std::numeric_limits<double>::quiet_NaN(),
             .snr_db = 12,
             .flagged = true,
             .response = {}}};
}

// The default line end is CR LF, NaN is written as nan and the flag as 0 or 1.
constexpr char kTwoPointsCsv[] =
    "frequency_hz,gain_db,phase_deg,phase_unwrapped_deg,group_delay_s,snr_db,flagged\r\n"
    "20,-0.001,-1.5,-1.5,0.000186,95.25,0\r\n"
    "3998.75,-12.5,170.25,-189.75,nan,12,1\r\n";

TEST(ResponseCsv, TheExportAndItsRoundTrip) {
    EXPECT_EQ(FormatResponseCsv(TwoPoints()), kTwoPointsCsv);
    // An empty list gives only the header, ended by the given line end.
    EXPECT_EQ(FormatResponseCsv({}, "\n"), std::string(kResponseCsvHeader) + "\n");
    // Only checked where the locale exists; the text must not change under it.
    if (auto comma = testing::DecimalCommaLocale::TryEnter()) {
        EXPECT_EQ(FormatResponseCsv(TwoPoints()), kTwoPointsCsv);
    }

    const ResponseCsv back = ParseResponseCsv(kTwoPointsCsv);
    // An empty problem string means the read succeeded.
    EXPECT_EQ(back.problem, "");
    ASSERT_EQ(back.points.size(), 2u);
    EXPECT_EQ(back.points[1].frequency_hz, 3998.75);
    EXPECT_EQ(back.points[1].phase_unwrapped_deg, -189.75);
    EXPECT_TRUE(std::isnan(back.points[1].group_delay_s));
    EXPECT_TRUE(back.points[1].flagged);
    // The response has magnitude 10^(gain/20), about 0.237 for -12.5 dB, and its angle is the
    // wrapped phase in radians, not the unwrapped one.
    EXPECT_NEAR(std::abs(back.points[1].response), std::pow(10, -12.5 / 20), 1e-12);
    EXPECT_NEAR(std::arg(back.points[1].response), 170.25 * kPi / 180, 1e-12);
    // LF line ends and no end on the last line read the same.
    const ResponseCsv lf = ParseResponseCsv(
        "frequency_hz,gain_db,phase_deg,phase_unwrapped_deg,group_delay_s,snr_db,flagged\n"
        "20,-0.001,-1.5,-1.5,0.000186,95.25,0");
    EXPECT_EQ(lf.problem, "");
    EXPECT_EQ(lf.points.size(), 1u);
    // No SNR or group delay: nan, as the export writes it.
    const ResponseCsv no_snr =
        ParseResponseCsv(std::string(kResponseCsvHeader) + "\r\n20,-0.001,-1.5,-1.5,nan,nan,1\r\n");
    EXPECT_EQ(no_snr.problem, "");
    ASSERT_EQ(no_snr.points.size(), 1u);
    EXPECT_TRUE(std::isnan(no_snr.points[0].snr_db));
}

TEST(ResponseCsv, WhatIsNoExportSaysWhere) {
    const std::string header(kResponseCsvHeader);
    const struct {
        std::string text, problem;
    } cases[] = {
        {"", "the file is empty"},
        {"frequency,gain\r\n1,2\r\n", "line 1 is not the header"},
        {header + "\r\n20,1,2,3,4,5\r\n", "line 2 is not seven numbers"},
        {header + "\r\n20,1,2,3,4,5,0,9\r\n", "line 2 is not seven numbers"},
        {header + "\r\n20,1,2,3,4,5,0\r\n20,1,2,3,4,5,2\r\n", "line 3 is not seven numbers"},
        {header + "\r\n20,1,2,3,4,5,0\r\n0,1,2,3,4,5,0\r\n", "line 3 is not seven numbers"},
        {header + "\r\n20;1;2;3;4;5;0\r\n", "line 2 is not seven numbers"},
        {header + "\r\n20,1,2,x,4,5,0\r\n", "line 2 is not seven numbers"},
        {header + "\r\n20,1,2,3,4,5,0\r\n1,0\r\n", "line 3 is not seven numbers"},
        {header + "\r\ninf,inf,inf,inf,inf,inf,0\r\n", "line 2 has a frequency, gain or phase"},
        {header + "\r\n20,1,2,3,4,5,0\r\n30,nan,2,3,4,5,0\r\n",
         "line 3 has a frequency, gain or phase that is not a finite number"},
        {header + "\r\n20,1,-inf,3,4,5,0\r\n", "line 2 has a frequency, gain or phase"},
        {header + "\r\nnan,1,2,3,4,5,0\r\n", "line 2 "},
    };
    for (const auto& c : cases) {
        const ResponseCsv read = ParseResponseCsv(c.text);
        // Only the start of the problem is compared, so a case may give just the line number or
        // part of the message; no points are kept from lines read before the fault.
        EXPECT_EQ(read.problem.substr(0, c.problem.size()), c.problem) << c.text;
        EXPECT_TRUE(read.points.empty()) << c.text;
    }
}

}  // namespace
}  // namespace kelm
