// kelm against the windows: the same inputs through the windows and through kelm give the same
// files, byte for byte apart from the creation line. Kelm_gen's window against kelm gen; Kelm_run's
// road (SET read the settings file, LOAD, GO, STOP, SAVE) on the simulated card against kelm
// measure.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "card/dovpcc_library.h"
#include "common/shared_records.h"
#include "control/main_window.h"
#include "files/temp_folder.h"
#include "kelm_process.h"
#include "maker/maker_window.h"
#include "support/pick_from_list.h"
#include "support/recording_message_box.h"

namespace kelm {
namespace {

using testing::KelmRun;
using testing::RunKelm;
using testing::TempFolder;

// The bytes with the second line (the creation line) taken out.
std::string WithoutCreationLine(const std::string& bytes) {
    // Finds the first and second CRLF and cuts out what lies between them, the second line
    // included. For "A\r\nB\r\nC", first is 1 and second is 4, giving "A\r\nC". With fewer than
    // two CRLFs the bytes come back unchanged.
    const std::size_t first = bytes.find("\r\n");
    const std::size_t second = first == std::string::npos ? first : bytes.find("\r\n", first + 2);
    if (second == std::string::npos) return bytes;
    return bytes.substr(0, first + 2) + bytes.substr(second + 2);
}

// Answers no file dialog: the tests type the file names.
class NoChooser : public FileChooser {
public:
    // Returns no choice at every prompt, so paths reach the windows only through the text fields
    // the tests fill in.
    std::optional<std::string> Choose(const std::string&) override { return std::nullopt; }
};

// Each case fills the maker window, writes window.csv with it, runs kelm gen with the same strings
// into kelm.csv in the same folder, and compares the two files.
TEST(KelmAgainstTheWindows, GenWritesWhatKelmGenMakes) {
    struct Case {
        const char* wave;
        int option;  // Option1(i) of the maker window
        const char* frequency;
        const char* rate;
        const char* amplitude;
    };
    const Case cases[] = {
        {"sine", 0, "100", "10.24", "20000"},  // the window's defaults
        {"square", 1, "440", "2048", "-12000"},
        {"triangle", 2, "1e3", "51.2", "32767"},
        {"sweep", 3, "7.5", "2.56", "1000"},
        {"sine", 0, "4 9", "204.8", "-32767"},  // blanks are ignored wherever they stand
        {"square", 1, "no number", "5.12", "0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wave) + " " + c.frequency + " Hz at " + c.rate + " kHz, " +
                     c.amplitude);
        // A fresh folder for each case keeps one case's files out of the next case's comparison.
        TempFolder folder;
        testing::RecordingMessageBox box;
        NoChooser chooser;
        MakerWindow window(box, chooser, LocalClockNow);
        window.show();
        // The window must be on screen before the clicks below can reach its widgets.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.findChild<QLineEdit*>("Text1")->setText(c.frequency);
        testing::PickFromList(window.findChild<QComboBox*>("Combo1(1)"), c.rate);
        window.findChild<QLineEdit*>("Text3")->setText(c.amplitude);
        // The radio button's name is built from the case's option index, Option1(0) to Option1(3).
        QTest::mouseClick(
            window.findChild<QRadioButton*>(QString("Option1(%1)").arg(c.option).toUtf8()),
            Qt::LeftButton);
        window.findChild<QLineEdit*>("Text2(1)")
            ->setText(QString::fromStdString(folder.File("window.csv")));
        QTest::mouseClick(window.findChild<QPushButton*>("Command1"), Qt::LeftButton);
        // The streamed message is evaluated only on failure, and a failure means shown has an
        // element, so shown[0] exists.
        ASSERT_TRUE(box.shown.empty()) << box.shown[0].message;

        // kelm gets the raw strings, such as "4 9" and "no number", so both sides must read them
        // the same way. The relative "kelm.csv" lands in the folder because kelm runs there.
        const KelmRun run = RunKelm({"gen", c.wave, "--freq", c.frequency, "--rate", c.rate,
                                     "--amp", c.amplitude, "-o", "kelm.csv"},
                                    folder.path());
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string made = testing::ReadBytes(folder.File("window.csv"));
        // A lower bound on the size keeps two equally empty or cut-short files from passing.
        ASSERT_GT(made.size(), 8192u * 3);
        // EXPECT_TRUE on the comparison does not print both large files when they differ.
        EXPECT_TRUE(WithoutCreationLine(testing::ReadBytes(folder.File("kelm.csv"))) ==
                    WithoutCreationLine(made));
    }
}

// HOME for one test: Kelm_run's settings file is ~/.kelm/KELM.ini.
class Home {
public:
    explicit Home(const std::string& path) {
        const char* old = std::getenv("HOME");
        // An unset HOME is stored as an empty string.
        if (old != nullptr) old_ = old;
        setenv("HOME", path.c_str(), 1);
    }
    ~Home() {
        // An old HOME that was unset or empty is restored as unset.
        if (old_.empty())
            unsetenv("HOME");
        else
            setenv("HOME", old_.c_str(), 1);
    }
    // Without copies, HOME is restored exactly once, by the one owner.
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;

private:
    std::string old_;
};

// Kelm_run's road: SET reads the settings file and is cancelled, then LOAD, GO, STOP, SAVE.
void MeasureThroughTheWindows(const std::string& wave, const std::string& results) {
    SharedRecords records;
    card::DovpccLibrary library;
    testing::RecordingMessageBox box;
    NoChooser chooser;
    MainWindow window(records, library, box, chooser, LocalClockNow);
    // StartUp takes a callback that reports the library's load problem.
    window.StartUp([&library] { return library.LoadProblem(); });
    // Every later step needs the card to have been found.
    ASSERT_TRUE(records.ports.detected());
    window.Dispatch("SET");
    QWidget* dialog = nullptr;
    // The dialog is found among the top-level widgets by its object name and visibility. If
    // several match, the last one wins.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "Kelm_set" && widget->isVisible()) dialog = widget;
    ASSERT_NE(dialog, nullptr);
    // This is the button that cancels the SET dialog on Kelm_run's road.
    QTest::mouseClick(dialog->findChild<QPushButton*>("Command1(1)"), Qt::LeftButton);
    // Text1(0) takes the waveform path and Text1(1) the results path that SAVE writes.
    window.findChild<QLineEdit*>("Text1(0)")->setText(QString::fromStdString(wave));
    window.findChild<QLineEdit*>("Text1(1)")->setText(QString::fromStdString(results));
    // The keys are dispatched in the road's order. SAVE needs a recording made by GO and ended by
    // STOP.
    for (const char* key : {"LOAD", "GO", "STOP", "SAVE"}) window.Dispatch(key);
    ASSERT_TRUE(box.shown.empty()) << box.shown[0].message;
}

TEST(KelmAgainstTheWindows, MeasureWritesWhatKelmRunSaves) {
    struct Case {
        const char* name;
        const char* settings;  // the settings file's sections
        const char* wave;      // what kelm gen makes, or "results" for a results file as waveform
    };
    const Case cases[] = {
        {"a sine of kelm gen at the settings file's loops and blocks",
         "[SampleRate]\r\n 49\r\n[LoopCount]\r\n 1\r\n[MemoryBlock]\r\n 0\r\n 8\r\n"
         "[Channelin]\r\n 1\r\n 1\r\n",
         "sine"},
        {"a square over three loops of blocks 1 to 6, channel B off",
         "[SampleRate]\r\n 16\r\n[LoopCount]\r\n 3\r\n[MemoryBlock]\r\n 1\r\n 6\r\n"
         "[Channelin]\r\n 1\r\n 0\r\n",
         "square"},
        {"a results file loaded as the waveform (its first column)",
         "[SampleRate]\r\n 49\r\n[LoopCount]\r\n 2\r\n[MemoryBlock]\r\n 0\r\n 8\r\n"
         "[Channelin]\r\n 0\r\n 1\r\n",
         "results"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // HOME points at the folder, so the windows read folder/.kelm/KELM.ini.
        const Home home(folder.path());
        std::filesystem::create_directory(folder.File(".kelm"));
        // The file starts with a title line and a creation line ahead of the case's sections.
        testing::WriteBytes(
            folder.File(".kelm/KELM.ini"),
            std::string("Kelm Output file \r\nCreated:01-02-2024 03:04:05 \r\n") + c.settings);
        // kelm gets the same HOME, so both sides read the same settings file.
        const std::vector<std::string> env{"HOME=" + folder.path()};
        const bool from_results = std::string(c.wave) == "results";
        const KelmRun gen = RunKelm({"gen", from_results ? "sweep" : c.wave, "--rate", "2048",
                                     "--freq", "300", "-o", "wave.csv"},
                                    folder.path(), env);
        ASSERT_EQ(gen.status, 0) << gen.err;
        // Measuring with wave.csv as both waveform and output turns it into a results file, which
        // is then loaded as the waveform.
        if (from_results) {
            const KelmRun first =
                RunKelm({"measure", "--wave", "wave.csv", "-o", "wave.csv"}, folder.path(), env);
            ASSERT_EQ(first.status, 0) << first.err;
        }

        // Neither run writes wave.csv, so the windows and kelm both measure the same input.
        MeasureThroughTheWindows(folder.File("wave.csv"), folder.File("window.csv"));
        const KelmRun run =
            RunKelm({"measure", "--wave", "wave.csv", "-o", "kelm.csv"}, folder.path(), env);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string saved = testing::ReadBytes(folder.File("window.csv"));
        // The results file must be larger than the generated file's lower bound.
        ASSERT_GT(saved.size(), 8192u * 6);
        EXPECT_TRUE(WithoutCreationLine(testing::ReadBytes(folder.File("kelm.csv"))) ==
                    WithoutCreationLine(saved));
    }
}

}  // namespace
}  // namespace kelm
