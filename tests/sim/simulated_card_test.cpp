/*
 * Tests of the simulated card, each wired through a CardDriver whose in and out callbacks call the
 * card's InPortByte and OutPortByte, with a ProtocolLog collecting every rule the program breaks.
 * A test brings the card into a state with driver calls (direction changes, strobes, downloads,
 * GO, uploads) and then checks the memories, registers or returned bytes against values computed
 * here. Each test also asserts how many violations the log counted, so a sequence that should be
 * legal must leave the count at zero. The last tests cover an absent card and the trace text the
 * log writes.
 */
#include "sim/simulated_card.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "card_driver.h"

namespace kelm::sim {
namespace {

using test::CardDriver;

// Bundles a log, a card and a driver for one test. Fields initialise in declaration order, so log
// exists before card is built with it; the lambdas capture this, so a copy would still reach the
// original card.
struct CardUnderTest {
    explicit CardUnderTest(CardOptions options = {}) : card(log, options) {
        driver.in = [this](int16_t port) { return card.InPortByte(port); };
        driver.out = [this](int16_t port, int16_t value) { return card.OutPortByte(port, value); };
    }
    // Joins every violation on its own line, for failure messages.
    std::string violations() const {
        std::string all;
        for (const std::string& v : log.violations()) all += v + "\n";
        return all;
    }

