#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/number_text.h"

namespace kelm::testing {

// Three channels that tell columns, signs and sample indices apart, with both ends of the range.
inline int16_t OutputSample(int i) { return static_cast<int16_t>(i == 1 ? -32768 : 8191 - i); }
inline int16_t ChannelASample(int i) { return static_cast<int16_t>(i == 2 ? 32767 : -i); }
inline int16_t ChannelBSample(int i) { return static_cast<int16_t>((i * 37) % 20000 - 10000); }

// The bytes of a results file as SAVE writes it (CR LF, FormatValue texts), with `lines` data
// lines and the sample-rate code `rate_code`.
inline std::string ResultsFileBytes(int16_t rate_code, int lines = 8192) {
    std::string bytes = "Kelm Output file \r\nCreated:02-03-2001 04:05:06 \r\n";
    const int16_t head[] = {rate_code, 1, 0, 7, 1, 1};
    const char* headings[] = {"[SampleRate]", "[LoopCount]", "[MemoryBlock]",
                              nullptr,        "[Channelin]", nullptr};
    for (int k = 0; k < 6; ++k) {
        if (headings[k] != nullptr) bytes += std::string(headings[k]) + "\r\n";
        bytes += FormatValue(head[k]) + "\r\n";
    }
    bytes += "[Data]\r\n";
    for (int i = 0; i < lines; ++i) {
        bytes += FormatValue(OutputSample(i)) + "," + FormatValue(ChannelASample(i)) + "," +
                 FormatValue(ChannelBSample(i)) + "\r\n";
    }
    return bytes;
}

}  // namespace kelm::testing
