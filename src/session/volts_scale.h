#pragma once

// Counts into volts by the card's calibration, for every front end that shows or writes volts
// (the results viewer, an export in volts): the output channel by its volts at code 32767
// (output.txt), each input by the gain and offset fitted at the recording's rate
// (inputs-<rate>kHz.txt). Both are needed: a recording in volts without either would mix units.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/calibration_file.h"
#include "files/sample_rate_table.h"

namespace kelm {

// volts = gain x counts + offset, counts as a results file holds them.
struct ChannelVolts {
    double gain = 0.0;
    double offset = 0.0;

    double operator()(double counts) const { return gain * counts + offset; }
};

// The three channels of a recording, in a results file's column order.
struct VoltsScale {
    ChannelVolts output, a, b;
    std::string output_made, inputs_made;  // when each calibration was made
};

// What a search found: the scale, or which file is missing or cannot be used and why.
struct VoltsScaleFind {
    std::optional<VoltsScale> scale;
    bool missing = false;  // path does not exist: no calibration, not a fault
    std::string path;      // the file missing or damaged; empty when the scale was found
    std::string reason;    // what is wrong with a damaged file (or a rate it was not made at)

    bool damaged() const { return !scale && !missing; }
};

// The scale of the two calibrations; the inputs' gains already hold the output's volts per count.
VoltsScale MakeVoltsScale(const OutputCalibration& output, const InputsCalibration& inputs);

// The scale for a recording at rate, from the calibration folder. An inputs file made at another
// rate is damaged (it never applies).
VoltsScaleFind FindVoltsScale(const SampleRateEntry& rate);

// Each sample in volts.
std::vector<double> ToVolts(std::span<const int16_t> counts, const ChannelVolts& channel);

}  // namespace kelm
