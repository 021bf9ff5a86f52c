/*
 * Checks RecordingAverage, which sums paired A and B recordings sample by sample. It gives their
 * means as doubles or rounded to int16, with full-scale values kept intact.
 */
#include "analysis/recording_average.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelm::analysis {
namespace {

TEST(RecordingAverage, MeansEachSampleAndRoundsHalvesToEven) {
    RecordingAverage average(4);
    EXPECT_EQ(average.count(), 0);
    EXPECT_EQ(average.RoundedMeanA(), std::vector<int16_t>(4, 0));
    const std::vector<int16_t> a1 = {1, -3, 32767, -32768}, a2 = {2, -2, 32767, -32768};
    const std::vector<int16_t> b1 = {0, 5, 7, 100}, b2 = {1, 6, 8, -100};
    average.Add(a1, b1);
    average.Add(a2, b2);
    EXPECT_EQ(average.count(), 2);
    EXPECT_EQ(average.MeanA(), (std::vector<double>{1.5, -2.5, 32767, -32768}));
    EXPECT_EQ(average.MeanB(), (std::vector<double>{0.5, 5.5, 7.5, 0}));
    // Halves go to even: 1.5 to 2, -2.5 to -2, 5.5 to 6, 7.5 to 8, 0.5 to 0.
    EXPECT_EQ(average.RoundedMeanA(), (std::vector<int16_t>{2, -2, 32767, -32768}));
    EXPECT_EQ(average.RoundedMeanB(), (std::vector<int16_t>{0, 6, 8, 0}));
    // A short recording adds to the samples it has.
    const std::vector<int16_t> short_a = {4};
    average.Add(short_a, short_a);
    // Sample 1 gets nothing from the short recording, yet it is still divided by the count of 3:
    // (-3 - 2) / 3.
    EXPECT_EQ(average.MeanA()[0], 7.0 / 3);
    EXPECT_EQ(average.MeanA()[1], -5.0 / 3);
}

}  // namespace
}  // namespace kelm::analysis
