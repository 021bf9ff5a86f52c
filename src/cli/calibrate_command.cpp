/*
 * Runs the calibrate command's four actions: measuring the thru curve on the card, fitting each
 * input's gain and offset against the output, storing the output's volts at full code, and listing
 * every stored calibration as text or JSON. RunCalibrate picks one action from the options. The
 * measuring actions check the rate text first and return a usage status before the card is
 * touched. The inputs action needs the output calibration that set writes, because it scales its
 * fitted lines by the output's volts per code. Each writer's reason string decides the outcome:
 * empty is success, anything else is status 1.
 */
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>

#include "analysis/calibration.h"
#include "cli/calibration_use.h"
#include "cli/commands.h"
#include "cli/response_run.h"
#include "cli/session_report.h"
#include "files/calibration_file.h"
#include "files/sample_rate_table.h"
#include "session/frequency_response_run.h"
#include "session/thru_calibration.h"

namespace kelm::cli {
namespace {

// Up to ten significant digits with trailing zeros dropped, so 10240 prints as "10240" and 0.5 as
// "0.5"; a %.10g text always fits the 32-byte buffer.
std::string Hertz(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// The texts that calibrating and showing share.
std::string OutputText(const OutputCalibration& c) {
    // Code 32767 is the largest positive int16 sample, the full code that the output's volts are
    // stated against.
    return Hertz(c.output_volts) + " V at code 32767";
}
// Gains are volts per input count and offsets are volts, the units that CalibrateInputs derives.
std::string InputsText(const InputsCalibration& c) {
    return "A " + Hertz(c.a_gain) + " V/count " + Hertz(c.a_offset) + " V, B " + Hertz(c.b_gain) +
           " V/count " + Hertz(c.b_offset) + " V";
}
void ReportDamaged(Console& console, const std::string& what, const std::string& path,
                   const std::string& reason) {
    ReportNote(console, what + " calibration " + path + " is damaged: " + reason);
}
// A writer's outcome: the status to end with, the failure reported.
ExitStatus Written(Console& console, const std::string& what, const std::string& path,
                   const std::string& reason) {
    // An empty reason is the writer's success. Any other reason is reported with the path and ends
    // with status 1.
    if (reason.empty()) return ExitStatus::Success;
    ReportNote(console,
               "the " + what + " calibration " + path + " could not be written: " + reason);
    return ExitStatus::FileError;
}

const SampleRateEntry* RateOrReport(const std::string& text, Console& console) {
    // Null means the text matched no rate. The note lists the accepted texts, and each caller
    // turns null into status 2.
    const SampleRateEntry* rate = SampleRateByText(text);
    if (rate == nullptr) {
        ReportNote(console,
                   "--rate " + text + ": not a text of the rate list (" + RateTexts() + ")");
    }
    return rate;
}

// The thru: B / A over the rate's usable band, with channel B wired to the output.
ExitStatus CalibrateThru(const CalibrateOptions& options, Console& console) {
    const SampleRateEntry* rate = RateOrReport(options.rate, console);
    if (rate == nullptr) return ExitStatus::UsageError;
    // Checked before the card is opened, so a bad count fails without a measurement.
    if (!AverageInRange(options.average, console)) return ExitStatus::UsageError;

    FrequencyResponseRun run;
    // A set optional means the measurement failed and already carries the status to end with,
    // which is returned unchanged.
    if (const std::optional<ExitStatus> failed =
            MeasureResponseOnCard(ThruCalibrationRequest(*rate, options.average), console, run))
        return *failed;
    // The run is moved in and not used here again. The result carries the stored curve, its path
    // and, on failure, which step failed.
    const ThruCalibrationRun made = StoreThruCalibration(*rate, options.average, std::move(run));
    switch (made.error) {
        case ThruCalibrationError::None:
            break;
        // A failed run and an unusable curve share one note. made.flagged counts the points below
        // the signal-to-noise limit, and no file is written in either case.
        case ThruCalibrationError::Run:
        case ThruCalibrationError::Unusable:
            ReportNote(console, "the thru measurement is unusable (" +
                                    std::to_string(made.flagged) + " points below " +
                                    Hertz(analysis::kFlagBelowSnrDb) +
                                    " dB signal to noise): wire channel B straight to the "
                                    "output; nothing was written");
            return ExitStatus::UsageError;
        case ThruCalibrationError::Write:
            // Written turns the writer's reason into the status and the note.
            return Written(console, "thru", made.path, made.write_reason);
    }
    const ThruCalibration& calibration = made.calibration;
    // The summary gives the band actually stored, from its first to its last frequency.
    console.out << "thru calibration at " << rate->text << " kHz, "
                << calibration.frequency_hz.size() << " points from "
                << Hertz(calibration.frequency_hz.front()) << " Hz to "
                << Hertz(calibration.frequency_hz.back()) << " Hz: " << made.path << '\n';
    return ExitStatus::Success;
}

// Each input against the output, both inputs wired to it: a slow sine over most of the range,
// and volts = (counts - offset) / gain x the output's volts per count.
ExitStatus CalibrateInputs(const CalibrateOptions& options, Console& console) {
    const SampleRateEntry* rate = RateOrReport(options.rate, console);
    if (rate == nullptr) return ExitStatus::UsageError;
    // Inputs are scaled through the output's calibration. A missing file is a usage error that
    // points at set; a present but unreadable one is a file error.
    const std::string output_path = OutputCalibrationPath();
    const CalibrationRead<OutputCalibration> output = ReadOutputCalibration(output_path);
    if (!output.calibration) {
        if (!output.missing) {
            ReportDamaged(console, "output", output_path, output.reason);
            return ExitStatus::FileError;
        }
        ReportNote(console, "no calibration: run kelm calibrate set --output-volts V first");
        return ExitStatus::UsageError;
    }

    // Bin 4: four whole cycles, slow beside any input path's bandwidth, so that its delay moves
    // no sample by more than a few hundredths of a percent of full scale.
    FrequencyResponseRequest request;
    request.rate_code = rate->code;
    request.stimulus.mode = analysis::StimulusMode::Stepped;
    // A single stepped point, with lower and upper both at bin 4's frequency, so the card plays
    // one steady tone.
    request.stimulus.lower_hz = request.stimulus.upper_hz =
        analysis::BinFrequencyHz(4, rate->hertz);
    request.stimulus.points = 1;
    // 24000 out of a full code of 32767 is about 73%, most of the range with headroom left.
    request.stimulus.amplitude = 24000;
    FrequencyResponseRun run;
    // The measurement fills this wave's raw rows, and the line fits below read from them.
    const auto measured = std::make_unique<MeasuredWave>();
    if (const std::optional<ExitStatus> failed =
            MeasureResponseOnCard(request, console, run, measured.get()))
        return *failed;
    // The rows the run left: the output as read back, and the two inputs.
    const auto row = [&](int index) {
        // Each row is cut to its first kTransferSamples samples, so every row must hold at least
        // that many.
        return std::span<const int16_t>(measured->rows[index]).first(kTransferSamples);
    };
    // Each channel's counts are fitted against the output's read-back codes, so that counts follow
    // gain x code + offset.
    const std::optional<analysis::LineFit> a =
        analysis::FitLine(row(kOutputRow), row(kChannelARow));
    const std::optional<analysis::LineFit> b =
        analysis::FitLine(row(kOutputRow), row(kChannelBRow));
    // A missing fit, or a slope under 0.001 counts per code, means the input does not follow the
    // output. Refusing it also keeps the divisions below away from a near-zero gain.
    if (!a || !b || std::abs(a->gain) < 1e-3 || std::abs(b->gain) < 1e-3) {
        ReportNote(console,
                   "an input does not follow the output: wire both inputs straight to "
                   "the output; nothing was written");
        return ExitStatus::UsageError;
    }
    // Volts per output code, for example 10 V / 32767 ≈ 0.000305.
    const double volts_per_code = output.calibration->output_volts / 32767.0;
    // Inverting the fit gives volts = counts x vpc/gain - offset x vpc/gain. With vpc ≈ 0.000305,
    // a fitted gain of 0.5 and an offset of 100, a_gain ≈ 0.00061 V/count and a_offset ≈ -0.061 V.
    InputsCalibration calibration{.rate_hz = static_cast<double>(rate->hertz),
                                  .made = CalibrationTimeNow(),
                                  .a_gain = volts_per_code / a->gain,
                                  .a_offset = -a->offset * volts_per_code / a->gain,
                                  .b_gain = volts_per_code / b->gain,
                                  .b_offset = -b->offset * volts_per_code / b->gain};
    // One inputs file per rate, named by the rate text.
    const std::string path = InputsCalibrationPath(rate->text);
    const ExitStatus written =
        Written(console, "inputs", path, WriteInputsCalibration(path, calibration));
    if (written != ExitStatus::Success) return written;
    console.out << "inputs at " << rate->text << " kHz: " << InputsText(calibration) << ": " << path
                << '\n';
    return ExitStatus::Success;
}

ExitStatus SetOutputVolts(const CalibrateOptions& options, Console& console) {
    // Absence, NaN, infinity, zero and negatives are each a usage error, and no file is touched.
    if (!options.output_volts || !std::isfinite(*options.output_volts) ||
        *options.output_volts <= 0.0) {
        ReportNote(console, "--output-volts: give the output's voltage at code 32767, above 0");
        return ExitStatus::UsageError;
    }
    const std::string path = OutputCalibrationPath();
    const OutputCalibration calibration{.output_volts = *options.output_volts,
                                        .made = CalibrationTimeNow()};
    const ExitStatus written =
        Written(console, "output", path, WriteOutputCalibration(path, calibration));
    if (written != ExitStatus::Success) return written;
    console.out << "output: " << OutputText(calibration) << ": " << path << '\n';
    return ExitStatus::Success;
}

// Every calibration file there is, in text or JSON; a damaged one is named and makes the status 1.
ExitStatus ShowCalibration(const CalibrateOptions& options, Console& console) {
    // Any damaged file sets this flag. The listing still goes on, and the status becomes 1 only at
    // the end.
    bool damaged = false;
    nlohmann::ordered_json json;
    const std::string output_path = OutputCalibrationPath();
    const CalibrationRead<OutputCalibration> output = ReadOutputCalibration(output_path);
    json["folder"] = CalibrationFolder();
    // Without a readable output calibration the key stays null and output_made is left out.
    json["output_volts"] = nullptr;
    if (output.calibration) {
        json["output_volts"] = output.calibration->output_volts;
        json["output_made"] = output.calibration->made;
        if (!options.json) {
            console.out << "output: " << OutputText(*output.calibration) << " (made "
                        << output.calibration->made << ")\n";
        }
    } else if (!output.missing) {
        // Damage goes to standard error in both modes, separately from the JSON.
        damaged = true;
        ReportDamaged(console, "output", output_path, output.reason);
    } else if (!options.json) {
        console.out << "output: no calibration (kelm calibrate set --output-volts V)\n";
    }
    nlohmann::ordered_json rates = nlohmann::ordered_json::array();
    // Every rate of the table is checked. Thru goes through FindThruCalibration, which also
    // rejects a file made at another rate; inputs are read directly.
    for (const SampleRateEntry& rate : SampleRateTable) {
        const ThruCalibrationUse thru = FindThruCalibration(rate);
        const std::string inputs_path = InputsCalibrationPath(rate.text);
        const CalibrationRead<InputsCalibration> inputs = ReadInputsCalibration(inputs_path);
        if (!thru.problem.empty()) {
            damaged = true;
            ReportDamaged(console, "thru", thru.path, thru.problem);
        }
        if (!inputs.calibration && !inputs.missing) {
            damaged = true;
            ReportDamaged(console, "inputs", inputs_path, inputs.reason);
        }
        // A rate is listed only when at least one of its calibrations is usable. A rate with only
        // damaged files shows nothing but its notes.
        if (!thru.calibration && !inputs.calibration) continue;
        nlohmann::ordered_json entry;
        entry["rate"] = rate.text;
        entry["thru"] = nullptr;
        entry["inputs"] = nullptr;
        if (thru.calibration) {
            const ThruCalibration& c = *thru.calibration;
            entry["thru"] = {{"made", c.made},
                             {"points", c.frequency_hz.size()},
                             {"averages", c.averages},
                             {"from_hz", c.frequency_hz.front()},
                             {"to_hz", c.frequency_hz.back()},
                             {"file", thru.path}};
            if (!options.json) {
                console.out << rate.text << " kHz thru: " << c.frequency_hz.size() << " points, "
                            << Hertz(c.frequency_hz.front()) << " Hz to "
                            << Hertz(c.frequency_hz.back()) << " Hz, " << c.averages
                            << " averages (made " << c.made << ")\n";
            }
        }
        if (inputs.calibration) {
            const InputsCalibration& c = *inputs.calibration;
            entry["inputs"] = {{"made", c.made},         {"a_gain", c.a_gain},
                               {"a_offset", c.a_offset}, {"b_gain", c.b_gain},
                               {"b_offset", c.b_offset}, {"file", inputs_path}};
            if (!options.json) {
                console.out << rate.text << " kHz inputs: " << InputsText(c) << " (made " << c.made
                            << ")\n";
            }
        }
        rates.push_back(entry);
    }
    json["rates"] = rates;
    // The JSON is printed once, after all rates, on a single line.
    if (options.json) console.out << json.dump() << '\n';
    return damaged ? ExitStatus::FileError : ExitStatus::Success;
}

}  // namespace

ExitStatus RunCalibrate(const CalibrateOptions& options, Console& console) {
    // Any action other than thru, inputs or set, the empty one included, shows the calibrations.
    if (options.action == "thru") return CalibrateThru(options, console);
    if (options.action == "inputs") return CalibrateInputs(options, console);
    if (options.action == "set") return SetOutputVolts(options, console);
    return ShowCalibration(options, console);
}

}  // namespace kelm::cli
