/*
 * Clearing one row of a MeasuredWave or OutputWave must zero that row up to and including index
 * 8192 and leave every other row alone. Rows -1 and 3 are outside the buffer and change nothing.
 */
#include "common/sample_buffers.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

TEST(SampleBuffers, ClearingOneRowLeavesTheOthersAndCoversSample8192) {
    MeasuredWave wave;
    for (auto& row : wave.rows) row.fill(7);
    ClearMeasuredRow(wave, 1);
    // Reading index 8192 means each row holds at least 8193 samples.
    EXPECT_EQ(wave.rows[0][8192], 7);
    EXPECT_EQ(wave.rows[1][0], 0);
    EXPECT_EQ(wave.rows[1][8192], 0);
    EXPECT_EQ(wave.rows[2][0], 7);

    OutputWave output;
    output.rows[2].fill(-3);
    ClearOutputRow(output, 2);
    for (int16_t v : output.rows[2]) ASSERT_EQ(v, 0);
}

TEST(SampleBuffers, RowOutsideTheBufferIsIgnored) {
    OutputWave wave;
    wave.rows[0].fill(5);
    ClearOutputRow(wave, -1);
    ClearOutputRow(wave, 3);
    EXPECT_EQ(wave.rows[0][0], 5);
}

}  // namespace
}  // namespace kelm
