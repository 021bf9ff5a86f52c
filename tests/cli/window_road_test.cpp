// kelm against the windows: the same inputs through Kelm_gen's window and through kelm gen give
// the same waveform file, byte for byte apart from the creation line.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <string>
#include <vector>

#include "files/temp_folder.h"
#include "kelm_process.h"
#include "maker/maker_window.h"
#include "support/recording_message_box.h"

namespace kelm {
namespace {

using testing::KelmRun;
using testing::RunKelm;
using testing::TempFolder;

// The bytes with the second line (the creation line) taken out.
std::string WithoutCreationLine(const std::string& bytes) {
    const std::size_t first = bytes.find("\r\n");
    const std::size_t second = first == std::string::npos ? first : bytes.find("\r\n", first + 2);
    if (second == std::string::npos) return bytes;
    return bytes.substr(0, first + 2) + bytes.substr(second + 2);
}

// Answers no file dialog: the tests type the file names.
class NoChooser : public FileChooser {
public:
    std::optional<std::string> Choose(const std::string&) override { return std::nullopt; }
};

// Opens the drop-down list and clicks the entry, as a user picks a rate.
void PickFromList(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    // The list may be too short to show the last entries: bring the entry into view first.
    view->scrollTo(view->model()->index(index, 0));
    const QRect item = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    ASSERT_EQ(combo->currentText(), text);
}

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
        TempFolder folder;
        testing::RecordingMessageBox box;
        NoChooser chooser;
        MakerWindow window(box, chooser, LocalClockNow);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.findChild<QLineEdit*>("Text1")->setText(c.frequency);
        PickFromList(window.findChild<QComboBox*>("Combo1(1)"), c.rate);
        window.findChild<QLineEdit*>("Text3")->setText(c.amplitude);
        QTest::mouseClick(
            window.findChild<QRadioButton*>(QString("Option1(%1)").arg(c.option).toUtf8()),
            Qt::LeftButton);
        window.findChild<QLineEdit*>("Text2(1)")
            ->setText(QString::fromStdString(folder.File("window.csv")));
        QTest::mouseClick(window.findChild<QPushButton*>("Command1"), Qt::LeftButton);
        ASSERT_TRUE(box.shown.empty()) << box.shown[0].message;

        const KelmRun run = RunKelm({"gen", c.wave, "--freq", c.frequency, "--rate", c.rate,
                                     "--amp", c.amplitude, "-o", "kelm.csv"},
                                    folder.path());
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string made = testing::ReadBytes(folder.File("window.csv"));
        ASSERT_GT(made.size(), 8192u * 3);
        EXPECT_TRUE(WithoutCreationLine(testing::ReadBytes(folder.File("kelm.csv"))) ==
                    WithoutCreationLine(made));
    }
}

}  // namespace
}  // namespace kelm
