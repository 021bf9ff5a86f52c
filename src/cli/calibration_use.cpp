/*
 * Finds the thru calibration stored for a rate, divides a measured response by it, and words its
 * failures, each note telling how to recover; it also stamps calibrations with the local time.
 * FindThruCalibration comes first, and its result, whose path is always filled in, feeds both
 * ReportCalibrationProblem and Calibrated.
 */
#include "cli/calibration_use.h"

#include <cstdio>

#include "analysis/calibration.h"
#include "files/section_writer.h"

namespace kelm::cli {

// There are three outcomes. A missing file leaves both problem and calibration empty. An
// unreadable file, or one made at a rate other than the one asked for, sets only problem.
// Otherwise only calibration is set.
ThruCalibrationUse FindThruCalibration(const SampleRateEntry& rate) {
    ThruCalibrationUse use;
    use.path = ThruCalibrationPath(rate.text);
    CalibrationRead<ThruCalibration> read = ReadThruCalibration(use.path);
    if (read.missing) return use;
    // A read that is neither missing nor parsed carries its reason into problem.
    if (!read.calibration) {
        use.problem = read.reason;
        return use;
    }
    use.problem = OtherRateProblem(read.calibration->rate_hz, rate.hertz);
    if (!use.problem.empty()) return use;
    use.calibration = std::move(read.calibration);
    return use;
}

void ReportCalibrationProblem(Console& console, const ThruCalibrationUse& use,
                              const SampleRateEntry& rate) {
    ReportNote(console, "thru calibration " + use.path + " cannot be used: " + use.problem +
                            "; run kelm calibrate thru --rate " + std::string(rate.text) +
                            " again, or measure uncalibrated with --no-calibration");
}

std::optional<analysis::FrequencyResponse> Calibrated(const analysis::FrequencyResponse& response,
                                                      const ThruCalibration& calibration,
                                                      const ThruCalibrationUse& use,
                                                      Console& console) {
    std::optional<analysis::FrequencyResponse> divided = analysis::DivideByReference(
        response, calibration.frequency_hz, calibration.response, calibration.rate_hz);
    // DivideByReference gives nothing when the response reaches outside the calibrated
    // frequencies, and the note then names that band.
    if (!divided) {
        char band[96];
        // An empty curve prints its band as 0 Hz to 0 Hz. %.6g keeps six significant digits, well
        // within the 96-byte buffer.
        std::snprintf(band, sizeof band, "%.6g Hz to %.6g Hz",
                      calibration.frequency_hz.empty() ? 0.0 : calibration.frequency_hz.front(),
                      calibration.frequency_hz.empty() ? 0.0 : calibration.frequency_hz.back());
        ReportNote(console, "the thru calibration " + use.path + " covers " + band +
                                " only; keep the curve within it, or measure uncalibrated "
                                "with --no-calibration");
    }
    return divided;
}

std::string CalibrationTimeNow() {
    const CreationTime now = LocalClockNow();
    char text[32];
    // Zero-padded local time, year through second, 19 characters in the 32-byte buffer.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    return text;
}

}  // namespace kelm::cli
