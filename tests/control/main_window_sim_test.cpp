// A whole measurement through the main window on the simulated card, reached through the real
// port library binding: LOAD, GO, STOP and SAVE, then the results file and the card's trace.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "card/dovpcc_library.h"
#include "control/main_window.h"
#include "files/number_text.h"
#include "files/results_file.h"
#include "files/section_writer.h"
#include "main_window_test_support.h"
#include "support/recording_message_box.h"
#include "support/run_command.h"

namespace kelm {
namespace {

using testing::Control;

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> lines;
    std::string all = text.str();
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = all.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(all.substr(at));
            break;
        }
        lines.push_back(all.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

TEST(MainWindowOnSimulatedCard, LoadGoStopSaveWritesTheWaveformBackWithTheSettings) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string wave_path = QDir(dir.path()).filePath("wave.csv").toStdString();
    const std::string results_path = QDir(dir.path()).filePath("results.csv").toStdString();
    const std::string trace_path = QDir(dir.path()).filePath("trace.txt").toStdString();
    // The simulated card reads its settings when the library is first called.
    ASSERT_EQ(setenv("DOVPCC_SIM_TRACE", trace_path.c_str(), 1), 0);
    ASSERT_EQ(unsetenv("DOVPCC_SIM_CARD"), 0);

    // A waveform over the whole 16-bit range, with sample-rate code 21 in its head.
    std::vector<int16_t> wave(kTransferSamples);
    for (int i = 0; i < kTransferSamples; ++i)
        wave[static_cast<std::size_t>(i)] = static_cast<int16_t>((i * 2654435761u) >> 16);
    wave[0] = -32768;
    wave[1] = 32767;
    const std::span<const int16_t> rows[] = {wave};
    const auto clock = [] { return CreationTime{2024, 5, 6, 7, 8, 9}; };
    ASSERT_EQ(WriteSectionFile(wave_path, {21, 0, 0, 0, 0, 0}, rows, clock), WriteError::None);

    SharedRecords records;
    records.settings = {49, 3, 1, 6, 1, 0};  // as a confirmed settings dialog leaves them
    card::DovpccLibrary library;
    testing::RecordingMessageBox box;
    testing::ScriptedFileChooser chooser;
    MainWindow window(records, library, box, chooser, clock);
    window.StartUp([&library] { return library.LoadProblem(); });
    ASSERT_TRUE(box.shown.empty()) << box.shown[0].message;
    ASSERT_TRUE(records.ports.detected());

    // The status line says which library answered, and that it is the simulated card; the client
    // area keeps its size.
    const QSize client = window.centralWidget()->size();
    window.ShowCardLibrary(library.AnsweringLibrary());
    const QString status = window.findChild<QLabel*>("cardLibrary")->text();
    EXPECT_TRUE(status.contains(QString::fromStdString(library.LibraryPath())))
        << status.toStdString();
    EXPECT_TRUE(status.contains("シミュレーションカード")) << status.toStdString();
    EXPECT_EQ(window.centralWidget()->size(), client);

    auto set_text = [&window](const char* name, const std::string& text) {
        auto* edit = Control<QLineEdit>(window, name);
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(text));
    };
    set_text("Text1(0)", wave_path);
    set_text("Text1(1)", results_path);
    QToolBar* toolbar = testing::Toolbar(window);
    for (const char* key : {"LOAD", "GO", "STOP", "SAVE"})
        QTest::mouseClick(toolbar->widgetForAction(testing::ToolbarAction(window, key)),
                          Qt::LeftButton);
    EXPECT_TRUE(box.shown.empty()) << box.shown[0].message;

    const std::vector<std::string> lines = ReadLines(results_path);
    ASSERT_EQ(lines.size(), 13u + kTransferSamples);
    // LOAD took the rate code from the waveform file; the rest are the settings as they were.
    const std::vector<std::string> head(lines.begin() + 2, lines.begin() + 13);
    EXPECT_EQ(head,
              (std::vector<std::string>{"[SampleRate]", " 21", "[LoopCount]", " 3", "[MemoryBlock]",
                                        " 1", " 6", "[Channelin]", " 1", " 0", "[Data]"}));
    for (int i = 0; i < kTransferSamples; ++i) {
        const std::string& line = lines[13 + static_cast<std::size_t>(i)];
        const std::size_t comma = line.find(',');
        ASSERT_NE(comma, std::string::npos) << line;
        ASSERT_EQ(line.substr(0, comma), FormatValue(wave[static_cast<std::size_t>(i)]))
            << "sample " << i;
        // Channels A and B, as scaled by the upload, lie within -8192 to 8192.
        const std::size_t second = line.find(',', comma + 1);
        ASSERT_NE(second, std::string::npos) << line;
        for (const std::string& channel :
             {line.substr(comma + 1, second - comma - 1), line.substr(second + 1)}) {
            const int value = std::stoi(channel);
            ASSERT_TRUE(value >= -8192 && value <= 8192) << line;
        }
    }

