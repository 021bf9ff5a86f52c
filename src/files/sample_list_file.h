#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/section_reader.h"

namespace kelm {

// What a sample list gives: its values in order, and how the read ended.
struct SampleListRead {
    // The values read; after a failure those read before it. At most 32767, the largest count.
    std::vector<int16_t> samples;
    // MissingValueLine: the file ends before the count line or before the count's last value
    // (line is the missing line's number); OutOfRange: the count or a value does not fit in
    // 16 bits; Open and Device as for every reader.
    ReadResult result;
};

// Reads a sample list: a plain list of values, not a section file. Line 1 holds the count n,
// lines 2 to n + 1 one value each; every line is read as ToInt16(ParseNumber(line)), so a line
// without a number reads as 0 and text after the number is passed over. A count of 0 or less
// (a section file's title line, for one) reads nothing; lines after the last value are not
// read. Lines and bounds are the line reader's, except that a lone LF ends a line too, so a list
// with LF line ends reads as one with CR LF. Never throws; a failure is the error value.
SampleListRead ReadSampleListFile(const std::string& path);

}  // namespace kelm
