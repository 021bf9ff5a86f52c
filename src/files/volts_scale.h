#pragma once

// Counts into volts: the one conversion that the exports, the network instrument and the results
// viewer use. The output's volts per count come from the output calibration (its voltage at code
// 32767), each input's gain and offset from the rate's inputs calibration (calibration_file.h);
// a results file's counts become volts = gain x counts + offset. Without both calibrations there
// are no volts: a front end keeps counts, or refuses when volts were asked for.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "files/calibration_file.h"
#include "files/sample_rate_table.h"

namespace kelm {

// The channels of a results file in the order the exports write them.
enum class VoltsChannel { Output = 0, A = 1, B = 2 };

struct VoltsScale {
    std::array<double, 3> gain{};          // volts per count, by VoltsChannel
    std::array<double, 3> offset{};        // volts at count 0
    std::string output_made, inputs_made;  // when each calibration was made

    double Volts(VoltsChannel channel, double counts) const {
        const auto c = static_cast<std::size_t>(channel);
        return gain[c] * counts + offset[c];
    }
};

VoltsScale MakeVoltsScale(const OutputCalibration& output, const InputsCalibration& inputs);

// What looking for a rate's volts found: the scale, or why not. missing: a calibration that the
// scale needs does not exist (nothing is wrong, there are just no volts); otherwise path names
// the file that cannot be used and problem says why (damaged, or made at another rate).
struct VoltsScaleRead {
    std::optional<VoltsScale> scale;
    bool missing = false;
    std::string path;
    std::string problem;
};

// The scale of a rate from the calibration folder (~/.kelm/calibration).
VoltsScaleRead ReadVoltsScale(const SampleRateEntry& rate);

}  // namespace kelm
