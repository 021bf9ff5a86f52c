#pragma once

// The thru calibration that kelm bode divides by: found by the rate, refused whole when its file
// is damaged or was made at another rate, never skipped in silence.

#include <optional>
#include <string>

#include "analysis/frequency_response.h"
#include "analysis/stimulus.h"
#include "cli/console.h"
#include "files/calibration_file.h"
#include "files/sample_rate_table.h"

namespace kelm::cli {

struct ThruCalibrationUse {
    std::optional<ThruCalibration> calibration;  // empty: the rate has none (or none was asked)
    std::string path;
    std::string problem;  // the file exists but cannot be used; names what is wrong
};

// The rate's thru calibration, if it has one.
ThruCalibrationUse FindThruCalibration(const SampleRateEntry& rate);

// Reports a problem of the calibration: "kelm: thru calibration PATH cannot be used: REASON; ...".
void ReportCalibrationProblem(Console& console, const ThruCalibrationUse& use,
                              const SampleRateEntry& rate);

// The response divided by the calibration; a note and empty when a point lies outside the
// calibrated band.
std::optional<analysis::FrequencyResponse> Calibrated(const analysis::FrequencyResponse& response,
                                                      const ThruCalibration& calibration,
                                                      const ThruCalibrationUse& use,
                                                      Console& console);

// "2026-12-14 05:20:11", local time.
std::string CalibrationTimeNow();

}  // namespace kelm::cli
