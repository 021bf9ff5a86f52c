#pragma once

// The thru calibration as every front end uses it: the rate's calibration found (and refused
// whole when its file is damaged or was made at another rate, never skipped in silence), a curve
// divided by it, and the thru measurement that makes it, with channel B wired straight to the
// output.
//
// For a front end (window or command line):
//
//     const ThruCalibrationUse use = FindThruCalibration(rate);
//     if (!use.problem.empty()) ... say use.path and use.problem; measure only if asked ...
//     if (use.calibration) curve = analysis::DivideByReference(curve, use.calibration->..., ...);
//
//     ThruCalibrationRun made = MeasureThruCalibration(session, rate, averages, wait, ...);
//     if (made.error == ThruCalibrationError::None) ... made.path, made.calibration ...

#include <string>

#include "files/calibration_file.h"
#include "files/sample_rate_table.h"
#include "session/frequency_response_run.h"

namespace kelm {

struct ThruCalibrationUse {
    std::optional<ThruCalibration> calibration;  // empty: the rate has none (or none was asked)
    std::string path;
    std::string problem;  // the file exists but cannot be used; names what is wrong
};

// The rate's thru calibration, if it has one.
ThruCalibrationUse FindThruCalibration(const SampleRateEntry& rate);

// "2026-12-14 05:20:11", local time: when a calibration is made.
std::string CalibrationTimeNow();

enum class ThruCalibrationError {
    None,
    Run,       // the measurement did not end (cancelled, no card, ...): see run.error
    Unusable,  // points below the signal-to-noise floor: B is not wired to the output
    Write,     // the file could not be written: see write_reason
};

struct ThruCalibrationRun {
    ThruCalibrationError error = ThruCalibrationError::None;
    FrequencyResponseRun run;
    int flagged = 0;  // points below analysis::kFlagBelowSnrDb
    std::string path;
    std::string write_reason;
    ThruCalibration calibration;  // what was written, on success
};

// The thru measurement of a rate: B / A over its usable band (analysis::ThruCalibrationStimulus)
// with averages recordings per measurement.
FrequencyResponseRequest ThruCalibrationRequest(const SampleRateEntry& rate, int averages);

// Stores the run of ThruCalibrationRequest as the rate's thru calibration, replacing the one
// before; nothing is written unless the whole measurement succeeded and every point's signal to
// noise is known to be good enough.
ThruCalibrationRun StoreThruCalibration(const SampleRateEntry& rate, int averages,
                                        FrequencyResponseRun run);

// Both in one: measures ThruCalibrationRequest and stores it. The wait, progress and cancel are
// MeasureFrequencyResponse's.
ThruCalibrationRun MeasureThruCalibration(MeasurementSession& session, const SampleRateEntry& rate,
                                          int averages, const RecordingWait& wait,
                                          const RunProgress& progress = {},
                                          const CancelToken* cancel = nullptr,
                                          const AverageProgress& average_progress = {});

}  // namespace kelm
