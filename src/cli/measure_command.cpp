#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "analysis/recording_average.h"
#include "cli/card_report.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/session_report.h"
#include "common/messages.h"
#include "files/measurement_files.h"
#include "files/number_text.h"
#include "files/sample_rate_table.h"
#include "files/settings_store.h"
#include "files/volts_scale.h"
#include "session/measurement.h"
#include "session/measurement_session.h"
#include "session/port_library.h"

namespace kelm::cli {
namespace {

// The settings dialog's range rule for its three number boxes, applied to an option's text:
// above 127 becomes 127, then below 0 becomes 1; the value is then stored as the dialog's
// confirmation stores it (ToInt16, halves to even), so it cannot fail.
int16_t SettingsFieldValue(const std::string& text) {
    double value = ParseNumber(text);
    if (value > 127) value = 127;
    if (value < 0) value = 1;
    return ToInt16(value).value_or(0);
}

void ApplyField(Console& console, const std::string& option, const std::string& text,
                int16_t& field) {
    field = SettingsFieldValue(text);
    // Say so when the rule changed what was asked for; the file and the card get the new value.
    if (ParseNumber(text) != field)
        ReportNote(console,
                   option + " " + text + " is taken as " + std::to_string(field) + " (0 to 127)");
}

// "a", "b", "a,b" or "none": the channels whose input is enabled.
bool ParseChannels(const std::string& text, int16_t& a, int16_t& b) {
    a = 0;
    b = 0;
    if (text == "none") return true;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string name = text.substr(at, comma - at);
        if (name == "a" || name == "A")
            a = 1;
        else if (name == "b" || name == "B")
            b = 1;
        else
            return false;
        at = comma + 1;
    }
    return true;
}

const char* const kInterrupted = "interrupted: the card was stopped, no results file was written";

// measure --json: what was written, and in which units its values are to be read (volts when the
// rate has a calibration; one that cannot be used is named, and the units stay counts).
void WriteSummary(const MeasureOptions& options, const SampleRateEntry& rate, Console& console) {
    const VoltsScaleRead volts = ReadVoltsScale(rate);
    if (!volts.scale && !volts.missing) {
        ReportNote(console, "calibration " + volts.path + " cannot be used: " + volts.problem +
                                "; the units are counts");
    }
    nlohmann::ordered_json json;
    json["file"] = options.output;
    json["rate"] = std::string(rate.text);
    json["rate_hz"] = rate.hertz;
    json["samples"] = kTransferSamples;
    json["averages"] = options.average;
    json["units"] = volts.scale ? "volts" : "counts";
    console.out << json.dump() << '\n';
}

}  // namespace

bool AverageInRange(int average, Console& console) {
    if (average >= 1 && average <= analysis::kMaxAverages) return true;
    ReportNote(console, "--average " + std::to_string(average) + ": 1 to " +
                            std::to_string(analysis::kMaxAverages));
    return false;
}

ExitStatus RunMeasure(const MeasureOptions& options, Console& console) {
    InstallInterruptHandlers();
    if (options.json && options.output == "-") {
        ReportNote(console, "--json and -o - both write standard output: give a results file");
        return ExitStatus::UsageError;
    }

    // The settings as the settings dialog reads them, then each option over its field.
    const std::string settings_path =
        options.settings.empty() ? SettingsFilePath() : options.settings;
    AcquisitionSettings settings;
    if (const SessionResult read = LoadSettings(settings_path, settings); !read.ok()) {
        Report(console, read);
        return ExitStatus::FileError;
    }
    if (options.loops) ApplyField(console, "--loops", *options.loops, settings.LoopCount);
    if (options.blocks) {
        const std::size_t colon = options.blocks->find(':');
        if (colon == std::string::npos) {
            ReportNote(console, "--blocks " + *options.blocks + ": give START:END, e.g. 0:8");
            return ExitStatus::UsageError;
        }
        ApplyField(console, "--blocks start", options.blocks->substr(0, colon),
                   settings.MemoryBlockStart);
        ApplyField(console, "--blocks end", options.blocks->substr(colon + 1),
                   settings.MemoryBlockEnd);
    }
    if (options.channels &&
        !ParseChannels(*options.channels, settings.ChannelInA, settings.ChannelInB)) {
        ReportNote(console, "--channels " + *options.channels + ": give a, b, a,b or none");
        return ExitStatus::UsageError;
    }

    // The waveform is read whole before the card is touched: a file that cannot be read is no
    // measurement (the windows would still download zeros).
    const auto wave = std::make_unique<WaveformRead>(ReadWaveformFile(options.wave));
    if (!wave->result.ok()) {
        Report(console, ReadFailure(SessionError::WaveformRead, options.wave, wave->result));
        return ExitStatus::FileError;
    }

    // The rate: --rate when given; else, as LOAD does, the waveform file's code, else the
    // settings file's.
    int16_t rate_code = wave->rate_code.value_or(settings.SampleRateCode);
    if (options.rate) {
        const SampleRateEntry* entry = SampleRateByText(*options.rate);
        if (entry == nullptr) {
            ReportFailure(console, MessageId::NoRateChosen, *options.rate,
                          "not a text of the rate list (" + RateTexts() + ")");
            return ExitStatus::UsageError;
        }
        rate_code = entry->code;
    }
    const SampleRateEntry* rate = SampleRateByCode(rate_code);
    if (rate == nullptr) {
        ReportFailure(console, MessageId::NoRateChosen, {},
                      "the files' rate code " + std::to_string(rate_code) +
                          " is no rate of the list; give --rate (" + RateTexts() + ")");
        return ExitStatus::UsageError;
    }

    if (!AverageInRange(options.average, console)) return ExitStatus::UsageError;

    PortLibrary library;
    MeasurementSession session(library.io());
    if (!session.DetectCard().ok()) {
        ReportNoCard(console, library);
        return ExitStatus::NoCard;
    }

    // LOAD from the samples read above, GO, the recording, STOP and the uploads as one step; a
    // signal is seen between two blocks of samples and during the wait, and the card is stopped
    // on every way out once GO was sent. With --average, K such steps, and the rounded mean of
    // channels A and B is what is saved (the output row is the same every time).
    int recording = 1;
    MeasurementResult measured;
    {
        ProgressLine progress(console);
        measured = MeasureAveraged(
            session, Stimulus::Samples(wave->samples, rate_code), settings, options.average,
            &InterruptToken(),
            [&](double seconds) {
                return WaitUnlessInterrupted(seconds, [&](double waited) {
                    char text[128];
                    if (options.average > 1) {
                        std::snprintf(text, sizeof text,
                                      "kelm: measuring, recording %d of %d, %.1f s of %.1f s",
                                      recording, options.average, waited, seconds);
                    } else {
                        std::snprintf(text, sizeof text, "kelm: measuring, %.1f s of %.1f s",
                                      waited, seconds);
                    }
                    progress.Show(text);
                });
            },
            [&](int k, int) {
                recording = k;
                return !InterruptRequested();
            });
    }
    if (measured.session.error == SessionError::Cancelled || InterruptRequested()) {
        ReportNote(console, measured.started ? kInterrupted
                                             : "interrupted before GO; the card was not started");
        return ExitStatus::Interrupted;
    }
    if (!measured.ok()) return ReportSessionFailure(console, measured.session, library);
    if (const SessionResult saved = session.WriteResults(DataTarget(options.output)); !saved.ok()) {
        Report(console, saved);
        return ExitStatus::FileError;
    }
    if (options.json) WriteSummary(options, *rate, console);
    return ExitStatus::Success;
}

}  // namespace kelm::cli
