/*
 * Tests the card routines against a PortRecorder that logs every port query, write and read in
 * order. Expected logs are built from helpers: Mode1 and Mode7 are four-write sequences, and
 * Register wraps one register write between two Mode7 runs, so most expectations read as
 * concatenations. Detection must fill CardPorts from the resource record with a single query. The
 * other routines receive those ports and are checked for their exact writes, the values they send
 * and the status they return.
 */
#include "card/card.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/port_recorder.h"

namespace kelm::card {
namespace {

using kelm::testing::PortAccess;
using kelm::testing::PortRecorder;
using Log = std::vector<PortAccess>;

// A card at base 768 with its bus direction port at 784.
constexpr CardPorts kPorts{768, 769, 770, 771, 784};
constexpr int16_t kA = 768, kC = 770, kControl = 771, kBuffer = 784;

// Appends right to a copy of left, so that expected logs can be chained with +.
Log operator+(Log left, const Log& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}
PortAccess W(int16_t port, int16_t value) { return PortAccess::Write(port, value); }

Log Mode1() { return {W(kBuffer, 21), W(kControl, 146), W(kBuffer, 53), W(kBuffer, 32)}; }
Log Mode7() { return {W(kBuffer, 21), W(kControl, 128), W(kBuffer, 63), W(kBuffer, 42)}; }
// This builds twelve writes. Mode7 comes first. Port C then gets the register number, port A the
// value, and port C the number plus 32 and then the number again. Mode7 ends it. For example,
// register 12 with 16 gives C 12, A 16, C 44, C 12.
Log Register(int16_t reg, int16_t sent) {
    return Mode7() + Log{W(kC, reg), W(kA, sent), W(kC, reg + 32), W(kC, reg)} + Mode7();
}

TEST(DetectCard, ReadsBaseAndSecondResourceOrReportsNoCard) {
    enum class Answer { Card, NoCard };
    struct Case {
        const char* name;
        Answer answer;
        int16_t base, second;
        CardStatus result;
        CardPorts ports;
    };
    // The expected ports are base to base + 3, followed by the second resource. A claimed base of
    // 0 counts as no card and leaves the ports at their defaults. A base of 0xF000 read as int16_t
    // is 61440 − 65536 = −4096.
    const Case cases[] = {
        {"card at 768", Answer::Card, 768, 784, CardStatus::Done, {768, 769, 770, 771, 784}},
        {"no card", Answer::NoCard, 0, 0, CardStatus::NoCard, {}},
        // Port 0 belongs to no card; zero ports would also read as "not detected".
        {"card claiming base 0", Answer::Card, 0, 784, CardStatus::NoCard, {}},
        {"base above 32767 read as signed",
         Answer::Card,
         -4096,
         0x200,
         CardStatus::Done,
         {-4096, -4095, -4094, -4093, 0x200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortRecorder io;
        if (c.answer == Answer::Card) io.AnswerCard(c.base, c.second);
        CardPorts ports;
        EXPECT_EQ(DetectCard(io, ports).status, c.result);
        EXPECT_EQ(ports.PortA, c.ports.PortA);
        EXPECT_EQ(ports.PortB, c.ports.PortB);
        EXPECT_EQ(ports.PortC, c.ports.PortC);
        EXPECT_EQ(ports.PortControl, c.ports.PortControl);
        EXPECT_EQ(ports.BufferControl, c.ports.BufferControl);
        // One query with -1, and nothing else.
        ASSERT_EQ(io.accesses().size(), 1u);
        EXPECT_EQ(io.accesses()[0].kind, PortAccess::Kind::Query);
        EXPECT_EQ(io.accesses()[0].port, -1);
    }
}

TEST(DetectCard, ReadsOnlyBytesSixToNine) {
    PortRecorder::Resources record;
    // Every byte except 6 to 9 is 0xEE, so reading any other byte would change the ports. Bytes
    // 6–7 and 8–9 are little-endian: 0x0300 is 768 and 0x0310 is 784.
    record.fill(0xEE);
    record[6] = 0x00;  // 768, little-endian
    record[7] = 0x03;
    record[8] = 0x10;  // 784
    record[9] = 0x03;
    PortRecorder io;
    io.AnswerResources(record);
    CardPorts ports;
    ASSERT_EQ(DetectCard(io, ports), CardStatus::Done);
    EXPECT_EQ(ports.PortA, 768);
    EXPECT_EQ(ports.PortControl, 771);
    EXPECT_EQ(ports.BufferControl, 784);
}

// Modes outside 0 to 7, including 32767, must produce no writes at all. Mode 2 has its own row of
// four values.
TEST(SetPortDirection, WritesTheModesRowOrNothingOutsideZeroToSeven) {
    const struct {
        int16_t mode;
        Log writes;
    } cases[] = {
        {1, Mode1()},
        {7, Mode7()},
        {2, {W(kBuffer, 21), W(kControl, 153), W(kBuffer, 25), W(kBuffer, 8)}},
        {-1, {}},
        {8, {}},
        {32767, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        PortRecorder io;
        SetPortDirection(io, kPorts, c.mode);
        EXPECT_EQ(io.accesses(), c.writes);
    }
}

TEST(WriteRegister, SendsTheValueModulo256WithTheSignOfATruncatingRemainder) {
    const struct {
        // The value sent is value % 256 with C++ truncation: 300 gives 44, −300 gives −44, 32767
        // gives 255 and −32768 gives 0, so a negative value keeps its sign.
        int16_t value, sent;
    } cases[] = {{0, 0},       {7, 7},   {255, 255},  {256, 0},  {300, 44},
                 {32767, 255}, {-1, -1}, {-300, -44}, {-256, 0}, {-32768, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        PortRecorder io;
        EXPECT_EQ(WriteRegister(io, kPorts, 12, c.value), CardStatus::Done);
        EXPECT_EQ(io.accesses(), Register(12, c.sent));
    }
}

TEST(StopMeasurement, WritesSevenToTheControlRegisterInTwelveWrites) {
    PortRecorder io;
    StopMeasurement(io, kPorts);
    // Stopping is exactly the twelve writes that Register(8, 7) would build.
    const Log expected = {W(kBuffer, 21), W(kControl, 128), W(kBuffer, 63), W(kBuffer, 42),
                          W(kC, 8),       W(kA, 7),         W(kC, 40),      W(kC, 8),
                          W(kBuffer, 21), W(kControl, 128), W(kBuffer, 63), W(kBuffer, 42)};
    EXPECT_EQ(io.accesses(), expected);
}

TEST(StartMeasurement, WritesRateLoopsBlocksThenCommand) {
    const struct {
        const char* name;
        AcquisitionSettings settings;
        Log writes;
    } cases[] = {
        {"typical",
         {16, 1, 0, 7, 1, 1},
         Register(12, 16) + Register(13, 1) + Register(10, 0) + Register(11, 7) + Register(8, 7)},
        {"loop count 300",
         {51, 300, 2, 5, 0, 0},
         Register(12, 51) + Register(13, 44) + Register(10, 2) + Register(11, 5) + Register(8, 7)},
        {"all zero",
         {},
         Register(12, 0) + Register(13, 0) + Register(10, 0) + Register(11, 0) + Register(8, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PortRecorder io;
        StartMeasurement(io, kPorts, c.settings);
        EXPECT_EQ(io.accesses(), c.writes);
    }
}

TEST(ReadRegister, RaisesReadEnableAndStrobeReadsPortAAndReturnsToModeSeven) {
    PortRecorder io;
    io.ScriptReads({0xA5});
    int16_t value = 0;
    EXPECT_EQ(ReadRegister(io, kPorts, 8, value), CardStatus::Done);
    EXPECT_EQ(value, 0xA5);
    // A read switches to Mode1, writes 56 to port C, reads port A, writes 0 to port C and returns
    // with Mode7.
    EXPECT_EQ(io.accesses(),
              (Mode1() + Log{W(kC, 56), PortAccess::Read(kA, 0xA5), W(kC, 0)} + Mode7()));
}

}  // namespace
}  // namespace kelm::card
