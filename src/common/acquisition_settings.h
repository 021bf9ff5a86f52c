#pragma once

#include <cstdint>

namespace kelm {

// The six acquisition settings, in the order they stand in the head of every section file.
struct AcquisitionSettings {
    int16_t SampleRateCode = 0;    // a code of SampleRateTable; 0 before any is chosen
    int16_t LoopCount = 0;         // measurement loops
    int16_t MemoryBlockStart = 0;  // first card memory block (1024 samples each)
    int16_t MemoryBlockEnd = 0;    // end block; (end - start) blocks are measured
    int16_t ChannelInA = 0;        // 1: channel A input enabled, 0: off (never sent to the card)
    int16_t ChannelInB = 0;        // 1: channel B input enabled, 0: off (never sent to the card)

    friend bool operator==(const AcquisitionSettings&, const AcquisitionSettings&) = default;
};

// What a first settings file holds, and what the network instrument's *RST sets: 10.24 kHz, the
// whole 8192-sample memory (blocks 0 to 8) played twice so that the second pass is in steady
// state, both channels on.
inline constexpr AcquisitionSettings kFirstSettings{49, 2, 0, 8, 1, 1};

}  // namespace kelm