    ProtocolLog log;
    SimulatedCard card;
    CardDriver driver;
};

// An 8192-sample sine of amplitude 20000 with a step of 0.05 radians, plus (i % 3) - 1 so
// neighbouring samples differ by -1, 0 or +1 from the curve; e.g. i = 1 gives lround(999.58) + 0 =
// 1000.
std::vector<int16_t> TestWave() {
    std::vector<int16_t> wave(8192);
    for (int i = 0; i < 8192; ++i) {
        wave[i] = static_cast<int16_t>(std::lround(20000 * std::sin(i * 0.05)) + (i % 3) - 1);
    }
    // The ends of the 16-bit range and the byte boundaries travel like any other sample.
    const int16_t edges[] = {-32768, -32767, -256, -1, 0, 1, 255, 256, 32766, 32767};
    // Overwrites indices 100 to 109 with the edge values.
    for (std::size_t k = 0; k < std::size(edges); ++k) wave[100 + k] = edges[k];
    return wave;
}

// The record starts as 0xAA so bytes the card leaves alone stand out. Bytes 6-7 and 8-9 are read
// low byte first: 768 is 0x00 then 0x03.
TEST(SimulatedCard, ResourceQueryReportsBase768AndSecondResource784) {
    ProtocolLog log;
    SimulatedCard card(log);
    std::array<unsigned char, kResourcesSize> record{};
    record.fill(0xAA);
    EXPECT_NE(card.GetDovRes(-1, record.data()), 0);
    EXPECT_EQ(record[6] | record[7] << 8, 768);
    EXPECT_EQ(record[8] | record[9] << 8, 784);
    EXPECT_EQ(record[0], 0);
    EXPECT_EQ(record[81], 0);

    // A null record is refused with a result of 0 and counted as one violation.
    EXPECT_EQ(card.GetDovRes(-1, nullptr), 0);
    EXPECT_EQ(log.violation_count(), 1);

    SimulatedCard absent(log, {.present = false, .model = {}, .failure = {}});
    record.fill(0xAA);
    EXPECT_EQ(absent.GetDovRes(-1, record.data()), 0);
    // An absent card returns 0 without touching the record.
    EXPECT_EQ(record[6], 0xAA);  // the record is left as the caller filled it
}

// The first argument decides presence: only "absent" removes the card, while null and empty keep
// it. The seed takes plain decimal digits only; empty, trailing letters or a minus sign fall back
// to kDefaultNoiseSeed.
TEST(SimulatedCard, CardOptionsFromTheEnvironmentSettings) {
    EXPECT_TRUE(CardOptionsFrom(nullptr, nullptr).present);
    EXPECT_FALSE(CardOptionsFrom("absent", nullptr).present);
    EXPECT_TRUE(CardOptionsFrom("present", nullptr).present);
    EXPECT_TRUE(CardOptionsFrom("", nullptr).present);
    EXPECT_EQ(CardOptionsFrom(nullptr, "42").model.seed, 42u);
    EXPECT_EQ(CardOptionsFrom(nullptr, "").model.seed, kDefaultNoiseSeed);
    EXPECT_EQ(CardOptionsFrom(nullptr, "12x").model.seed, kDefaultNoiseSeed);
    EXPECT_EQ(CardOptionsFrom(nullptr, "-3").model.seed, kDefaultNoiseSeed);
}

// Register 8 reads 0 before GO and 1 while running. After Stop, memory 7 must hold the wave
// exactly, memory 3 the wave divided by 4 and rounded, and memory 5 the wave through the discrete
// low-pass, also divided by 4.
TEST(SimulatedCard, TheProgramsWholeMeasurementIsCleanAndReadsBackAsRecorded) {
    CardUnderTest t;
    const std::vector<int16_t> wave = TestWave();
    t.driver.Download(wave);
    EXPECT_EQ(t.driver.ReadRegister(8), 0);
    t.driver.Go(0x31, 1, 0, 8);
    EXPECT_TRUE(t.card.running());
    EXPECT_EQ(t.driver.ReadRegister(8), 1);
    t.driver.Stop();
    EXPECT_FALSE(t.card.running());
    const std::vector<uint16_t> a = t.driver.Upload(3);
    const std::vector<uint16_t> b = t.driver.Upload(5);
    const std::vector<uint16_t> output = t.driver.Upload(7);

    EXPECT_EQ(t.log.violation_count(), 0) << t.violations();
    DiscreteFilter low_pass({ZohFirstOrderLowPass(1000.0, 10240.0)});
    for (int i = 0; i < 8192; ++i) {
        ASSERT_EQ(static_cast<int16_t>(output[i]), wave[i]) << "sample " << i;
        ASSERT_EQ(test::ScaledValue(a[i]), std::nearbyint(wave[i] / 4.0)) << "sample " << i;
        const double y = low_pass.Step(wave[i]);
        // The tolerance is kNoiseCounts plus half a count of rounding, scaled by the same 4, plus
        // half a unit for the scaled value's own rounding.
        ASSERT_NEAR(test::ScaledValue(b[i]), y / 4.0, (kNoiseCounts + 0.5) / 4.0 + 0.5)
            << "sample " << i;
    }
}

// GO with no settings still records: both input memories hold 32768 in every sample. A fresh
// card's memory 7 holds zeros.
TEST(SimulatedCard, MemoriesStartAtZeroAndMidScaleAndGoWithoutSettingsRecordsNothing) {
    CardUnderTest t;
    t.driver.Download(TestWave());
    t.driver.WriteRegister(8, 7);  // GO before any settings: every register still 0
    t.driver.WriteRegister(8, 7);
    for (const int address : {3, 5}) {
        for (const uint16_t raw : t.driver.Upload(address)) ASSERT_EQ(raw, 32768);
    }
    CardUnderTest fresh;
    for (const uint16_t raw : fresh.driver.Upload(7)) ASSERT_EQ(raw, 0);
    EXPECT_EQ(t.log.violation_count() + fresh.log.violation_count(), 0) << t.violations();
}

TEST(SimulatedCard, EveryStartRecordsAgainAndStopLeavesTheMemories) {
    CardUnderTest t;
    t.driver.Download(std::vector<int16_t>(8192, 800));
    t.driver.Go(0x31, 1, 0, 8);
    // The output memory changes during the run, but the recording already made from 800 stays
    // until the next GO.
    t.driver.Download(std::vector<int16_t>(8192, -400));  // while running: not recorded
    t.driver.Stop();
    EXPECT_EQ(t.card.memory(SimulatedCard::Memory::ChannelA)[10], InputRaw(800));
    // A second GO records again from the current output memory, so index 10 now follows -400.
    t.driver.Go(0x31, 1, 0, 8);
    EXPECT_EQ(t.card.memory(SimulatedCard::Memory::ChannelA)[10], InputRaw(-400));
    EXPECT_EQ(t.log.violation_count(), 0) << t.violations();
}

// Registers keep the low byte of what the program passes: 300 is 256 + 44, so 44; -44 is 256 - 44
// = 212; -256 keeps 0.
TEST(SimulatedCard, RegistersTakeTheLowByteAndReadBack) {
    struct Case {
        int reg;
        int value;     // as the program passes it
        int readback;  // what the card holds
    };
    const Case cases[] = {
        {9, 0, 0},     {10, 3, 3},     {11, 7, 7},    {12, 0x31, 0x31}, {13, 255, 255},
        {13, 300, 44}, {13, -44, 212}, {13, -1, 255}, {12, -256, 0},
    };
    for (const Case& c : cases) {
        CardUnderTest t;
        t.driver.WriteRegister(c.reg, c.value);
        EXPECT_EQ(t.card.register_value(c.reg), c.readback) << "register " << c.reg;
        EXPECT_EQ(t.driver.ReadRegister(c.reg), c.readback) << "register " << c.reg;
        EXPECT_EQ(t.log.violation_count(), 0) << t.violations();
    }
}

// Download starting at 5 writes indices 5, 6 and 7 and leaves the transfer index at 8. Upload(7,
// 9, 0) reads nine samples from index 0, and Upload(7, 2, 6) reads two from index 6.
TEST(SimulatedCard, TransfersStartWhereRegister9Says) {
    CardUnderTest t;
    t.driver.Download({11, 22, 33}, 5);
    EXPECT_EQ(t.card.transfer_index(), 8);
    const std::vector<uint16_t> read = t.driver.Upload(7, 9, 0);
    EXPECT_EQ(read, (std::vector<uint16_t>{0, 0, 0, 0, 0, 11, 22, 33, 0}));
    EXPECT_EQ(t.driver.Upload(7, 2, 6), (std::vector<uint16_t>{22, 33}));
    EXPECT_EQ(t.log.violation_count(), 0) << t.violations();
}

// Port C 55 is address 7 with bits 4 and 5 set, and 23 is the same address with bit 5 clear. Each
// rise of bit 5 advances to the next sample. Port A gives the sample's low byte, port B its high
// byte.
TEST(SimulatedCard, EachRisingStrobeDrivesTheNextSampleUntilTheStrobeFalls) {
    CardUnderTest t;
    t.driver.Download({0x1234, 0x5678});
    t.driver.WriteRegister(9, 0);
    t.driver.SetDirection(1);
    t.driver.out(CardDriver::kC, 55);
    EXPECT_EQ(t.driver.in(CardDriver::kA), 0x34);
    EXPECT_EQ(t.driver.in(CardDriver::kA), 0x34);  // a second read does not advance
    EXPECT_EQ(t.driver.in(CardDriver::kB), 0x12);
    t.driver.out(CardDriver::kC, 23);
    t.driver.out(CardDriver::kC, 55);
    EXPECT_EQ(t.driver.in(CardDriver::kA), 0x78);
    EXPECT_EQ(t.log.violation_count(), 0) << t.violations();
    t.driver.out(CardDriver::kC, 23);
    // Reading with the strobe low returns 0xFF and is the test's one violation.
    EXPECT_EQ(t.driver.in(CardDriver::kA), 0xFF);  // strobe low: nothing drives the bus
    EXPECT_EQ(t.log.violation_count(), 1);
}

// Each case brings a fresh card into a legal state, makes one mistake, and must be reported
// exactly once with a message that names it.
TEST(SimulatedCard, WhatARealCardWouldNotAcceptIsReportedOnce) {
    // Each case has a label for failures, a driver sequence, and text the single violation must
    // contain.
    struct Case {
        const char* name;
        std::function<void(CardDriver&)> sequence;
        const char* expected;
    };
    // A is 768 and C is 770, as the expected messages show.
    const int16_t A = CardDriver::kA, C = CardDriver::kC;
    // The lambdas chain calls with the comma operator. A direction change is 21 to port 784, the
    // control word to 771, then two bytes to 784; -120 reaches port C as its low byte 136.
    const Case cases[] = {
        {"write to an input port", [&](CardDriver& d) { d.SetDirection(1), d.out(A, 5); },
         "write to port A (768) while it is an input"},
        {"write before any direction is set", [&](CardDriver& d) { d.out(C, 8); },
         "write to port C (770) while it is an input"},
        {"strobe with no address", [&](CardDriver& d) { d.SetDirection(7), d.out(C, 32); },
         "strobe with no address"},
        {"port C bit 6", [&](CardDriver& d) { d.SetDirection(7), d.out(C, 64 + 8); },
         "port C value 72 sets bit 6 or 7"},
        {"port C bit 7 from a negative value",
         [&](CardDriver& d) { d.SetDirection(7), d.out(C, -120); },
         "port C value 136 sets bit 6 or 7"},
        {"direction change not opened by 21", [&](CardDriver& d) { d.out(784, 53); },
         "begins with 53, not 21"},
        {"control word without 21", [&](CardDriver& d) { d.out(771, 128); },
         "control word 128 without 21"},
        {"buffer bytes of another direction",
         [&](CardDriver& d) { d.out(784, 21), d.out(771, 128), d.out(784, 63), d.out(784, 32); },
         "second byte 32 does not match control word 128 (the buffers take 42)"},
        {"control word with no buffer direction",
         [&](CardDriver& d) { d.out(784, 21), d.out(771, 0x88), d.out(784, 63), d.out(784, 42); },
         "control word 136 is no direction"},
        {"port access in an unfinished direction change",
         [&](CardDriver& d) { d.SetDirection(7), d.out(784, 21), d.out(A, 1); },
         "access to port A during an unfinished direction change"},
        {"data read outside a read strobe", [&](CardDriver& d) { d.SetDirection(1), d.in(A); },
         "read of port A (768) outside a read-enabled strobe"},
        {"data read of an output port", [&](CardDriver& d) { d.SetDirection(7), d.in(769); },
         "read of port B (769) while it is an output"},
        {"read strobe against output ports",
         [&](CardDriver& d) { d.SetDirection(7), d.out(C, 7 + 48); },
         "sample read strobe at address 7 while port A or B is an output"},
        {"register write strobe with port A an input",
         [&](CardDriver& d) { d.SetDirection(3), d.out(C, 8), d.out(C, 40); },
         "register write strobe at address 8 while port A is an input"},
        {"write strobe at a read address",
         [&](CardDriver& d) { d.SetDirection(7), d.out(C, 7), d.out(C, 39); },
         "write strobe at address 7, which is read only"},
        {"write strobe at an address that takes none",
         [&](CardDriver& d) { d.SetDirection(7), d.out(C, 2 + 32); },
         "write strobe at address 2, which takes no writes"},
        {"read strobe at the output write address",
         [&](CardDriver& d) { d.SetDirection(1), d.out(C, 6 + 48); },
         "read strobe at address 6, which has nothing to read"},
        {"address changed under a high strobe",
         [&](CardDriver& d) { d.SetDirection(7), d.out(C, 41), d.out(C, 42); },
         "changed from 9 to 10 while the strobe is high"},
        {"sample write past the end of memory",
         [&](CardDriver& d) { d.Download(std::vector<int16_t>(8193, 1)); },
         "sample write past the end of output memory (index 8192)"},
        {"sample read past the end of memory", [&](CardDriver& d) { d.Upload(3, 8193); },
         "sample read past the end of memory (index 8192)"},
        {"a control value other than 7", [&](CardDriver& d) { d.WriteRegister(8, 5); },
         "control register takes 7 only, not 5"},
        {"a port that is not the card's", [&](CardDriver& d) { d.out(785, 1); },
         "write to port 785, which is not the card's"},
        {"a read of the control port", [&](CardDriver& d) { d.in(771); },
         "read of the 8255 control port (771), which takes writes only"},
        {"a read of the bus buffer port", [&](CardDriver& d) { d.in(784); },
         "read of BufferControl (784), which takes writes only"},
    };
    // A fresh card per case keeps the count from one case out of the next.
    for (const Case& c : cases) {
        CardUnderTest t;
        c.sequence(t.driver);
        // ASSERT ends the test here unless exactly one violation exists, so violations()[0] below
        // is always there.
        ASSERT_EQ(t.log.violation_count(), 1) << c.name << ":\n" << t.violations();
        EXPECT_NE(t.log.violations()[0].find(c.expected), std::string::npos)
            << c.name << ": " << t.log.violations()[0];
    }
}

// Without a card every port access is a violation. The register write is twelve port writes, as in
// the library trace (a four-write direction change, four port C and A writes, another direction
// change), plus the one read, giving 13.
TEST(SimulatedCard, NoCardAnswersNothingAndCountsEveryAccess) {
    CardUnderTest t({.present = false, .model = {}, .failure = {}});
    t.driver.WriteRegister(8, 7);
    EXPECT_FALSE(t.card.running());
    EXPECT_EQ(t.driver.in(CardDriver::kA), 0xFF);
    EXPECT_EQ(t.log.violation_count(), 13);
}

// Each access is one line, "W" or "R" with the port and the value as passed, so -44 stays -44. A
// violation follows as a line starting with "!".
TEST(SimulatedCard, TraceHasOneLinePerAccessAndViolationsAfterTheirAccess) {
    const std::string path = ::testing::TempDir() + "simulated_card_trace.txt";
    {
        // The inner block ends the log and card before the file is read.
        ProtocolLog log;
        ASSERT_TRUE(log.OpenTrace(path));
        SimulatedCard card(log);
        CardDriver d;
        d.in = [&](int16_t port) { return card.InPortByte(port); };
        d.out = [&](int16_t port, int16_t value) { return card.OutPortByte(port, value); };
        d.SetDirection(7);
        d.out(CardDriver::kA, -44);
        // Reading port A while it is an output is a violation, yet it still returns the latched
        // low byte: -44 becomes 212.
        EXPECT_EQ(d.in(CardDriver::kA), 212);
    }
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(),
              "W 784 21\nW 771 128\nW 784 63\nW 784 42\nW 768 -44\nR 768 212\n"
              "! read of port A (768) while it is an output\n");
    std::remove(path.c_str());

    ProtocolLog unwritable;
    // A folder that does not exist makes OpenTrace fail; the log still counts violations.
    EXPECT_FALSE(unwritable.OpenTrace(::testing::TempDir() + "no/such/folder/trace.txt"));
    unwritable.Violation("still counted");
    EXPECT_EQ(unwritable.violation_count(), 1);
}

}  // namespace
}  // namespace kelm::sim
