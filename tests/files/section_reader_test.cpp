/*
 * Checks ReadSections, which scans a file line by line. After each line equal to a rule's heading,
 * it stores the values of the following lines through that rule's pointers. Places holds the
 * targets, preset to values no case writes, and RulesFor points the five headings at them.
 * Comparing whole Places then shows what a read wrote and what it left alone. The cases pin down
 * the reading rule and the errors it stops with: kind, line, raw value and errno.
 */
#include "files/section_reader.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <array>
#include <string>
#include <vector>

#include "common/acquisition_settings.h"
#include "temp_folder.h"

namespace kelm {
namespace {

// What the places hold before a read: values that no case writes, so a kept value shows.
constexpr AcquisitionSettings kBefore{-11, -12, -13, -14, -15, -16};

// Compared member by member by the defaulted ==, so one comparison covers all nine values.
struct Places {
    AcquisitionSettings settings = kBefore;
    std::array<int16_t, 3> data{-21, -22, -23};
    friend bool operator==(const Places&, const Places&) = default;
};

// The rules hold addresses into p, so p must outlive them and must not move while they are in use.
std::vector<HeadingRule> RulesFor(Places& p) {
    return {
        {"[SampleRate]", {&p.settings.SampleRateCode}},
        {"[LoopCount]", {&p.settings.LoopCount}},
        {"[MemoryBlock]", {&p.settings.MemoryBlockStart, &p.settings.MemoryBlockEnd}},
        {"[Channelin]", {&p.settings.ChannelInA, &p.settings.ChannelInB}},
        {"[Data]", {&p.data[0], &p.data[1], &p.data[2]}},
    };
}

// Builds an expected state. data keeps its preset values unless they are given.
Places With(AcquisitionSettings settings, std::array<int16_t, 3> data = {-21, -22, -23}) {
    Places p;
    p.settings = settings;
    p.data = data;
    return p;
}

TEST(ReadSectionsTest, ReadingRuleCases) {
    const struct {
        const char* name;
        std::string bytes;
        ReadError error;
        Places after;
    } cases[] = {
        {"whole head and data",
         "Kelm Output file \r\nCreated:06-23-1999 15:26:10 \r\n[SampleRate]\r\n 49\r\n"
         "[LoopCount]\r\n 1\r\n[MemoryBlock]\r\n 0\r\n 7\r\n[Channelin]\r\n 1\r\n 0\r\n"
         "[Data]\r\n 5\r\n-6\r\n 7\r\n",
         ReadError::None, With({49, 1, 0, 7, 1, 0}, {5, -6, 7})},
        {"no head lines needed, last line without an end", "[LoopCount]\r\n 5", ReadError::None,
         With({-11, 5, -13, -14, -15, -16})},
        {"empty file", "", ReadError::None, Places{}},
        {"lone CR line ends", "[SampleRate]\r 17\r[Channelin]\r1\r0\r", ReadError::None,
         With({17, -12, -13, -14, 1, 0})},
        {"LF-only file is one line", "[SampleRate]\n 49\n[LoopCount]\n 5\n", ReadError::None,
         Places{}},
        {"sections in any order, the last one wins",
         "[LoopCount]\r\n 3\r\n[SampleRate]\r\n 16\r\n[LoopCount]\r\n 4\r\n", ReadError::None,
         With({16, 4, -13, -14, -15, -16})},
        {"heading consumed as a value", "[SampleRate]\r\n[LoopCount]\r\n 5\r\n", ReadError::None,
         With({0, -12, -13, -14, -15, -16})},
        {"heading as second value, later values passed over",
         "[MemoryBlock]\r\n 2\r\n[Channelin]\r\n 1\r\n 0\r\n", ReadError::None,
         With({-11, -12, 2, 0, -15, -16})},
        {"empty value line reads 0", "[LoopCount]\r\n\r\n", ReadError::None,
         With({-11, 0, -13, -14, -15, -16})},
        {"not headings: trailing blank, lower case, leading blank",
         "[Data] \r\n 1\r\n[data]\r\n 2\r\n [LoopCount]\r\n 3\r\n", ReadError::None, Places{}},
        {"sections after the data are still read",
         "[Data]\r\n1\r\n2\r\n3\r\n[SampleRate]\r\n 33\r\n", ReadError::None,
         With({33, -12, -13, -14, -15, -16}, {1, 2, 3})},
        {"values round halves to even",
         "[MemoryBlock]\r\n2.5\r\n3.5\r\n[Channelin]\r\n-2.5\r\n"
         " 1 2\r\n",
         ReadError::None, With({-11, -12, 2, 4, -2, 12})},
        {"heading as the last line", "[LoopCount]\r\n 5\r\n[Channelin]\r\n",
         ReadError::MissingValueLine, With({-11, 5, -13, -14, -15, -16})},
        {"second value line missing, the first stays", "[MemoryBlock]\r\n 9\r\n",
         ReadError::MissingValueLine, With({-11, -12, 9, -14, -15, -16})},
        {"data section too short", "[Data]\r\n 1\r\n 2\r\n", ReadError::MissingValueLine,
         With(kBefore, {1, 2, -23})},
        {"32768 stops the scan", "[LoopCount]\r\n 32768\r\n[SampleRate]\r\n 1\r\n",
         ReadError::OutOfRange, Places{}},
        {"values before an overflow stay", "[Data]\r\n 1\r\n-32768\r\n-32769\r\n",
         ReadError::OutOfRange, With(kBefore, {1, -32768, -23})},
        {"an exponent beyond a double", "[Channelin]\r\n 1\r\n1e999\r\n", ReadError::OutOfRange,
         With({-11, -12, -13, -14, 1, -16})},
        {"hexadecimal value", "[SampleRate]\r\n&H31\r\n", ReadError::None,
         With({49, -12, -13, -14, -15, -16})},
    };
    testing::TempFolder folder;
    for (const auto& c : cases) {
        const std::string path = folder.File("case.ini");
        testing::WriteBytes(path, c.bytes);
        // Fresh places and rules for each case, so nothing written by one case carries over to the
        // next.
        Places places;
        const std::vector<HeadingRule> rules = RulesFor(places);
        // Only the error kind is compared here; the line and value are checked in the next test.
        EXPECT_EQ(ReadSections(path, rules).error, c.error) << c.name;
        EXPECT_EQ(places, c.after) << c.name;
    }
}

TEST(ReadSectionsTest, FailuresNameTheLineTheValueAndTheSystemsReason) {
    testing::TempFolder folder;
    const std::string path = folder.File("case.ini");
    Places places;
    const std::vector<HeadingRule> rules = RulesFor(places);

    testing::WriteBytes(path, "title\r\n[LoopCount]\r\n 7\r\n[Data]\r\n 1\r\n 40000 \r\n");
    ReadResult result = ReadSections(path, rules);
    EXPECT_EQ(result.error, ReadError::OutOfRange);
    EXPECT_EQ(result.line, 6);
    EXPECT_EQ(result.value, " 40000 ");

    testing::WriteBytes(path, "[MemoryBlock]\r\n 1\r\n");
    result = ReadSections(path, rules);
    EXPECT_EQ(result.error, ReadError::MissingValueLine);
    EXPECT_EQ(result.line, 3);
    EXPECT_TRUE(result.value.empty());

    // A 1000-digit value is reported cut to its first 64 characters.
    testing::WriteBytes(path, "[LoopCount]\r\n" + std::string(1000, '1') + "\r\n");
    EXPECT_EQ(ReadSections(path, rules).value, std::string(64, '1'));

    result = ReadSections(folder.File("missing.ini"), rules);
    EXPECT_EQ(result.error, ReadError::Open);
    EXPECT_EQ(result.line, 0);
    EXPECT_EQ(result.system_error, ENOENT);
}

TEST(ReadSectionsTest, OpenFailureChangesNothing) {
    testing::TempFolder folder;
    Places places;
    const std::vector<HeadingRule> rules = RulesFor(places);
    EXPECT_EQ(ReadSections(folder.File("missing.ini"), rules).error, ReadError::Open);
    // A folder also fails as Open, and neither failure writes to any place.
    EXPECT_EQ(ReadSections(folder.path(), rules).error, ReadError::Open);
    EXPECT_EQ(places, Places{});
}

TEST(ReadSectionsTest, DeviceErrorIsReported) {
    Places places;
    const std::vector<HeadingRule> rules = RulesFor(places);
    // This path opens but its read fails, which is reported as Device, not as Open.
    EXPECT_EQ(ReadSections("/proc/self/mem", rules).error, ReadError::Device);
}

}  // namespace
}  // namespace kelm
