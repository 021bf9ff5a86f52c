#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/acquisition_settings.h"
#include "files/file_result.h"

namespace kelm {

// One heading line that a reader recognises, and the places its value lines go, in order.
struct HeadingRule {
    std::string heading;           // compared with the whole line, exactly
    std::vector<int16_t*> places;  // one per value; a null place takes the value nowhere
    bool* stored = nullptr;        // when set: made true once all of the heading's values are in
    // Values on each value line, joined by commas: the heading has places.size() / columns
    // value lines. With one, the whole line is the value (a second column is passed over).
    int columns = 1;
    // What it is when the file ends before the heading's last value line.
    ReadError when_short = ReadError::MissingValueLine;
};

// The four settings sections of a head ("[SampleRate]", "[LoopCount]", "[MemoryBlock]",
// "[Channelin]") into the fields of a record.
std::vector<HeadingRule> SettingsRules(AcquisitionSettings& settings);

// Scans a section file: a line equal to a heading consumes the heading's value lines, each value
// stored at once as ToInt16(ParseNumber(text)); every other line is passed over. Values stored
// before a failure stay stored. line_count, when given, receives the number of lines the file has
// after a read to the end.
ReadResult ReadSections(const std::string& path, std::span<const HeadingRule> rules,
                        int* line_count = nullptr);

}  // namespace kelm
