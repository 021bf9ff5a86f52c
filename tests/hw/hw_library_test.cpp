// The port library for a real card, loaded by path as the binding loads any libDOVPCC.so and run
// against the FUSE stand-in of the kelm_cs driver (kelm_fuse_card): the whole measurement gives
// the same results file as the simulated card, and each way of finding no card, or of reaching a
// port the driver refuses, says why in the library's DovLastError.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "card/dovpcc_library.h"
#include "cli/kelm_process.h"
#include "common/acquisition_settings.h"
#include "common/card_ports.h"
#include "common/shared_records.h"
#include "files/measurement_files.h"
#include "files/section_writer.h"
#include "fuse_card_mount.h"
#include "scoped_setting.h"
#include "session/card.h"
#include "session/measurement_session.h"

namespace kelm::hw::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class HardwareLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        KELM_REQUIRE_FUSE_CARD(mount_);
        folder_ = fs::path(::testing::TempDir()) /
                  ("kelm_hw_" + std::to_string(getpid()) + "_" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        if (!folder_.empty()) fs::remove_all(folder_);
        fs::remove(trace_path_);
    }

    // Test programs run side by side: each has a trace of its own.
    const std::string trace_path_ =
        ::testing::TempDir() + "kelm_fuse_card." + std::to_string(getpid()) + ".trace";
    FuseCardMount mount_{trace_path_};
    fs::path folder_;
};

// Two tones, and the ends of the 16-bit range in the first samples.
std::vector<int16_t> TestWave() {
    std::vector<int16_t> wave(kTransferSamples);
    for (int i = 0; i < kTransferSamples; ++i) {
        wave[static_cast<std::size_t>(i)] = static_cast<int16_t>(
            std::lround(20000 * std::sin(i * 0.05) + 9000 * std::sin(i * 0.9)));
    }
    wave[0] = -32768;
    wave[1] = 32767;
    return wave;
}

// LOAD, GO, STOP and SAVE on one card, through the binding and the measurement session that every
// front end uses.
std::string MeasureThrough(const std::string& library_path, const fs::path& folder) {
    const auto clock = [] { return CreationTime{2025, 1, 2, 3, 4, 5}; };
    const std::vector<int16_t> wave = TestWave();
    const std::span<const int16_t> rows[] = {wave};
    const fs::path wave_path = folder / "input.csv";
    const fs::path results_path = folder / "default.csv";
    if (WriteSectionFile(wave_path, {49, 0, 0, 0, 0, 0}, rows, clock) != WriteError::None)
        return "cannot write the waveform file";

    card::DovpccLibrary io(library_path);
    MeasurementSession session(io, clock);
    if (!session.DetectCard().ok()) return "no card: " + io.NoCardReason();
    session.records().settings = {49, 2, 0, 8, 1, 1};
    if (!session.Load(wave_path).ok()) return "LOAD failed";
    if (!session.Go().ok() || !session.Stop().ok()) return "GO or STOP failed";
    if (const SessionResult saved = session.Save(results_path); !saved.ok())
        return "SAVE failed: " + saved.reason;
    return ReadAll(results_path);
}

TEST_F(HardwareLibrary, WholeMeasurementGivesTheSimulatedCardsResultsFile) {
    std::string on_hardware;
    {
        const ScopedSetting device("DOVPCC_DEVICE", mount_.device().c_str());
        const ScopedSetting sysfs("DOVPCC_SYSFS", mount_.sysfs().c_str());
        fs::create_directories(folder_ / "hw");
        on_hardware = MeasureThrough(KELM_HW_LIBRARY, folder_ / "hw");
    }
    fs::create_directories(folder_ / "sim");
    const std::string on_simulated_card = MeasureThrough(KELM_SIM_LIBRARY, folder_ / "sim");

    ASSERT_GT(on_simulated_card.size(), 8192u * 10) << on_simulated_card;
    EXPECT_TRUE(on_hardware == on_simulated_card)
        << "through the real card's library: " << on_hardware.substr(0, 400);

    // Every access reached the model through the device file, and the model saw no fault.
    const std::string trace = ReadAll(trace_path_);
    EXPECT_GT(std::count(trace.begin(), trace.end(), '\n'), 4 * 4 * 8192);
    EXPECT_EQ(trace.find('!'), std::string::npos) << trace.substr(trace.find('!'), 200);
}

