/*
 * Turns a results file into a frequency response in a fixed order: read the file, choose the rate,
 * refuse a recording not in steady state unless transient_ok, then estimate B over A. The first
 * failing check stops the analysis and leaves its error in ResultsAnalysis. MessageIdFor,
 * QuestionFor, FillValue and Reason then turn that error into the window's message or question and
 * the command line's English detail.
 */
#include "session/results_analysis.h"

#include "files/results_file.h"
#include "files/sample_rate_table.h"

namespace kelm {

namespace {

// The card's memory is 8 blocks of 1024 samples; a recording over blocks 0 to 8 (the end
// exclusive) holds the whole stimulus period.
constexpr int16_t kWholeMemoryEnd = 8;

}  // namespace

ResultsAnalysis AnalyzeResultsFile(const std::string& path, const ResultsAnalysisOptions& options) {
    ResultsAnalysis out;
    const ResultsRead read = ReadResultsFile(path);
    if (!read.result.ok()) {
        out.error = ResultsAnalysisError::Read;
        out.read = read.result;
        return out;
    }
    out.settings = read.results.settings;
    // A rate given in the options wins even when the file's code is valid. Without one, an unknown
    // code ends the analysis as UnknownRate before any steady-state check.
    if (options.rate_hz) {
        out.rate_hz = *options.rate_hz;
    } else if (const SampleRateEntry* rate = SampleRateByCode(out.settings.SampleRateCode)) {
        out.rate_hz = rate->hertz;
    } else {
        out.error = ResultsAnalysisError::UnknownRate;
        return out;
    }
    // The first pass of a stimulus meets a circuit still settling from silence, and a part of
    // the memory is no whole period of it: either gives a corner a few percent off.
    if (!options.transient_ok) {
        if (out.settings.LoopCount < 2) {
            out.error = ResultsAnalysisError::LoopCountOne;
            return out;
        }
        // Blocks 0 to 8 pass, while 0 to 7 or 1 to 8 give PartialMemory. LoopCount is checked
        // first, so a file failing both checks reports LoopCountOne.
        if (out.settings.MemoryBlockStart != 0 || out.settings.MemoryBlockEnd < kWholeMemoryEnd) {
            out.error = ResultsAnalysisError::PartialMemory;
            return out;
        }
    }
    out.response = analysis::AnalyzeRecording(read.results.a, read.results.b, out.rate_hz);
    // The settings and rate are still returned alongside NoStimulus.
    if (out.response.points.empty()) out.error = ResultsAnalysisError::NoStimulus;
    return out;
}

MessageId MessageIdFor(ResultsAnalysisError error) {
    switch (error) {
        // None and Read both fall through to DataFileRead, the read failure's message.
        case ResultsAnalysisError::None:
        case ResultsAnalysisError::Read:
            break;
        case ResultsAnalysisError::UnknownRate:
            return MessageId::UnknownRateCode;
        case ResultsAnalysisError::LoopCountOne:
            return MessageId::ResultsLoopCountOne;
        case ResultsAnalysisError::PartialMemory:
            return MessageId::ResultsPartialMemory;
        case ResultsAnalysisError::NoStimulus:
            return MessageId::NoStimulusInResults;
    }
    return MessageId::DataFileRead;
}

MessageId QuestionFor(ResultsAnalysisError error) {
    // Only PartialMemory has its own question; every other error, including ones that are no
    // steady-state failure, gets the LoopCount question.
    return error == ResultsAnalysisError::PartialMemory ? MessageId::AskAnalyzePartialMemory
                                                        : MessageId::AskAnalyzeLoopCountOne;
}

std::string FillValue(const ResultsAnalysis& analysis) {
    return BlockRange(analysis.settings.MemoryBlockStart, analysis.settings.MemoryBlockEnd,
                      ProcessLanguage());
}

std::string Reason(const ResultsAnalysis& analysis) {
    const AcquisitionSettings& s = analysis.settings;
    switch (analysis.error) {
        // None and NoStimulus give an empty reason; Read passes on the file reader's own detail.
        case ResultsAnalysisError::None:
        case ResultsAnalysisError::NoStimulus:
            break;
        case ResultsAnalysisError::Read:
            return ReadDetail(analysis.read);
        case ResultsAnalysisError::UnknownRate:
            return "code " + std::to_string(s.SampleRateCode);
        case ResultsAnalysisError::LoopCountOne:
            return "recorded with LoopCount " + std::to_string(s.LoopCount) +
                   ", one pass that is not in steady state";
        case ResultsAnalysisError::PartialMemory:
            return "recorded in memory blocks " + std::to_string(s.MemoryBlockStart) + " to " +
                   std::to_string(s.MemoryBlockEnd) + ", not the whole memory (0 to 8)";
    }
    return {};
}

}  // namespace kelm
