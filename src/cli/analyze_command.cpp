/*
 * Reads a results file, measures its three recorded channels at a sample rate, and prints the
 * figures either as one JSON line or as a text table. The rate comes from --rate when given,
 * otherwise from the rate code stored in the file. Both printers take their rows from
 * ChannelValues, so the JSON keys and the table's row names are the same list in the same order. A
 * bad --rate is a usage error reported before the file is read, while an unreadable file or an
 * unknown code is a file error.
 */
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/recording_figures.h"
#include "cli/commands.h"
#include "cli/json_number.h"
#include "common/messages.h"
#include "files/results_file.h"
#include "files/sample_rate_table.h"

namespace kelm::cli {
namespace {

// Indexed by channel number c, in the same order as figures.channels: the JSON keys, the table's
// column headers and the prefixes of the reason lines.
constexpr const char* kChannelKeys[analysis::kRecordingChannels] = {"output", "a", "b"};

// Each sample keeps its value as a double, e.g. -32768 becomes -32768.0, since the analysis works
// on doubles.
std::vector<double> Counts(const std::vector<int16_t>& samples) {
    return std::vector<double>(samples.begin(), samples.end());
}

// One channel's values under their JSON names, in the order the table shows them; a figure the
// record has none of is NaN.
struct NamedValue {
    const char* name;
    double value;
};
// When the channel has any distortion problem, all seven distortion figures become NaN, but mean,
// rms and peak-to-peak stay. A main frequency of 0 or below also becomes NaN, so it prints as "-"
// in the table.
std::vector<NamedValue> ChannelValues(const analysis::ChannelFigures& channel) {
    const analysis::ChannelMeasures& m = channel.measures;
    const bool figures = channel.distortion.problem == analysis::DistortionProblem::None;
    const analysis::DistortionFigures& d = channel.distortion.figures;
    auto figure = [figures](double value) { return figures ? value : NAN; };
    return {{"mean", m.mean},
            {"rms", m.rms},
            {"peak_to_peak", m.peak_to_peak},
            {"frequency_hz", m.main_frequency_hz > 0.0 ? m.main_frequency_hz : NAN},
            {"thd_db", figure(d.thd_db)},
            {"thd_percent", figure(d.thd_percent)},
            {"thd_n_db", figure(d.thd_n_db)},
            {"sinad_db", figure(d.sinad_db)},
            {"snr_db", figure(d.snr_db)},
            {"sfdr_db", figure(d.sfdr_db)},
            {"enob_bits", figure(d.enob_bits)}};
}

const char* WindowName(analysis::SpectrumWindow window) {
    return window == analysis::SpectrumWindow::Rectangular ? "rectangular" : "hann";
}

std::string Json(const analysis::RecordingFigures& figures, const std::string& units) {
    nlohmann::ordered_json json;
    nlohmann::ordered_json channels;
    for (int c = 0; c < analysis::kRecordingChannels; ++c) {
        nlohmann::ordered_json channel;
        for (const NamedValue& v : ChannelValues(figures.channels[c]))
            channel[v.name] = NumberOrNull(v.value);
        const std::string_view reason =
            analysis::DistortionProblemText(figures.channels[c].distortion.problem);
        // The key is always present: null when the channel has no problem text, otherwise the
        // text.
        channel["reason"] =
            reason.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(std::string(reason));
        channels[kChannelKeys[c]] = channel;
    }
    json["channels"] = channels;
    const auto& gp = figures.b_against_a;
    // Without a B against A figure, both gain and phase are null.
    json["gain_db"] = gp ? NumberOrNull(gp->gain_db) : nullptr;
    json["phase_deg"] = gp ? NumberOrNull(gp->phase_deg) : nullptr;
    json["window"] = WindowName(figures.window);
    json["units"] = units;
    return json.dump() + "\n";
}

// Six significant digits, e.g. 1234567.0 prints as 1.23457e+06, and NaN or an infinity prints as
// "-".
std::string Cell(double value) {
    if (!std::isfinite(value)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// A table of the same names and values: a row per value, a column per channel.
std::string Text(const analysis::RecordingFigures& figures, const std::string& units) {
    std::string out;
    char line[160];
    // The header row has an empty 14-wide name column followed by three right-aligned channel
    // columns, matching the value rows below.
    std::snprintf(line, sizeof line, "%-14s%14s%14s%14s\n", "", "output", "a", "b");
    out += line;
    std::vector<std::vector<NamedValue>> values;
    for (const analysis::ChannelFigures& channel : figures.channels)
        values.push_back(ChannelValues(channel));
    // The row count comes from channel 0, which is sound because ChannelValues returns the same
    // list for every channel.
    for (std::size_t row = 0; row < values[0].size(); ++row) {
        std::snprintf(line, sizeof line, "%-14s%14s%14s%14s\n", values[0][row].name,
                      Cell(values[0][row].value).c_str(), Cell(values[1][row].value).c_str(),
                      Cell(values[2][row].value).c_str());
        out += line;
    }
    for (int c = 0; c < analysis::kRecordingChannels; ++c) {
        const std::string_view reason =
            analysis::DistortionProblemText(figures.channels[c].distortion.problem);
        if (!reason.empty())
            out += std::string(kChannelKeys[c]) + ": " + std::string(reason) + "\n";
    }
    const auto& gp = figures.b_against_a;
    out += "gain_db (B/A): " + Cell(gp ? gp->gain_db : NAN) + "\n";
    out += "phase_deg (B/A): " + Cell(gp ? gp->phase_deg : NAN) + "\n";
    out += std::string("window: ") + WindowName(figures.window) + "\n";
    out += "units: " + units + "\n";
    return out;
}

}  // namespace

ExitStatus RunAnalyze(const AnalyzeOptions& options, Console& console) {
    // The rate text is checked before the file is read, so a bad --rate costs no file access.
    const SampleRateEntry* given_rate = nullptr;
    if (options.rate) {
        given_rate = SampleRateByText(*options.rate);
        if (given_rate == nullptr) {
            ReportFailure(console, MessageId::BadSampleRate, *options.rate,
                          "not a text of the rate list (" + RateTexts() + ")");
            return ExitStatus::UsageError;
        }
    }
    const ResultsRead read = ReadResultsFile(options.results);
    if (!read.result.ok()) {
        ReportFailure(console, MessageId::DataFileRead, options.results, ReadDetail(read.result));
        return ExitStatus::FileError;
    }
    const int16_t code = read.results.settings.SampleRateCode;
    // A given rate overrides the code stored in the file, which lets a file with an unknown code
    // still be analyzed.
    const SampleRateEntry* rate = given_rate != nullptr ? given_rate : SampleRateByCode(code);
    if (rate == nullptr) {
        ReportFailure(console, MessageId::UnknownRateCode, options.results,
                      "code " + std::to_string(code) + "; --rate gives the rate instead");
        return ExitStatus::FileError;
    }
    const analysis::RecordingFigures figures = analysis::MeasureRecording(
        Counts(read.results.output), Counts(read.results.a), Counts(read.results.b), rate->hertz);
    // The figures are in the file's counts until a calibration turns them into volts.
    const std::string units = "counts";
    console.out << (options.json ? Json(figures, units) : Text(figures, units));
    console.out.flush();
    // The flush makes a failed write show in the stream's state, which then becomes a file error
    // rather than a success.
    if (!console.out) {
        ReportNote(console, "standard output could not be written");
        return ExitStatus::FileError;
    }
    return ExitStatus::Success;
}

}  // namespace kelm::cli
