/*
 * Checks each rate-table entry three ways. Its kilohertz text must match its hertz, and its code's
 * decade and divider must give that same hertz. Both lookups must return that entry, while unknown
 * codes and texts give null.
 */
#include "files/sample_rate_table.h"

#include <gtest/gtest.h>

#include <string>

#include "files/number_text.h"

namespace kelm {
namespace {

TEST(SampleRateTableTest, HertzIsTheListTextInKilohertzAndLookupsFindEachEntry) {
    for (const SampleRateEntry& entry : SampleRateTable) {
        const std::string text(entry.text);
        EXPECT_DOUBLE_EQ(entry.hertz, ParseNumber(text) * 1000.0) << text;
        // The code's decade and divider give the same rate: 2048 kHz / 10^(decade-1) / 2^divider.
        const int decade = entry.code >> 4, divider = entry.code & 0xF;
        int hertz = 2048000 >> divider;
        for (int d = 1; d < decade; ++d) hertz /= 10;
        EXPECT_EQ(entry.hertz, hertz) << text;
        EXPECT_EQ(SampleRateByCode(entry.code), &entry) << text;
        EXPECT_EQ(SampleRateByText(entry.text), &entry) << text;
    }
    EXPECT_EQ(SampleRateByCode(0), nullptr);
    EXPECT_EQ(SampleRateByCode(0x34), nullptr);
    // A text lookup compares the text, so "10.240" finds nothing even though it has the value
    // 10.24.
    EXPECT_EQ(SampleRateByText("10.240"), nullptr);
    EXPECT_EQ(SampleRateByText(""), nullptr);
}

}  // namespace
}  // namespace kelm
