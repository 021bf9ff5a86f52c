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
std::vector<std::string> WaveNames() {
    std::vector<std::string> names;
    for (const WaveKindEntry& entry : WaveKinds()) names.emplace_back(entry.name);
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
    // The parser takes only the table's names; none given is a sine, as Kelm_gen starts.
    const WaveKindEntry* entry = WaveKindByName(options.wave);
    const WaveKind kind = entry != nullptr ? entry->kind : WaveKind::Sine;

    const SampleRateEntry* rate_entry = nullptr;
    for (const SampleRateEntry& entry : SampleRateTable)
        if (entry.text == options.rate) rate_entry = &entry;
    if (rate_entry == nullptr) {
        ReportFailure(console, MessageId::BadSampleRate, options.rate,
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
        ReportFailure(console, MessageIdFor(problem), given);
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
        ReportFailure(console, MessageId::ResultsFileWrite, options.output, WriteReason(written));
        return ExitStatus::FileError;
    }
    return ExitStatus::Success;
}

}  // namespace kelm::cli
