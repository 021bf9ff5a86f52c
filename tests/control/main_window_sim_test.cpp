// A whole measurement through the main window on the simulated card, reached through the real
// port library binding: LOAD, GO, STOP and SAVE, then the results file and the card's trace.

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "card/dovpcc_library.h"
#include "control/bode_window.h"
#include "control/main_window.h"
#include "control/results_window.h"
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

// The main window on the simulated card, each test in a folder of its own with the card's
// defaults (no absent card, no trace unless the test asks for one before Open).
class MainWindowOnSimulatedCard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(unsetenv("DOVPCC_SIM_CARD"), 0);
        ASSERT_EQ(unsetenv("DOVPCC_SIM_TRACE"), 0);
    }

    std::string Path(const char* name) const {
        return QDir(dir.path()).filePath(name).toStdString();
    }
    // A waveform file with the rate code in its head.
    static void WriteWave(const std::string& path, int16_t rate_code,
                          const std::vector<int16_t>& wave) {
        const std::span<const int16_t> rows[] = {wave};
        ASSERT_EQ(WriteSectionFile(path, {rate_code, 0, 0, 0, 0, 0}, rows, FixedClock),
                  WriteError::None);
    }
    // The window with the settings a confirmed settings dialog leaves, started on the card.
    void Open(const AcquisitionSettings& settings) {
        records.settings = settings;
        window = std::make_unique<MainWindow>(records, library, box, chooser, FixedClock);
        window->StartUp([this] { return library.LoadProblem(); });
        ASSERT_TRUE(box.shown.empty()) << box.shown[0].message;
        ASSERT_TRUE(records.ports.detected());
    }
    // The two file names, typed as a user types them.
    void TypeFileNames(const std::string& wave_path, const std::string& results_path) {
        for (const auto& [name, text] :
             {std::pair{"Text1(0)", wave_path}, {"Text1(1)", results_path}}) {
            auto* edit = Control<QLineEdit>(*window, name);
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromStdString(text));
        }
    }
    void Click(const char* key) {
        QTest::mouseClick(
            testing::Toolbar(*window)->widgetForAction(testing::ToolbarAction(*window, key)),
            Qt::LeftButton);
    }
    // LOAD, GO, STOP and SAVE, with no message on the way.
    void Measure() {
        for (const char* key : {"LOAD", "GO", "STOP", "SAVE"}) Click(key);
        ASSERT_TRUE(box.shown.empty()) << box.shown[0].message;
    }

    static CreationTime FixedClock() { return {2024, 5, 6, 7, 8, 9}; }

    QTemporaryDir dir;
    SharedRecords records;
    card::DovpccLibrary library;
    testing::RecordingMessageBox box;
    testing::ScriptedFileChooser chooser;
    std::unique_ptr<MainWindow> window;  // last: it goes before what it borrows
};

TEST_F(MainWindowOnSimulatedCard, LoadGoStopSaveWritesTheWaveformBackWithTheSettings) {
    const std::string wave_path = Path("wave.csv");
    const std::string results_path = Path("results.csv");
    const std::string trace_path = Path("trace.txt");
    // The simulated card reads its settings when the library is first called.
    ASSERT_EQ(setenv("DOVPCC_SIM_TRACE", trace_path.c_str(), 1), 0);

    // A waveform over the whole 16-bit range, with sample-rate code 21 in its head.
    std::vector<int16_t> wave(kTransferSamples);
    for (int i = 0; i < kTransferSamples; ++i)
        wave[static_cast<std::size_t>(i)] = static_cast<int16_t>((i * 2654435761u) >> 16);
    wave[0] = -32768;
    wave[1] = 32767;
    WriteWave(wave_path, 21, wave);
    Open({49, 3, 1, 6, 1, 0});

    // The status line says which library answered, and that it is the simulated card; the client
    // area keeps its size.
    const QSize client = window->centralWidget()->size();
    window->ShowCardLibrary(library.AnsweringLibrary());
    // The whole text is the tooltip; the line itself is shortened in the middle to fit, and
    // keeps its end, the kind of card.
    const QLabel* line = window->findChild<QLabel*>("cardLibrary");
    const QString status = line->toolTip();
    EXPECT_TRUE(status.contains(QString::fromStdString(library.LibraryPath())))
        << status.toStdString();
    EXPECT_TRUE(status.contains("シミュレーションカード")) << status.toStdString();
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width())
        << line->text().toStdString();
    EXPECT_TRUE(line->text().endsWith(status.right(4))) << line->text().toStdString();
    EXPECT_EQ(window->centralWidget()->size(), client);

    TypeFileNames(wave_path, results_path);
    Measure();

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

