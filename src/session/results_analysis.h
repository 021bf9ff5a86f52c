#pragma once

// The frequency response of a results file that SAVE wrote, for every front end (the Bode
// window's 結果ファイル解析, kelm bode --results): the file read, its rate, whether it was
// recorded in steady state, and H = B / A at the bins where A carries a stimulus.

#include <cstdint>
#include <optional>
#include <string>

#include "analysis/frequency_response.h"
#include "common/acquisition_settings.h"
#include "common/messages.h"
#include "files/file_result.h"

namespace kelm {

enum class ResultsAnalysisError {
    None,
    Read,         // the file could not be read (read says why)
    UnknownRate,  // the file's rate code is no rate of SampleRateTable and none was given
    // The recording is not in steady state, and transient_ok was not given: the estimate of a
    // pass that follows no earlier pass of the same stimulus is off by a few percent.
    LoopCountOne,   // recorded with one pass (LoopCount 1, or 0, which the card plays once)
    PartialMemory,  // recorded over blocks that are not the whole memory (0 to 8)
    NoStimulus,     // channel A holds no stimulus to estimate against
};

struct ResultsAnalysisOptions {
    std::optional<double> rate_hz;  // given: used instead of the rate of the file's code
    bool transient_ok = false;      // analyse a recording that is not in steady state too
};

struct ResultsAnalysis {
    ResultsAnalysisError error = ResultsAnalysisError::None;
    ReadResult read;               // Read: why
    AcquisitionSettings settings;  // the file's head, once it was read
    double rate_hz = 0.0;          // the rate analysed at
    analysis::FrequencyResponse response;

    bool ok() const { return error == ResultsAnalysisError::None; }
};

ResultsAnalysis AnalyzeResultsFile(const std::string& path,
                                   const ResultsAnalysisOptions& options = {});

// The message for a failed analysis, and for a recording not in steady state the question the
// window asks instead (yes: analyse with transient_ok). Its "{}" takes FillValue.
MessageId MessageIdFor(ResultsAnalysisError error);
MessageId QuestionFor(ResultsAnalysisError error);
// What a message's "{}" stands for: the memory blocks recorded ("0〜7", in English "0-7").
std::string FillValue(const ResultsAnalysis& analysis);
// Why, in English, for the command line's detail: "recorded with LoopCount 1, ...", the file's
// read failure ("line 113: fewer than 8192 data lines"), the code that is no rate ("code 20").
std::string Reason(const ResultsAnalysis& analysis);

}  // namespace kelm
