#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "analysis/frequency_response.h"
#include "analysis/stimulus.h"
#include "cli/calibration_use.h"
#include "cli/commands.h"
#include "cli/json_number.h"
#include "cli/response_report.h"
#include "cli/response_run.h"
#include "cli/session_report.h"
#include "files/atomic_text_file.h"
#include "files/response_csv.h"
#include "files/sample_rate_table.h"
#include "session/frequency_response_run.h"
#include "session/results_analysis.h"

namespace kelm::cli {
namespace {

// What the summary and the exit status need beyond the curve: its rate, and the limit mask.
struct ResponseJudging {
    double sample_rate_hz = 0.0;
    std::optional<analysis::LimitMask> mask;
};

// A number as given, for a message: 1e-300 stays 1e-300.
std::string FormatOption(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The CSV to the -o file (atomically) or to standard output; the JSON summary to standard output.
// Exit status 5 when the curve fails the mask, after everything was written.
ExitStatus WriteResponse(const BodeOptions& options, const analysis::FrequencyResponse& response,
                         const ResponseJudging& judging, bool calibrated, Console& console) {
    std::string csv = FormatResponseCsv(response.points);
    if (options.impedance) csv = WithImpedanceColumns(csv, response, options.r_ref_ohm);
    if (!options.output.empty()) {
        const WriteResult written = WriteWholeFile(DataTarget(options.output), csv);
        if (!written.ok()) {
            ReportFailure(console, MessageId::MeasurementsFileWrite, options.output,
                          WriteReason(written));
            return ExitStatus::FileError;
        }
    }
    if (options.json) {
        int flagged = 0;
        for (const analysis::ResponsePoint& point : response.points) flagged += point.flagged;
        nlohmann::ordered_json json;
        json["corner_hz"] = NumberOrNull(
            response.fit ? std::optional<double>(response.fit->corner_hz) : std::nullopt);
        json["dc_gain_db"] = NumberOrNull(
            response.fit ? std::optional<double>(20 * std::log10(response.fit->dc_gain))
                         : std::nullopt);
        json["minus3db_hz"] = NumberOrNull(response.minus_3db_hz);
        json["points"] = response.points.size();
        json["flagged"] = flagged;
        json["calibrated"] = calibrated;
        AddResponseFigures(json, response, options, judging.sample_rate_hz, judging.mask);
        console.out << json.dump() << '\n';
    } else if (options.output.empty()) {
        console.out << csv;
    }
    // Whether standard output took it is checked at the end of every command.
    if (judging.mask) {
        const analysis::MaskVerdict verdict = analysis::JudgeMask(*judging.mask, response.points);
        if (!verdict.pass) {
            ReportNote(console, "the curve fails the limit mask " + options.mask + " at " +
                                    std::to_string(verdict.failures.size()) + " of " +
                                    std::to_string(verdict.judged) + " points judged");
            return ExitStatus::MaskFailed;
        }
    }
    return ExitStatus::Success;
}

// The rate's thru calibration unless --no-calibration; a damaged one is reported here.
ThruCalibrationUse ThruCalibrationFor(const BodeOptions& options, const SampleRateEntry& rate,
                                      Console& console) {
    if (options.no_calibration) return {};
    ThruCalibrationUse use = FindThruCalibration(rate);
    if (!use.problem.empty()) ReportCalibrationProblem(console, use, rate);
    return use;
}

// The curve, divided by the calibration when there is one.
ExitStatus WriteCalibratedResponse(const BodeOptions& options,
                                   const analysis::FrequencyResponse& response,
                                   const ResponseJudging& judging,
                                   const ThruCalibrationUse& calibration, Console& console) {
    if (!calibration.calibration) return WriteResponse(options, response, judging, false, console);
    const std::optional<analysis::FrequencyResponse> divided =
        Calibrated(response, *calibration.calibration, calibration, console);
    if (!divided) return ExitStatus::UsageError;
    return WriteResponse(options, *divided, judging, true, console);
}

// bode --results: the analysis of a results file, at the given rate or else at the rate of the
// file's own code.
ExitStatus AnalyzeResults(const BodeOptions& options, const SampleRateEntry* given_rate,
                          std::optional<analysis::LimitMask> mask, Console& console) {
    ResultsAnalysisOptions analysis_options;
    if (given_rate != nullptr) analysis_options.rate_hz = given_rate->hertz;
    analysis_options.transient_ok = options.transient_ok;
    const ResultsAnalysis analysis = AnalyzeResultsFile(options.results, analysis_options);
    std::string reason = Reason(analysis);
    switch (analysis.error) {
        case ResultsAnalysisError::None:
            break;
        case ResultsAnalysisError::Read:
            ReportFailure(console, MessageId::DataFileRead, options.results, reason);
            return ExitStatus::FileError;
        case ResultsAnalysisError::UnknownRate:
            reason += "; --rate gives the rate instead";
            break;
        case ResultsAnalysisError::LoopCountOne:
        case ResultsAnalysisError::PartialMemory:
            reason += "; --transient-ok analyses it anyway";
            break;
        case ResultsAnalysisError::NoStimulus:
            break;
    }
    if (!analysis.ok()) {
        ReportFailure(console, MessageIdFor(analysis.error), options.results, reason,
                      FillValue(analysis));
        return ExitStatus::FileError;
    }
    // The analysis took the given rate, or else that of the file's code, which is in the table.
    const SampleRateEntry* rate =
        given_rate != nullptr ? given_rate : SampleRateByCode(analysis.settings.SampleRateCode);
    const ThruCalibrationUse calibration = ThruCalibrationFor(options, *rate, console);
    if (!calibration.problem.empty()) return ExitStatus::FileError;
    return WriteCalibratedResponse(options, analysis.response,
                                   {static_cast<double>(rate->hertz), std::move(mask)}, calibration,
                                   console);
}

}  // namespace

ExitStatus RunBode(const BodeOptions& options, Console& console) {
    const bool from_file = !options.results.empty() && !options.rate_given;
    const SampleRateEntry* rate = from_file ? nullptr : SampleRateByText(options.rate);
    if (rate == nullptr && !from_file) {
        ReportFailure(console, MessageId::BadSampleRate, options.rate,
                      "not a text of the rate list (" + RateTexts() + ")");
        return ExitStatus::UsageError;
    }
    if (options.impedance && !(options.r_ref_ohm > 0.0 && std::isfinite(options.r_ref_ohm))) {
        ReportFailure(console, MessageId::BadReferenceResistance,
                      std::to_string(options.r_ref_ohm));
        return ExitStatus::UsageError;
    }
    // The mask is read before the card is touched: a faulty one refuses the whole run.
    std::optional<analysis::LimitMask> mask;
    if (!options.mask.empty()) {
        mask = ReadMaskFile(options.mask, console);
        if (!mask) return ExitStatus::UsageError;
    }
    if (!options.results.empty()) return AnalyzeResults(options, rate, std::move(mask), console);

    // The limits as the help states them, rather than moved to the nearest tone unasked: the
    // lowest tone makes one cycle in the card's memory, and nothing at or above half the rate
    // can be measured.
    const double lowest_hz = rate->hertz / static_cast<double>(analysis::kStimulusSamples);
    const double from = options.from_given ? options.from : std::max(options.from, lowest_hz);
    char limit[64];
    if (!(from >= lowest_hz)) {
        std::snprintf(limit, sizeof limit, "%g Hz", lowest_hz);
        ReportFailure(console, MessageId::BadFrequencyRange, "--from " + FormatOption(options.from),
                      std::string("the lowest frequency is at least rate / 8192, ") + limit);
        return ExitStatus::UsageError;
    }
    if (!(options.to < rate->hertz / 2.0)) {
        std::snprintf(limit, sizeof limit, "%g Hz", rate->hertz / 2.0);
        ReportFailure(console, MessageId::BadFrequencyRange, "--to " + FormatOption(options.to),
                      std::string("the highest frequency lies below half the rate, ") + limit);
        return ExitStatus::UsageError;
    }

    FrequencyResponseRequest request;
    request.rate_code = rate->code;
    request.loop_count = static_cast<int16_t>(options.loops);
    request.stimulus.lower_hz = from;
    request.stimulus.upper_hz = options.to;
    request.stimulus.points = options.points;
    request.stimulus.amplitude = options.amplitude;
    request.stimulus.mode = options.mode == "stepped" ? analysis::StimulusMode::Stepped
                                                      : analysis::StimulusMode::Single;
    request.stimulus.sample_rate_hz = rate->hertz;
    if (const analysis::StimulusProblem problem = analysis::CheckStimulusRequest(request.stimulus);
        problem != analysis::StimulusProblem::None) {
        ReportFailure(console, analysis::MessageIdFor(problem));
        return ExitStatus::UsageError;
    }
    if (options.loops < 2 || options.loops > 255) {
        ReportFailure(console, MessageId::BadLoopCount, std::to_string(options.loops));
        return ExitStatus::UsageError;
    }

    if (!AverageInRange(options.average, console)) return ExitStatus::UsageError;
    request.averages = options.average;
    // The calibration is checked before the card is touched: a damaged file, or a range it does
    // not cover, costs no measurement.
    const ThruCalibrationUse calibration = ThruCalibrationFor(options, *rate, console);
    if (!calibration.problem.empty()) return ExitStatus::FileError;
    if (calibration.calibration) {
        analysis::FrequencyResponse ends;
        for (const int bin : analysis::StimulusBins(request.stimulus)) {
            ends.points.push_back(
                {.frequency_hz = analysis::BinFrequencyHz(bin, rate->hertz), .response = 1.0});
        }
        if (!Calibrated(ends, *calibration.calibration, calibration, console)) {
            return ExitStatus::UsageError;
        }
    }

    FrequencyResponseRun run;
    if (const std::optional<ExitStatus> failed = MeasureResponseOnCard(request, console, run))
        return *failed;
    return WriteCalibratedResponse(options, run.response,
                                   {static_cast<double>(rate->hertz), std::move(mask)}, calibration,
                                   console);
}

}  // namespace kelm::cli
