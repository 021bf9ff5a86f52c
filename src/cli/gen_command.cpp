#include <array>
#include <optional>
#include <span>
#include <string>

#include "analysis/waveform_synthesis.h"
#include "cli/commands.h"
#include "common/acquisition_settings.h"
#include "common/messages.h"
#include "files/number_text.h"
#include "files/sample_rate_table.h"
#include "files/section_writer.h"

namespace kelm::cli {
namespace {

constexpr std::array<std::pair<const char*, WaveKind>, 4> kWaveNames{{
    {"sine", WaveKind::Sine},
    {"square", WaveKind::Square},
    {"triangle", WaveKind::Triangle},
    {"sweep", WaveKind::Sweep},
}};

}  // namespace

std::vector<std::string> WaveNames() {
    std::vector<std::string> names;
    for (const auto& [name, kind] : kWaveNames) names.emplace_back(name);
    return names;
}

std::string RateTexts() {
    std::string texts;
    for (const SampleRateEntry& entry : SampleRateTable) {
        if (!texts.empty()) texts += ", ";
        texts += entry.text;
    }
    return texts;
}

ExitStatus RunGen(const GenOptions& options, Console& console) {
    WaveKind kind = WaveKind::Sine;
    for (const auto& [name, named_kind] : kWaveNames)
        if (options.wave == name) kind = named_kind;

    const SampleRateEntry* rate_entry = nullptr;
    for (const SampleRateEntry& entry : SampleRateTable)
        if (entry.text == options.rate) rate_entry = &entry;
    if (rate_entry == nullptr) {
        ReportFailure(console, messages::kInputErrorTitle, messages::kBadSampleRate, options.rate,
                      "not a text of the rate list (" + RateTexts() + ")");
        return ExitStatus::UsageError;
    }

    // The inputs as Kelm_gen takes them from its boxes: the rate list's text is the rate in kHz
    // that the phase is computed with, the code goes into the file.
    const double f = ParseNumber(options.frequency);
    const double rate = ParseNumber(rate_entry->text) * 1000;
    const std::optional<int16_t> amp = ToInt16(ParseNumber(options.amplitude));
    const InputProblem problem = CheckSynthesisInputs(kind, f, rate, amp);
    if (problem != InputProblem::None) {
        const std::string& given =
            problem == InputProblem::Frequency ? options.frequency : options.amplitude;
        ReportFailure(console, messages::kInputErrorTitle, InputProblemMessage(problem), given);
        return ExitStatus::UsageError;
    }

    WaveBuffer wave{};
    SynthesizeWave(kind, f, rate, *amp, wave);
    AcquisitionSettings settings;  // all zero but the rate code, as in Kelm_gen
    settings.SampleRateCode = rate_entry->code;
    const std::array<std::span<const int16_t>, 1> rows{
        std::span<const int16_t>(wave.data(), kTransferSamples)};
    const WriteResult written =
        WriteSectionFileReporting(DataTarget(options.output), settings, rows, LocalClockNow);
    if (!written.ok()) {
        ReportFailure(console, messages::kFileWriteErrorTitle, messages::kResultsFileWriteFailed,
                      options.output, written.reason);
        return ExitStatus::FileError;
    }
    return ExitStatus::Success;
}

}  // namespace kelm::cli