TEST_F(HardwareLibrary, EachWayOfFindingNoCardSaysWhy) {
    const fs::path bad = folder_ / "sysfs_bad";
    fs::create_directories(bad);
    WriteText(bad / "io_base", "0x300\n");
    WriteText(bad / "io_second", "784\n");
    const fs::path zero = folder_ / "sysfs_zero";
    fs::create_directories(zero);
    WriteText(zero / "io_base", "0\n");
    WriteText(zero / "io_second", "784\n");
    const fs::path large = folder_ / "sysfs_large";
    fs::create_directories(large);
    WriteText(large / "io_base", "768\n");
    WriteText(large / "io_second", "65536\n");
    const fs::path half = folder_ / "sysfs_half";
    fs::create_directories(half);
    WriteText(half / "io_base", "768\n");
    const fs::path plain_file = folder_ / "plain_file";
    WriteText(plain_file, "");

    const std::string missing = (folder_ / "kelm7").string();
    struct Case {
        const char* what;
        std::string device;
        std::string sysfs;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"no device file", missing, mount_.sysfs(),
         missing + ": no such device file: is the card plugged in and bound to kelm_cs?"},
        {"permission denied", mount_.locked_device(), mount_.sysfs(),
         mount_.locked_device() + ": permission denied: add the user to the group kelm"},
        {"another program has the card", mount_.busy_device(), mount_.sysfs(),
         mount_.busy_device() + ": the card is in use by another program"},
        {"sysfs value not a number", mount_.device(), bad.string(),
         (bad / "io_base").string() + ": \"0x300\" is not a port number"},
        {"port 0", mount_.device(), zero.string(),
         (zero / "io_base").string() + ": \"0\" is not a port number"},
        {"port above 65535", mount_.device(), large.string(),
         (large / "io_second").string() + ": \"65536\" is not a port number"},
        {"sysfs value missing", mount_.device(), half.string(),
         (half / "io_second").string() + ": No such file or directory"},
        {"no sysfs folder for a file that is not a device", plain_file.string(), "",
         plain_file.string() +
             ": not a character device (set DOVPCC_SYSFS to name its sysfs folder)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedSetting device("DOVPCC_DEVICE", c.device.c_str());
        const ScopedSetting sysfs("DOVPCC_SYSFS", c.sysfs.empty() ? nullptr : c.sysfs.c_str());
        card::DovpccLibrary io(KELM_HW_LIBRARY);
        CardPorts ports;
        Card card(io, ports);
        EXPECT_EQ(card.Detect(), CardStatus::NoCard);
        EXPECT_FALSE(ports.detected());
        EXPECT_EQ(io.LoadProblem(), "");
        EXPECT_EQ(io.NoCardReason(), c.reason);
    }
}

TEST_F(HardwareLibrary, WithoutSettingsItOpensDevKelm0) {
    if (fs::exists("/dev/kelm0")) GTEST_SKIP() << "this machine has a /dev/kelm0";
    const ScopedSetting device("DOVPCC_DEVICE", nullptr);
    const ScopedSetting sysfs("DOVPCC_SYSFS", nullptr);
    card::DovpccLibrary io(KELM_HW_LIBRARY);
    CardPorts ports;
    EXPECT_EQ(Card(io, ports).Detect(), CardStatus::NoCard);
    EXPECT_EQ(io.NoCardReason(),
              "/dev/kelm0: no such device file: is the card plugged in and bound to kelm_cs?");
}

