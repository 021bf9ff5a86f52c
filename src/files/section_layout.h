#pragma once

#include <string_view>

namespace kelm {

// The fixed lines of every section file, spelled once for the writer and every reader. Heading
// lines are matched whole and exactly: case and blanks count.
inline constexpr std::string_view kTitleLine = "Kelm Output file ";  // ends with one blank
inline constexpr std::string_view kSampleRateHeading = "[SampleRate]";
inline constexpr std::string_view kLoopCountHeading = "[LoopCount]";
inline constexpr std::string_view kMemoryBlockHeading = "[MemoryBlock]";
inline constexpr std::string_view kChannelInHeading = "[Channelin]";  // lower-case "in"
inline constexpr std::string_view kDataHeading = "[Data]";

}  // namespace kelm
