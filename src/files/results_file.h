#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/acquisition_settings.h"

namespace kelm {

// Why reading a results file failed. Each failure names what a user can check.
enum class ResultsReadError {
    None,
    Open,              // the file cannot be opened: missing, a folder or a device, no access
    MissingValueLine,  // a settings heading is the last line, its value lines are missing
    NoData,            // no "[Data]" line: a settings file, or no section file at all
    ShortData,         // fewer than 8192 lines after "[Data]"
    NotThreeColumns,   // a data line holds fewer than three values: a waveform file, for one
    OutOfRange,        // a value does not fit in 16 bits
    Device,            // the device reported an error while reading
};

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
    ResultsReadError error = ResultsReadError::None;
    // The 1-based line where reading failed; for ShortData, MissingValueLine and NoData the
    // number of lines the file has; 0 when the file was read whole or could not be opened.
    int line = 0;
    // Complete only when error is None; on failure nothing in it is to be used.
    ResultsFile results;
};

// Reads a results file by the rules that every section file follows: lines end in CR LF (or a
// lone CR), heading lines are matched whole and exactly, a heading's value lines are taken
// whatever they hold, every other line is passed over, sections may stand in any order and the
// last of a repeated one wins. "[Data]" takes the next 8192 lines, each three values joined by
// commas (blanks around them ignored, a fourth one and anything after it passed over).
// Never throws; a failure is the error value.
ResultsRead ReadResultsFile(const std::string& path);

// Why a results file could not be read, in a line for a message's detail: "line N: what is
// wrong", or the system's reason (system_error, an errno) where the file could not be opened or
// read. Empty for None.
std::string ResultsReadReason(ResultsReadError error, int line, int system_error);

}  // namespace kelm
