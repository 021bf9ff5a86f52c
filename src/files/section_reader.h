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

// How a read ended, with what a user needs to find the fault.
struct ReadResult {
    ReadError error = ReadError::None;
    int line = 0;          // the failing line, from 1; 0 for None and Open
    std::string value;     // OutOfRange: the value line as the file has it (at most 64 bytes)
    int system_error = 0;  // Open and Device: the errno the system gave, 0 when it gave none

    bool ok() const { return error == ReadError::None; }
};

// One heading line that a reader recognises, and the places its value lines go, in order.
struct HeadingRule {
    std::string heading;           // compared with the whole line, exactly
    std::vector<int16_t*> places;  // one per value line
    bool* stored = nullptr;        // when set: made true once all of the heading's values are in
};

// Scans a section file: a line equal to a heading consumes the next places.size() lines as its
// values, each stored at once as ToInt16(ParseNumber(line)); every other line is passed over.
// Values stored before a failure stay stored.
ReadResult ReadSections(const std::string& path, std::span<const HeadingRule> rules);

}  // namespace kelm