TEST_F(HardwareLibrary, FindsTheWindowsAndSaysWhenAPortIsOutsideThem) {
    const ScopedSetting device("DOVPCC_DEVICE", mount_.device().c_str());
    const ScopedSetting sysfs("DOVPCC_SYSFS", mount_.sysfs().c_str());
    card::DovpccLibrary io(KELM_HW_LIBRARY);
    CardPorts ports;
    Card card(io, ports);
    ASSERT_EQ(card.Detect(), CardStatus::Done) << io.NoCardReason();
    EXPECT_EQ(ports.PortA, 768);
    EXPECT_EQ(ports.PortControl, 771);
    EXPECT_EQ(ports.BufferControl, 784);
    EXPECT_EQ(io.LibraryError(), "");

    // Through the model: register 12 written and read back.
    int16_t value = 0;
    EXPECT_EQ(card.WriteRegister(12, 49), CardStatus::Done);
    EXPECT_EQ(card.ReadRegister(12, value), CardStatus::Done);
    EXPECT_EQ(value, 49);
    EXPECT_EQ(io.LibraryError(), "");

    const std::string device_path = mount_.device();
    EXPECT_EQ(io.InPortByte(772), 255);  // just past the 8255's window: an undriven bus
    EXPECT_EQ(io.LibraryError(), device_path + ": port 772 is outside the card's I/O windows");
    io.OutPortByte(-1, 0);
    EXPECT_EQ(io.LibraryError(), device_path + ": port 65535 is outside the card's I/O windows");

    // The next access that works clears it: the word always belongs to the last call.
    EXPECT_EQ(card.ReadRegister(12, value), CardStatus::Done);
    EXPECT_EQ(io.LibraryError(), "");
    io.InPortByte(772);
    ASSERT_NE(io.LibraryError(), "");
    EXPECT_EQ(card.WriteRegister(12, 49), CardStatus::Done);
    EXPECT_EQ(io.LibraryError(), "");

    // A fresh search that finds the card clears the old complaint.
    ASSERT_EQ(card.Detect(), CardStatus::Done);
    EXPECT_EQ(io.LibraryError(), "");
}

// The card pulled out while the device file is open: the driver answers ENODEV from then on, and
// every port call says so in the library's words, reads answering an undriven bus.
TEST_F(HardwareLibrary, APulledCardFailsEveryPortCallWithTheReason) {
    const ScopedSetting device("DOVPCC_DEVICE", mount_.device().c_str());
    const ScopedSetting sysfs("DOVPCC_SYSFS", mount_.sysfs().c_str());
    card::DovpccLibrary io(KELM_HW_LIBRARY);
    CardPorts ports;
    Card card(io, ports);
    ASSERT_EQ(card.Detect(), CardStatus::Done) << io.NoCardReason();
    EXPECT_EQ(card.WriteRegister(12, 49), CardStatus::Done);
    EXPECT_EQ(io.LibraryError(), "");

    ASSERT_TRUE(mount_.PullCard());
    const std::string removed = mount_.device() + ": the card was removed";
    EXPECT_EQ(io.InPortByte(ports.PortA), 255);
    EXPECT_EQ(io.LibraryError(), removed);
    io.OutPortByte(ports.PortC, 0);
    EXPECT_EQ(io.LibraryError(), removed);
    // The same after an access that failed for another reason first.
    io.InPortByte(772);
    EXPECT_EQ(io.LibraryError(), mount_.device() + ": port 772 is outside the card's I/O windows");
    io.InPortByte(ports.PortB);
    EXPECT_EQ(io.LibraryError(), removed);

    EXPECT_EQ(card.Detect(), CardStatus::NoCard);
    EXPECT_EQ(io.NoCardReason(),
              mount_.device() + ": no card behind the device file (was it taken out?)");
}

// The card pulled out as the hardware sees it before the driver is told: the bus floats and the
// driver reads 0xFF without an error. The library's read-back of port C at the end of a direction
// change finds it gone, and from then on every access says so; a fresh card plugged in is found
// by a new search.
TEST_F(HardwareLibrary, ACardGoneBeforeTheDriverKnowsIsFoundByTheReadBack) {
    const ScopedSetting device("DOVPCC_DEVICE", mount_.device().c_str());
    const ScopedSetting sysfs("DOVPCC_SYSFS", mount_.sysfs().c_str());
    card::DovpccLibrary io(KELM_HW_LIBRARY);
    CardPorts ports;
    Card card(io, ports);
    ASSERT_EQ(card.Detect(), CardStatus::Done) << io.NoCardReason();
    int16_t value = 0;
    ASSERT_EQ(card.WriteRegister(12, 49), CardStatus::Done) << io.LibraryError();

    ASSERT_TRUE(mount_.UnplugCard());
    const std::string removed = mount_.device() + ": the card was removed";
    const CardResult written = card.WriteRegister(12, 49);
    EXPECT_EQ(written, CardStatus::Failed);
    EXPECT_EQ(written.reason, removed);
    // Every later access fails, a write as a read that would give 0xFF anyway.
    EXPECT_EQ(card.ReadRegister(12, value), CardStatus::Failed);
    io.OutPortByte(ports.PortA, 0);
    EXPECT_EQ(io.LibraryError(), removed);

    ASSERT_TRUE(mount_.PlugCard());
    ASSERT_EQ(card.Detect(), CardStatus::Done) << io.NoCardReason();
    EXPECT_EQ(card.WriteRegister(12, 49), CardStatus::Done) << io.LibraryError();
    EXPECT_EQ(card.ReadRegister(12, value), CardStatus::Done) << io.LibraryError();
    EXPECT_EQ(value, 49);
}