TEST_F(MainWindowOnSimulatedCard, TheFrequencyResponseEntryRunsWithTheCardKeysOffAndClosesMidRun) {
    Open({});

    window->findChild<QAction*>("frequencyResponse")->trigger();
    auto* bode = window->findChild<BodeWindow*>();
    ASSERT_NE(bode, nullptr);
    EXPECT_TRUE(bode->isVisible());
    // A stepped run whose recording wait lasts until cancelled: the card stays busy.
    bode->findChild<QComboBox*>("mode")->setCurrentIndex(1);
    QTest::mouseClick(bode->findChild<QPushButton*>("start"), Qt::LeftButton);
    ASSERT_TRUE(bode->busy());
    EXPECT_FALSE(testing::Toolbar(*window)->isEnabled());
    // Closing the program mid-run ends the run before the session it borrows goes.
    window.reset();
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(MainWindowOnSimulatedCard, AMeasurementExportedFromTheMenuOpensInSigrokCli) {
    const std::string wave_path = Path("wave.csv");
    const std::string results_path = Path("results.csv");
    std::vector<int16_t> wave(kTransferSamples);
    for (int i = 0; i < kTransferSamples; ++i) wave[i] = static_cast<int16_t>(i * 8 - 32768);
    WriteWave(wave_path, 0x21, wave);  // 102.4 kHz
    Open({0x21, 1, 0, 8, 1, 1});
    TypeFileNames(wave_path, results_path);
    Measure();

    // ファイル → エクスポート offers the results file just saved and a .sr beside it.
    window->findChild<QAction*>("fexport")->trigger();
    auto* dialog = window->findChild<QDialog*>("ExportDialog");
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>("exportButton"), Qt::LeftButton);
    ASSERT_TRUE(box.shown.empty()) << box.shown[0].message;
    const std::string session = Path("results.sr");
    EXPECT_EQ(window->findChild<QLabel*>("ShowSavedResults")->text(),
              "results.sr にエクスポートしました。");

    int status = 0;
    const std::string shown = testing::RunCommand("sigrok-cli -i '" + session + "' --show", status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(shown.find("Samplerate: 102400\nChannels: 3\n- OUT (counts): analog\n"
                         "- A (counts): analog\n- B (counts): analog\n"),
              std::string::npos)
        << shown;
    const std::string csv = testing::RunCommand("sigrok-cli -i '" + session + "' -O csv", status);
    ASSERT_EQ(status, 0);
    // The rows "out,a,b" follow the unit line once all three channels have come.
    const std::size_t rows_at = csv.find("V DC,V DC,V DC\n");
    ASSERT_NE(rows_at, std::string::npos);
    std::istringstream rows_text(csv.substr(rows_at + 15));
    const ResultsRead saved = ReadResultsFile(results_path);
    ASSERT_EQ(saved.result.error, ReadError::None);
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

TEST_F(MainWindowOnSimulatedCard, ASavedMeasurementIsShownInTheResultsViewer) {
    const std::string wave_path = Path("wave.csv");
    const std::string results_path = Path("results.csv");
    // 1 kHz at 10.24 kHz (code 0x31), amplitude 16000.
    std::vector<int16_t> wave(kTransferSamples);
    for (int i = 0; i < kTransferSamples; ++i)
        wave[i] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * i / 10.24)));
    WriteWave(wave_path, 0x31, wave);
    Open({0x31, 1, 0, 8, 1, 1});
    TypeFileNames(wave_path, results_path);
    Measure();

    // ファイル → 測定結果を表示 opens the results file SAVE wrote: three channels of 8192.
    EXPECT_EQ(window->findChild<ResultsWindow*>(), nullptr);
    window->findChild<QAction*>("ViewResults")->trigger();
    auto* viewer = window->findChild<ResultsWindow*>("ResultsWindow");
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_FALSE(viewer->isModal());
    EXPECT_EQ(viewer->file_path(), results_path);
    EXPECT_DOUBLE_EQ(viewer->sample_rate_hz(), 10240.0);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(viewer->time_plot().graph(c)->data()->size(), 8192);
    auto* table = viewer->findChild<QTableWidget*>("Measurements");
    EXPECT_EQ(table->item(3, 0)->text(), "1000.00");
    EXPECT_EQ(table->item(4, 2)->text(), "-2.88");  // the card's RC at its corner
    EXPECT_NEAR(table->item(2, 0)->text().toDouble(), 32000, 2);
    EXPECT_TRUE(chooser.opened_with.empty());

    // The status line offers the file just saved; a later SAVE is read again at once.
    auto* offer = window->findChild<QLabel*>("ShowSavedResults");
    ASSERT_NE(offer, nullptr);
    EXPECT_TRUE(offer->text().contains("results.csv"));
    EXPECT_TRUE(offer->text().contains("表示"));
    records.settings.LoopCount = 2;
    Click("GO");
    Click("STOP");
    for (int i = 0; i < kTransferSamples; ++i) wave[i] = static_cast<int16_t>(wave[i] / 2);
    WriteWave(wave_path, 0x31, wave);
    Measure();
    EXPECT_NEAR(table->item(2, 0)->text().toDouble(), 16000, 2);

    viewer->close();
    emit offer->linkActivated("show");
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(window->findChildren<ResultsWindow*>().size(), 1);
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(MainWindowOnSimulatedCard, TheStatusLineSaysWhatEachCommandDid) {
    const std::string wave_path = Path("input.csv");
    WriteWave(wave_path, 0x31, std::vector<int16_t>(kTransferSamples, 1000));
    Open({0x31, 1, 0, 8, 1, 1});
    // Names as the user wrote them: the line shows the file's name without its folder.
    const std::pair<const char*, QString> names[] = {
        {"Text1(0)", QString::fromStdString(wave_path)},
        {"Text1(1)", QDir(dir.path()).filePath("sub/../default.csv")}};
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    for (const auto& [name, text] : names) Control<QLineEdit>(*window, name)->setText(text);
    const std::pair<const char*, QString> steps[] = {
        {"LOAD", "input.csv をカードへ転送しました（8192 点）。"},
        // 8 blocks of 1024 samples at 10.24 kHz; the clock time between them varies.
        {"GO", "測定を開始しました（10.24 kHz, ループ 1 回, ブロック 0〜8）。記録は "},
        {"STOP", "測定を停止しました。"},
        {"SAVE", "default.csv に保存しました。 表示"},
    };
    for (const auto& [key, line] : steps) {
        SCOPED_TRACE(key);
        Click(key);
        ASSERT_TRUE(box.shown.empty()) << box.shown[0].message;
        auto* status = window->findChild<QLabel*>("ShowSavedResults");
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(status->isVisible());
        QTextDocument shown;
        shown.setHtml(status->text());
        if (QLatin1String(key) == "GO") {
            EXPECT_TRUE(shown.toPlainText().startsWith(line)) << shown.toPlainText().toStdString();
            EXPECT_TRUE(shown.toPlainText().endsWith("に終わります（0.8 秒）。"));
        } else {
            EXPECT_EQ(shown.toPlainText(), line);
        }
    }

    // Left alone, the GO line ends with the recording.
    Click("GO");
    auto* status = window->findChild<QLabel*>("ShowSavedResults");
    QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith("記録が終わりました（"), 5000);
    EXPECT_TRUE(status->text().endsWith("）。SAVE で結果を保存できます。"));

    // A failed LOAD has its message box and leaves no line, not even the last success.
    Control<QLineEdit>(*window, "Text1(0)")->setText(QDir(dir.path()).filePath("missing.csv"));
    Click("LOAD");
    EXPECT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(window->findChild<QLabel*>("ShowSavedResults")->text(), QString());
}

}  // namespace
}  // namespace kelm
