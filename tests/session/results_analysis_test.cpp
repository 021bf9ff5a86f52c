/*
 * Tests AnalyzeResultsFile on results files written by WriteResultsFile. A strict analysis refuses
 * recordings that are not in steady state, while a lenient one, whose second option is true,
 * accepts them. Both refuse an unknown rate code or a silent channel A. Tone puts a sine at bin 80
 * in channel A and half its amplitude in B, so a passing analysis gives one point at 80 × 10240 /
 * 8192 = 100 Hz with gain 20·log10(0.5), about -6.02 dB.
 */
#include "session/results_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "common/sample_buffers.h"
#include "files/measurement_files.h"
#include "files/temp_folder.h"

namespace kelm {
namespace {

// A recording of a tone at bin 80 (100 Hz at 10.24 kHz) in channel A and half of it in B.
MeasuredWave Tone() {
    // Amplitudes 16000 and 8000 keep every rounded value well inside int16; the output row stays
    // zero.
    MeasuredWave wave{};
    for (int n = 0; n < kTransferSamples; ++n) {
        const double s = std::sin(2 * std::numbers::pi * 80 * n / kTransferSamples);
        wave.rows[kChannelARow][n] = static_cast<int16_t>(std::lround(16000 * s));
        wave.rows[kChannelBRow][n] = static_cast<int16_t>(std::lround(8000 * s));
    }
    return wave;
}

TEST(AnalyzeResultsFile, RefusesWhatIsNotInSteadyStateUnlessTold) {
    testing::TempFolder folder;
    // The clock's time is never checked here; it only has to exist for the writer.
    const Clock clock = [] { return CreationTime{}; };
    // error is expected from the strict analysis, error_transient_ok from the lenient one.
    const struct {
        const char* name;
        AcquisitionSettings head;
        MeasuredWave wave;
        ResultsAnalysisError error;
        ResultsAnalysisError error_transient_ok;
    } cases[] = {
        {"two_loops_blocks_0_to_8",
         {0x31, 2, 0, 8, 1, 1},
         Tone(),
         ResultsAnalysisError::None,
         ResultsAnalysisError::None},
        {"one_loop",
         {0x31, 1, 0, 8, 1, 1},
         Tone(),
         ResultsAnalysisError::LoopCountOne,
         ResultsAnalysisError::None},
        {"loop_count_0_plays_once",
         {0x31, 0, 0, 8, 1, 1},
         Tone(),
         ResultsAnalysisError::LoopCountOne,
         ResultsAnalysisError::None},
        {"blocks_0_to_7",
         {0x31, 2, 0, 7, 1, 1},
         Tone(),
         ResultsAnalysisError::PartialMemory,
         ResultsAnalysisError::None},
        {"blocks_1_to_8",
         {0x31, 2, 1, 8, 1, 1},
         Tone(),
         ResultsAnalysisError::PartialMemory,
         ResultsAnalysisError::None},
        {"rate_code_7",
         {7, 2, 0, 8, 1, 1},
         Tone(),
         ResultsAnalysisError::UnknownRate,
         ResultsAnalysisError::UnknownRate},
        {"silent_channel_a",
         {0x31, 2, 0, 8, 1, 1},
         MeasuredWave{},
         ResultsAnalysisError::NoStimulus,
         ResultsAnalysisError::NoStimulus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(c.name);
        ASSERT_TRUE(WriteResultsFile(path, c.head, c.wave, clock).ok());
        const ResultsAnalysis strict = AnalyzeResultsFile(path);
        EXPECT_EQ(strict.error, c.error);
        EXPECT_EQ(strict.settings, c.head);
        // Points exist exactly when the analysis succeeded.
        EXPECT_EQ(strict.response.points.empty(), c.error != ResultsAnalysisError::None);
        // No rate is given, and the second option accepts recordings that are not in steady state.
        const ResultsAnalysis lenient = AnalyzeResultsFile(path, {std::nullopt, true});
        EXPECT_EQ(lenient.error, c.error_transient_ok);
        if (lenient.ok()) {
            ASSERT_EQ(lenient.response.points.size(), 1u);
            EXPECT_NEAR(lenient.response.points[0].frequency_hz, 100.0, 1e-9);
            EXPECT_NEAR(lenient.response.points[0].gain_db, 20 * std::log10(0.5), 0.01);
        }
    }
}

TEST(AnalyzeResultsFile, AGivenRateAndTheReasons) {
    testing::TempFolder folder;
    const std::string path = folder.File("r.csv");
    ASSERT_TRUE(WriteResultsFile(path, {7, 1, 0, 7, 1, 1}, Tone(), {}).ok());

    // A given rate stands in for a code that is none; the steady-state check still holds.
    const ResultsAnalysis at_rate = AnalyzeResultsFile(path, {20480.0, false});
    // The head has LoopCount 1 and blocks 0 to 7, which fail both the loop and the memory checks;
    // LoopCountOne is what gets reported, and the rate code 7 raises no UnknownRate because a rate
    // is given.
    EXPECT_EQ(at_rate.error, ResultsAnalysisError::LoopCountOne);
    EXPECT_EQ(at_rate.rate_hz, 20480.0);
    EXPECT_EQ(Reason(at_rate), "recorded with LoopCount 1, one pass that is not in steady state");
    EXPECT_EQ(MessageIdFor(at_rate.error), MessageId::ResultsLoopCountOne);
    EXPECT_EQ(QuestionFor(at_rate.error), MessageId::AskAnalyzeLoopCountOne);
    EXPECT_EQ(FillValue(at_rate), "0〜7");

    // A missing file gives Read, with the operating system's text as the reason.
    const ResultsAnalysis missing = AnalyzeResultsFile(folder.File("missing.csv"));
    EXPECT_EQ(missing.error, ResultsAnalysisError::Read);
    EXPECT_EQ(Reason(missing), "No such file or directory");
}

}  // namespace
}  // namespace kelm
