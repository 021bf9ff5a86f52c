/*
 * Zeroes one row of either sample buffer through one shared helper, which ignores rows outside the
 * buffer.
 */
#include "common/sample_buffers.h"

namespace kelm {

namespace {

void ClearRow(SampleBuffer& buffer, int row) {
    if (row < 0 || row >= kBufferRows) return;
    buffer.rows[static_cast<std::size_t>(row)].fill(0);
}

}  // namespace

void ClearOutputRow(OutputWave& wave, int row) { ClearRow(wave, row); }
void ClearMeasuredRow(MeasuredWave& wave, int row) { ClearRow(wave, row); }

}  // namespace kelm
