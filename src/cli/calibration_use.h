#pragma once

// How kelm words the thru calibration that kelm bode divides by (session/thru_calibration.h
// finds it).

#include <optional>
#include <string>

#include "analysis/frequency_response.h"
#include "analysis/stimulus.h"
#include "cli/console.h"
#include "files/sample_rate_table.h"
#include "session/thru_calibration.h"

namespace kelm::cli {

// Reports a problem of the calibration: "kelm: thru calibration PATH cannot be used: REASON; ...".
void ReportCalibrationProblem(Console& console, const ThruCalibrationUse& use,
                              const SampleRateEntry& rate);

// The response divided by the calibration; a note and empty when a point lies outside the
// calibrated band.
std::optional<analysis::FrequencyResponse> Calibrated(const analysis::FrequencyResponse& response,
                                                      const ThruCalibration& calibration,
                                                      const ThruCalibrationUse& use,
                                                      Console& console);

}  // namespace kelm::cli