// A suspend resets the card: the driver refuses the file opened before (ESTALE), which the library
// names, and a new search reaches the card again.
TEST_F(HardwareLibrary, ACardResetByASuspendIsRefusedUntilFoundAgain) {
    const ScopedSetting device("DOVPCC_DEVICE", mount_.device().c_str());
    const ScopedSetting sysfs("DOVPCC_SYSFS", mount_.sysfs().c_str());
    card::DovpccLibrary io(KELM_HW_LIBRARY);
    CardPorts ports;
    Card card(io, ports);
    ASSERT_EQ(card.Detect(), CardStatus::Done) << io.NoCardReason();
    ASSERT_TRUE(mount_.SuspendAndResume());
    const CardResult written = card.WriteRegister(12, 49);
    EXPECT_EQ(written, CardStatus::Failed);
    EXPECT_EQ(written.reason, mount_.device() + ": the card was reset by a suspend");
    ASSERT_EQ(card.Detect(), CardStatus::Done) << io.NoCardReason();
    EXPECT_EQ(card.WriteRegister(12, 49), CardStatus::Done) << io.LibraryError();
}

// kelm measure with the card pulled in the middle of the upload of channel B (after 20000 reads:
// channel A's 16384 and some of B's), before the driver knows: the card-failure status, the
// library's word, and no results file. Without the read-back it ended with status 0 and rows of
// 0xFFFF.
TEST_F(HardwareLibrary, APullDuringTheUploadEndsKelmMeasureWithTheCardFailureAndNoFile) {
    const auto clock = [] { return CreationTime{2025, 1, 2, 3, 4, 5}; };
    const std::vector<int16_t> wave = TestWave();
    const std::span<const int16_t> rows[] = {wave};
    ASSERT_EQ(WriteSectionFile(folder_ / "wave.csv", {49, 2, 0, 8, 1, 1}, rows, clock),
              WriteError::None);
    ASSERT_EQ(SaveSettings((folder_ / "KELM.ini").string(), {49, 2, 0, 8, 1, 1}, clock).error,
              SessionError::None);
    ASSERT_TRUE(mount_.UnplugCard(20000));
    const kelm::testing::KelmRun run = kelm::testing::RunKelm(
        {"measure", "--wave", "wave.csv", "--settings", "KELM.ini", "-o", "results.csv"},
        folder_.string(),
        {"LD_LIBRARY_PATH=" + fs::path(KELM_HW_LIBRARY).parent_path().string(),
         "DOVPCC_DEVICE=" + mount_.device(), "DOVPCC_SYSFS=" + mount_.sysfs()});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find(mount_.device() + ": the card was removed"), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(folder_ / "results.csv"));
    // The pull came during the upload: the download, GO and STOP reached the card.
    const std::string trace = ReadAll(trace_path_);
    EXPECT_GT(std::count(trace.begin(), trace.end(), '\n'), 4 * 8192 + 20000);
}

// SAVE on a card pulled before it: the session hands on the library's word and writes nothing.
TEST_F(HardwareLibrary, APulledCardEndsSaveWithTheLibrarysWordAndNoFile) {
    const ScopedSetting device("DOVPCC_DEVICE", mount_.device().c_str());
    const ScopedSetting sysfs("DOVPCC_SYSFS", mount_.sysfs().c_str());
    card::DovpccLibrary io(KELM_HW_LIBRARY);
    MeasurementSession session(io);
    ASSERT_TRUE(session.DetectCard().ok()) << io.NoCardReason();

    ASSERT_TRUE(mount_.PullCard());
    const fs::path results = folder_ / "default.csv";
    const SessionResult saved = session.Save(results.string());
    EXPECT_EQ(saved.error, SessionError::CardFailed);
    EXPECT_EQ(saved.reason, mount_.device() + ": the card was removed");
    EXPECT_FALSE(fs::exists(results));
}

