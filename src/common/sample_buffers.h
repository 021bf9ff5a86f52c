#pragma once

#include <array>
#include <cstdint>

namespace kelm {

inline constexpr int kBufferRows = 3;
// Samples 0 to 8192 exist in every row; transfers and files use 0 to 8191 only.
inline constexpr int kBufferSamples = 8193;
inline constexpr int kTransferSamples = 8192;

// Row roles, shared by the card transfers and the results file.
inline constexpr int kChannelARow = 0;
inline constexpr int kChannelBRow = 1;
inline constexpr int kOutputRow = 2;

using SampleRow = std::array<int16_t, kBufferSamples>;

struct SampleBuffer {
    std::array<SampleRow, kBufferRows> rows{};
};

// Two distinct types so that a download can only read the output wave and an upload can only
// write the measured wave.
struct OutputWave : SampleBuffer {};
struct MeasuredWave : SampleBuffer {};

// Set samples 0 to 8192 of one row to 0. A row outside 0 to 2 is ignored.
void ClearOutputRow(OutputWave& wave, int row);
void ClearMeasuredRow(MeasuredWave& wave, int row);

}  // namespace kelm
