/*
 * Checks ParseLimitMask, which reads CSV rows of frequency, minimum and maximum gain, and
 * JudgeMask, which tests response points against the parsed mask. Malformed text must give a
 * problem message that names its line, along with an empty mask. A valid mask then checks three
 * things: bounds interpolated between rows in log frequency, points outside the mask's span left
 * unjudged, and each failure reporting the limit it broke.
 */
#include "analysis/limit_mask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kelm::analysis {
namespace {

TEST(LimitMask, BadFilesAreRefusedWithTheirLine) {
    struct Case {
        const char* name;
        const char* text;
        const char* problem;
    };
    const Case cases[] = {
        {"empty", "", "the mask has no rows"},
        {"header only", "frequency_hz,min_db,max_db\r\n", "the mask has no rows"},
        {"a word for a bound", "frequency_hz,min_db,max_db\n100,-1,1\n200,low,1\n",
         "line 3: a bound is neither empty nor a number"},
        {"infinity", "100,-1,inf\n", "line 1: a bound is neither empty nor a number"},
        {"frequency zero", "0,-1,1\n", "line 1: the frequency is not a number above 0"},
        {"frequency empty", ",-1,1\n", "line 1: the frequency is not a number above 0"},
        {"falling frequency", "100,-1,1\n1000,-2,1\n500,-3,1\n",
         "line 3: the frequency does not rise"},
        {"repeated frequency", "100,-1,1\n100,-2,1\n", "line 2: the frequency does not rise"},
        {"min above max", "100,-1,1\n200,2,1\n", "line 2: min_db is above max_db"},
        {"no bound", "100,,\n", "line 1: neither bound is given"},
        {"two fields", "100,-1\n", "line 1: not three fields"},
        {"decimal comma", "100,\"-1,5\",1\n", "line 1: not three fields"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LimitMaskRead read = ParseLimitMask(c.text);
        // rfind with position 0 only matches at the start, so this checks that the message begins
        // with the expected text and lets the parser add detail after it.
        EXPECT_EQ(read.problem.rfind(c.problem, 0), 0u) << read.problem;
        EXPECT_TRUE(read.mask.rows.empty());
    }
    // A good mask may have CRLF endings, a blank line, a plus sign, spaces around a number,
    // scientific notation and a missing final newline. The second row's empty max_db must come
    // back as no value.
    const LimitMaskRead good =
        ParseLimitMask("frequency_hz,min_db,max_db\r\n20,-1,+1\r\n\r\n1e3, -4 ,");
    ASSERT_EQ(good.problem, "");
    ASSERT_EQ(good.mask.rows.size(), 2u);
    EXPECT_EQ(good.mask.rows[1].frequency_hz, 1000.0);
    EXPECT_EQ(good.mask.rows[1].min_db, -4.0);
    EXPECT_FALSE(good.mask.rows[1].max_db.has_value());
}

// Builds a point with only frequency and gain set, leaving the other fields at their defaults.
ResponsePoint Point(double f, double gain_db) {
    ResponsePoint p;
    p.frequency_hz = f;
    p.gain_db = gain_db;
    return p;
}

TEST(LimitMask, BoundsAreInterpolatedInLogFrequencyWhereBothRowsGiveThem) {
    const LimitMask mask =
        ParseLimitMask("frequency_hz,min_db,max_db\n100,-1,1\n1000,-3,\n10000,-13,-10\n").mask;
    struct Case {
        const char* name;
        double f, gain_db;
        bool judged, fails;
        double limit_db;  // of the failure
    };
    // Halfway in log frequency from 100 to 1000 Hz is 316.2 Hz: min -2 there.
    const double mid = std::sqrt(100.0 * 1000.0);
    // In the NaN case, 500 Hz lies log10(5) = 0.699 of the way through the decade, so the min is
    // -1 - 2 * 0.699 = -2.398. A NaN gain fails against that min.
    const Case cases[] = {
        {"below the first row", 50, -40, false, false, 0},
        {"above the last row", 20000, 10, false, false, 0},
        {"on the first row, inside", 100, 0.5, true, false, 0},
        {"on the first row, over the max", 100, 1.5, true, true, 1},
        {"between rows, over the min", mid, -1.9, true, false, 0},
        {"between rows, under the min", mid, -2.1, true, true, -2},
        {"between rows, no max where one row has none", mid, 30, true, false, 0},
        {"on a row without a max", 1000, 5, true, false, 0},
        {"on the last row, over its max", 10000, -9, true, true, -10},
        {"a gain that is no number", 500, NAN, true, true, -1 - 2 * std::log10(5.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ResponsePoint> points{Point(c.f, c.gain_db)};
        const MaskVerdict v = JudgeMask(mask, points);
        // judged counts only points within the mask's span. The 50 Hz and 20 kHz points give 0
        // judged and still pass.
        EXPECT_EQ(v.judged, c.judged ? 1 : 0);
        EXPECT_EQ(v.pass, !c.fails);
        ASSERT_EQ(v.failures.size(), c.fails ? 1u : 0u);
        if (c.fails) {
            EXPECT_NEAR(v.failures[0].limit_db, c.limit_db, 1e-9);
            EXPECT_EQ(v.failures[0].frequency_hz, c.f);
        }
    }
}

}  // namespace
}  // namespace kelm::analysis
