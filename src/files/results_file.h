#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/acquisition_settings.h"
#include "files/file_result.h"

namespace kelm {

// A results file as SAVE writes it: the six settings of its head and the three channels of its
// data section, 8192 samples each. The counts are the file's numbers unchanged; the sample rate
// stays a card code (SampleRateTable gives its rate; a code outside the table is no rate and
// the caller decides what that means).
struct ResultsFile {
    AcquisitionSettings settings;
    std::vector<int16_t> output;  // first column: the output channel as read back
    std::vector<int16_t> a;       // second column: channel A
    std::vector<int16_t> b;       // third column: channel B
};

struct ResultsRead {
    // Beside the section reader's failures: NoData (no "[Data]" line: a settings file, or no
    // section file at all), ShortData (fewer than 8192 lines after "[Data]") and TooFewColumns
    // (a data line of fewer than three values: a waveform file, for one). For ShortData,
    // MissingValueLine and NoData the line is the number of lines the file has.
    ReadResult result;
    // Complete only when the result is ok; on failure nothing in it is to be used.
    ResultsFile results;
};

// Reads a results file by the reading rule of every section file (section_reader.h): the four
// settings sections, and "[Data]" taking the next 8192 lines, each three values joined by commas
// (blanks around them ignored, a fourth one and anything after it passed over).
// Never throws; a failure is the error value.
ResultsRead ReadResultsFile(const std::string& path);

}  // namespace kelm