    // The card saw the whole run and objected to nothing.
    const std::vector<std::string> trace = [&] {
        std::ifstream in(trace_path);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }();
    EXPECT_GT(trace.size(), 4u * 3u * kTransferSamples);
    for (const std::string& line : trace) ASSERT_NE(line.rfind('!', 0), 0u) << line;
}

TEST(MainWindowOnSimulatedCard, AMeasurementExportedFromTheMenuOpensInSigrokCli) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string wave_path = QDir(dir.path()).filePath("wave.csv").toStdString();
    const std::string results_path = QDir(dir.path()).filePath("results.csv").toStdString();
    ASSERT_EQ(unsetenv("DOVPCC_SIM_CARD"), 0);
    ASSERT_EQ(unsetenv("DOVPCC_SIM_TRACE"), 0);
    std::vector<int16_t> wave(kTransferSamples);
    for (int i = 0; i < kTransferSamples; ++i) wave[i] = static_cast<int16_t>(i * 8 - 32768);
    const std::span<const int16_t> rows[] = {wave};
    const auto clock = [] { return CreationTime{2024, 5, 6, 7, 8, 9}; };
    // Code 0x21: 102.4 kHz.
    ASSERT_EQ(WriteSectionFile(wave_path, {0x21, 0, 0, 0, 0, 0}, rows, clock), WriteError::None);

    SharedRecords records;
    records.settings = {0x21, 1, 0, 8, 1, 1};
    card::DovpccLibrary library;
    testing::RecordingMessageBox box;
    testing::ScriptedFileChooser chooser;
    MainWindow window(records, library, box, chooser, clock);
    window.StartUp();
    ASSERT_TRUE(records.ports.detected());
    for (const auto& [name, text] :
         {std::pair{"Text1(0)", wave_path}, {"Text1(1)", results_path}}) {
        auto* edit = Control<QLineEdit>(window, name);
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(text));
    }
    QToolBar* toolbar = testing::Toolbar(window);
    for (const char* key : {"LOAD", "GO", "STOP", "SAVE"})
        QTest::mouseClick(toolbar->widgetForAction(testing::ToolbarAction(window, key)),
                          Qt::LeftButton);
    ASSERT_TRUE(box.shown.empty()) << box.shown[0].message;

    // ファイル → エクスポート offers the results file just saved and a .sr beside it.
    window.findChild<QAction*>("fexport")->trigger();
    auto* dialog = window.findChild<QDialog*>("ExportDialog");
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>("exportButton"), Qt::LeftButton);
    ASSERT_TRUE(box.shown.empty()) << box.shown[0].message;
    const std::string session = QDir(dir.path()).filePath("results.sr").toStdString();

    int status = 0;
    const std::string shown = testing::RunCommand("sigrok-cli -i '" + session + "' --show", status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(shown.find("Samplerate: 102400\nChannels: 3\n- OUT: analog\n- A: analog\n"
                         "- B: analog\n"),
              std::string::npos)
        << shown;
    const std::string csv = testing::RunCommand("sigrok-cli -i '" + session + "' -O csv", status);
    ASSERT_EQ(status, 0);
    // The rows "out,a,b" follow the unit line once all three channels have come.
    const std::size_t rows_at = csv.find("V DC,V DC,V DC\n");
    ASSERT_NE(rows_at, std::string::npos);
    std::istringstream rows_text(csv.substr(rows_at + 15));
    const ResultsRead saved = ReadResultsFile(results_path);
    ASSERT_EQ(saved.error, ResultsReadError::None);
    int i = 0;
    for (std::string line; std::getline(rows_text, line) && i < kTransferSamples; ++i) {
        ASSERT_EQ(line, std::to_string(saved.results.output[i]) + "," +
                            std::to_string(saved.results.a[i]) + "," +
                            std::to_string(saved.results.b[i]))
            << "sample " << i;
    }
    EXPECT_EQ(i, kTransferSamples);
    EXPECT_EQ(saved.results.output[1], -32760);  // the waveform came back through the card
}

}  // namespace
}  // namespace kelm
