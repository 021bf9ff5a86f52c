#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelm {

// Why a scan of a section file ended early.
enum class ReadError {
    None,              // read to the end
    Open,              // the file could not be opened; nothing was read
    MissingValueLine,  // a heading's value lines ran past the end of the file
    OutOfRange,        // a value did not fit in 16 bits
    Device,            // the device reported an error
};

// One heading line that a reader recognises, and the places its value lines go, in order.
struct HeadingRule {
    std::string heading;           // compared with the whole line, exactly
    std::vector<int16_t*> places;  // one per value line
};

// Scans a section file: a line equal to a heading consumes the next places.size() lines as its
// values, each stored at once as ToInt16(ParseNumber(line)); every other line is passed over.
// Values stored before a failure stay stored.
ReadError ReadSections(const std::string& path, std::span<const HeadingRule> rules);

}  // namespace kelm