// kelm, as a user runs it: the real card's library picked by LD_LIBRARY_PATH, its ports shown, and
// without a card the library's own reason on standard error.
TEST_F(HardwareLibrary, KelmInfoUsesTheLibraryFirstOnTheLoadersPath) {
    const std::string library_folder = fs::path(KELM_HW_LIBRARY).parent_path().string();
    const std::vector<std::string> env = {"LD_LIBRARY_PATH=" + library_folder,
                                          "DOVPCC_DEVICE=" + mount_.device(),
                                          "DOVPCC_SYSFS=" + mount_.sysfs()};
    const kelm::testing::KelmRun found = kelm::testing::RunKelm({"info"}, folder_, env);
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_NE(found.out.find("library: " + std::string(KELM_HW_LIBRARY)), std::string::npos)
        << found.out;
    EXPECT_NE(found.out.find("base: 768 (0x300)"), std::string::npos) << found.out;
    EXPECT_NE(found.out.find("second: 784 (0x310)"), std::string::npos) << found.out;

    const std::vector<std::string> locked = {"LD_LIBRARY_PATH=" + library_folder,
                                             "DOVPCC_DEVICE=" + mount_.locked_device(),
                                             "DOVPCC_SYSFS=" + mount_.sysfs()};
    const kelm::testing::KelmRun refused = kelm::testing::RunKelm({"info"}, folder_, locked);
    EXPECT_EQ(refused.status, 3);
    EXPECT_NE(refused.err.find(mount_.locked_device() +
                               ": permission denied: add the user to the group kelm"),
              std::string::npos)
        << refused.err;
}

// The lines of a results file but its creation line, which carries the clock's time.
std::vector<std::string> LinesButCreation(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find("\r\n", at), text.size());
        if (lines.size() != 1 || text.compare(at, 8, "Created:") != 0)
            lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

TEST_F(HardwareLibrary, KelmMeasureGivesTheSimulatedCardsResultsFile) {
    const auto clock = [] { return CreationTime{2025, 1, 2, 3, 4, 5}; };
    const std::vector<int16_t> wave = TestWave();
    const std::span<const int16_t> rows[] = {wave};
    ASSERT_EQ(WriteSectionFile(folder_ / "wave.csv", {49, 2, 0, 8, 1, 1}, rows, clock),
              WriteError::None);
    ASSERT_EQ(SaveSettings((folder_ / "KELM.ini").string(), {49, 2, 0, 8, 1, 1}, clock).error,
              SessionError::None);

    const std::vector<std::string> measure_on_hardware = {
        "measure", "--wave", "wave.csv", "--settings", "KELM.ini", "-o", "hw.csv"};
    const kelm::testing::KelmRun on_hardware = kelm::testing::RunKelm(
        measure_on_hardware, folder_.string(),
        {"LD_LIBRARY_PATH=" + fs::path(KELM_HW_LIBRARY).parent_path().string(),
         "DOVPCC_DEVICE=" + mount_.device(), "DOVPCC_SYSFS=" + mount_.sysfs()});
    ASSERT_EQ(on_hardware.status, 0) << on_hardware.err;
    // The measurement went through the stand-in's device file, not to the simulated card.
    const std::string trace = ReadAll(trace_path_);
    EXPECT_GT(std::count(trace.begin(), trace.end(), '\n'), 4 * 4 * 8192);
    EXPECT_EQ(trace.find('!'), std::string::npos) << trace.substr(trace.find('!'), 200);
    const kelm::testing::KelmRun on_simulated_card = kelm::testing::RunKelm(
        {"measure", "--wave", "wave.csv", "--settings", "KELM.ini", "-o", "sim.csv"},
        folder_.string());
    ASSERT_EQ(on_simulated_card.status, 0) << on_simulated_card.err;

    const std::vector<std::string> hw = LinesButCreation(ReadAll(folder_ / "hw.csv"));
    const std::vector<std::string> sim = LinesButCreation(ReadAll(folder_ / "sim.csv"));
    ASSERT_EQ(sim.size(), 12u + 8192);
    EXPECT_TRUE(hw == sim) << (hw.empty() ? std::string("no results") : hw[0]);
}

TEST(HardwareLibraryBinding, TheSimulatedCardHasNoOwnWordOnAnAbsentCard) {
    const ScopedSetting absent("DOVPCC_SIM_CARD", "absent");
    card::DovpccLibrary io(KELM_SIM_LIBRARY);
    CardPorts ports;
    EXPECT_EQ(Card(io, ports).Detect(), CardStatus::NoCard);
    EXPECT_EQ(io.LibraryError(), "");
    EXPECT_EQ(io.NoCardReason(), "");
}

}  // namespace
}  // namespace kelm::hw::test
