/*
 * Checks the card model parser: key = value text read over a base model, with comments, blank
 * lines, free spacing and CRLF endings allowed, and refusals that give the file name, the line
 * number and what the key accepts. The file reader is checked last, naming a path that cannot be
 * read and parsing one that can.
 */
#include "sim/card_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace kelm::sim {
namespace {

TEST(CardModel, ReadsEveryKeyOverTheDefaults) {
    // The text mixes a whole-line comment, a trailing comment, leading spaces, no spaces around
    // '=', a CRLF ending and a blank line, so each must be skipped or trimmed.
    const CardModelReading reading = ParseCardModel(
        "# mismatched inputs\n"
        "dut = lowpass2   # the filter under test\n"
        "  dut_hz=1500\n"
        "dut_q = 2.5\r\n"
        "\n"
        "a_gain = 1.02\nb_gain = 0.96\na_offset = 120\nb_offset = -80.5\n"
        "a_filter_hz = 3000\nb_filter_hz = 2200\nnoise_rms = 200\nseed = 18446744073709551615\n",
        "lab.model");
    ASSERT_TRUE(reading.model) << reading.error;
    const CardModel& m = *reading.model;
    EXPECT_EQ(m.dut, DeviceUnderTest::LowPass2);
    EXPECT_EQ(m.dut_hz, 1500);
    EXPECT_EQ(m.dut_q, 2.5);
    EXPECT_EQ(m.a_gain, 1.02);
    EXPECT_EQ(m.b_gain, 0.96);
    EXPECT_EQ(m.a_offset, 120);
    EXPECT_EQ(m.b_offset, -80.5);
    EXPECT_EQ(m.a_filter_hz, 3000);
    EXPECT_EQ(m.b_filter_hz, 2200);
    EXPECT_EQ(m.noise_rms, 200.0);
    // The largest 64-bit unsigned value has no exact double, so this shows the seed is read as a
    // whole unsigned number.
    EXPECT_EQ(m.seed, 18446744073709551615ULL);

    // An empty file is the ideal card; keys not given keep the base (here a seed from elsewhere).
    CardModel base;
    base.seed = 42;
    const CardModelReading empty = ParseCardModel("# nothing\n\n", "empty.model", base);
    ASSERT_TRUE(empty.model);
    EXPECT_EQ(empty.model->dut, DeviceUnderTest::Rc);
    EXPECT_EQ(empty.model->dut_hz, 1000);
    EXPECT_EQ(empty.model->a_gain, 1);
    // noise_rms defaults to zero, so the ideal card adds no noise.
    EXPECT_FALSE(empty.model->noise_rms);
    EXPECT_EQ(empty.model->seed, 42u);
}

TEST(CardModel, RefusesABadLineNamingTheFileAndTheLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"dut = rc\ndut_gain = 2\n", "m:2: unknown key 'dut_gain'"},
        {"dut = notch\n", "m:1: dut takes rc, thru, lowpass2, highpass1 or bandpass2, not 'notch'"},
        {"\n\ndut_hz = 0\n", "m:3: dut_hz takes a number above 0 to 1e+08, not '0'"},
        {"dut_q = -1\n", "m:1: dut_q takes a number above 0 to 1e+06, not '-1'"},
        {"a_gain = 1,02\n", "m:1: a_gain takes a number from -1000 to 1000, not '1,02'"},
        {"b_offset = nan\n", "m:1: b_offset takes a number from -65536 to 65536, not 'nan'"},
        {"a_filter_hz = -5\n", "m:1: a_filter_hz takes a number from 0 to 1e+08, not '-5'"},
        {"b_filter_hz =\n", "m:1: b_filter_hz takes a number from 0 to 1e+08, not ''"},
        {"noise_rms = -1\n", "m:1: noise_rms takes counts from 0 to 65536, not '-1'"},
        {"seed = -3\n", "m:1: seed takes a whole number from 0, not '-3'"},
        {"seed = 1.5\n", "m:1: seed takes a whole number from 0, not '1.5'"},
        {"a_gain 2\n", "m:1: expected key = value, not 'a_gain 2'"},
        {"b_gain = 1\nb_gain = 0.9\n", "m:2: b_gain is given twice"},
    };
    for (const Case& c : cases) {
        const CardModelReading reading = ParseCardModel(c.text, "m");
        EXPECT_FALSE(reading.model) << c.text;
        EXPECT_EQ(reading.error, c.error) << c.text;
    }
}

TEST(CardModel, AFileThatCannotBeReadIsNamed) {
    const std::string missing = ::testing::TempDir() + "no_such.model";
    std::remove(missing.c_str());
    // A missing file and a folder give the same message.
    EXPECT_EQ(ReadCardModelFile(missing).error, missing + ": cannot be read");
    EXPECT_EQ(ReadCardModelFile(::testing::TempDir()).error,
              ::testing::TempDir() + ": cannot be read");

    const std::string path = ::testing::TempDir() + "thru.model";
    // The temporary stream is flushed and closed at the end of this statement, before the reader
    // opens the file.
    std::ofstream(path) << "dut = thru\n";
    const CardModelReading reading = ReadCardModelFile(path);
    ASSERT_TRUE(reading.model) << reading.error;
    EXPECT_EQ(reading.model->dut, DeviceUnderTest::Thru);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace kelm::sim
