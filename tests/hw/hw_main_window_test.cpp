// Kelm_run's main window on the real card's library, run against the FUSE stand-in of its driver:
// the whole road (LOAD, GO, STOP, SAVE) gives the simulated card's results file, the status line
// names the real card's library, and without a card the start-up message says why on its second
// line.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <cmath>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "card/dovpcc_library.h"
#include "common/messages.h"
#include "common/shared_records.h"
#include "control/main_window.h"
#include "files/section_writer.h"
#include "fuse_card_mount.h"
#include "main_window_test_support.h"
#include "scoped_setting.h"
#include "support/recording_message_box.h"

namespace kelm::hw::test {
namespace {

// What one run of the program leaves behind, gathered so that a run on the hardware library and a
// run on the simulated one can be compared field by field.
struct Road {
    std::string results;  // the results file SAVE wrote
    std::string status;   // the status line
    // Each box the run showed, as title, a colon and the message, in the order shown; empty means
    // the run raised no box.
    std::vector<std::string> messages;
};

// Kelm_run as its main puts it together, on the port library at library_path, in folder.
Road RunTheRoad(const std::string& library_path, const QString& folder) {
    // A fixed clock, so every time stamp this run writes is the same in both runs and their
    // results files can match byte for byte.
    const auto clock = [] { return CreationTime{2025, 6, 7, 8, 9, 10}; };
    const std::string wave_path = (folder + "/input.csv").toStdString();
    const std::string results_path = (folder + "/default.csv").toStdString();
    // Two summed sines over kTransferSamples samples; their magnitude is at most 16000 + 12000 =
    // 28000, so each rounded value fits in int16_t.
    std::vector<int16_t> wave(kTransferSamples);
    for (int i = 0; i < kTransferSamples; ++i) {
        wave[static_cast<std::size_t>(i)] = static_cast<int16_t>(
            std::lround(16000 * std::sin(i * 0.02) + 12000 * std::sin(i * 1.3)));
    }
    const std::span<const int16_t> rows[] = {wave};
    EXPECT_EQ(WriteSectionFile(wave_path, {49, 0, 0, 0, 0, 0}, rows, clock), WriteError::None);

    SharedRecords records;
    records.settings = {49, 2, 0, 8, 1, 1};  // as a confirmed settings dialog leaves them
    card::DovpccLibrary library(library_path);
    kelm::testing::RecordingMessageBox box;
    kelm::testing::ScriptedFileChooser chooser;
    // The window holds records, the library, the box and the chooser by reference, so records is
    // read after StartUp and box.shown is read at the end of the run.
    MainWindow window(records, library, box, chooser, clock);
    // StartUp is handed a callback for the no-card reason; in the no-card test that reason ends up
    // as the second line of the box.
    window.StartUp([&library] { return library.NoCardReason(); });
    window.ShowCardLibrary(library.AnsweringLibrary());

    Road road;
    road.status = window.findChild<QLabel*>("cardLibrary")->toolTip().toStdString();
    // Without detected ports no field is typed and no button is clicked, so results stays empty;
    // the no-card test relies on this.
    if (records.ports.detected()) {
        for (const auto& [name, text] :
             {std::pair{"Text1(0)", wave_path}, {"Text1(1)", results_path}}) {
            auto* edit = kelm::testing::Control<QLineEdit>(window, name);
            // Selecting all first makes the typed keys replace the field's text instead of adding
            // to it.
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromStdString(text));
        }
        QToolBar* toolbar = kelm::testing::Toolbar(window);
        // Clicked in this order, each through its toolbar widget as a user would click it.
        for (const char* key : {"LOAD", "GO", "STOP", "SAVE"}) {
            QTest::mouseClick(toolbar->widgetForAction(kelm::testing::ToolbarAction(window, key)),
                              Qt::LeftButton);
        }
        // If SAVE wrote no file the stream fails to open and results stays empty, which the size
        // check in the first test catches.
        std::ifstream in(results_path, std::ios::binary);
        road.results.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (const auto& shown : box.shown) road.messages.push_back(shown.title + ": " + shown.message);
    return road;
}

TEST(MainWindowOnTheRealCardsLibrary, TheWholeRoadGivesTheSimulatedCardsResults) {
    FuseCardMount mount;
    KELM_REQUIRE_FUSE_CARD(mount);
    QTemporaryDir hw_folder, sim_folder;
    ASSERT_TRUE(hw_folder.isValid() && sim_folder.isValid());

    Road on_hardware;
    {
        // Both settings live in this inner block, so they are undone before the simulated run
        // starts and that run never sees the mounted device.
        const ScopedSetting device("DOVPCC_DEVICE", mount.device().c_str());
        const ScopedSetting sysfs("DOVPCC_SYSFS", mount.sysfs().c_str());
        on_hardware = RunTheRoad(KELM_HW_LIBRARY, hw_folder.path());
    }
    const Road on_simulated_card = RunTheRoad(KELM_SIM_LIBRARY, sim_folder.path());

    // The streamed message is only evaluated on failure, and a failure means messages is not
    // empty, so reading element 0 there is in range.
    EXPECT_TRUE(on_hardware.messages.empty()) << on_hardware.messages[0];
    EXPECT_NE(on_hardware.status.find(KELM_HW_LIBRARY), std::string::npos) << on_hardware.status;
    // The hardware run's status must not carry the simulated card's wording.
    EXPECT_EQ(on_hardware.status.find("シミュレーションカード"), std::string::npos);
    // Results of more than 81920 bytes are required first, since two empty results would also
    // compare equal.
    ASSERT_GT(on_simulated_card.results.size(), 8192u * 10);
    EXPECT_TRUE(on_hardware.results == on_simulated_card.results)
        << on_hardware.results.substr(0, 300);
}

TEST(MainWindowOnTheRealCardsLibrary, WithoutACardTheStartUpMessageSaysWhy) {
    FuseCardMount mount;
    KELM_REQUIRE_FUSE_CARD(mount);
    QTemporaryDir folder;
    // Pointing the library at the locked device is what produces the permission-denied reason
    // checked below.
    const ScopedSetting device("DOVPCC_DEVICE", mount.locked_device().c_str());
    const ScopedSetting sysfs("DOVPCC_SYSFS", mount.sysfs().c_str());
    const Road road = RunTheRoad(KELM_HW_LIBRARY, folder.path());
    // The reason from StartUp's callback follows the NoCard text after a newline, giving the
    // message its second line.
    EXPECT_EQ(road.messages, std::vector<std::string>{
                                 std::string(Message(MessageId::NoCard).title) + ": " +
                                 Message(MessageId::NoCard).text + "\n" + mount.locked_device() +
                                 ": permission denied: add the user to the group kelm"});
    EXPECT_TRUE(road.results.empty());
}

}  // namespace
}  // namespace kelm::hw::test
