/*
 * Tests the export dialog, which offers an export file name beside a results file, follows the
 * chosen format, writes the export and closes on success, keeps itself open with a message on
 * failure, and asks before replacing a file. Each test gets a fresh temporary folder holding a
 * default results file. The dialog is built lazily with a recording message box and a scripted
 * file chooser. Tests drive its child widgets by object name through Qt Test key and mouse events,
 * then compare what the box showed or asked and what the chooser was opened with.
 */
#include "control/export_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <string>

#include "common/messages.h"
#include "files/results_fixture.h"
#include "files/temp_folder.h"
#include "main_window_test_support.h"
#include "support/recording_message_box.h"

namespace kelm {
namespace {

using Shown = testing::RecordingMessageBox::Shown;

class ExportDialogTest : public ::testing::Test {
protected:
    // The default results file must exist before the dialog is built, because Dialog() hands its
    // path to the constructor.
    ExportDialogTest() {
        testing::WriteBytes(Path("default.csv"), testing::ResultsFileBytes(0x31));
    }

    // Built and shown on first use, then waited on until exposed so that later simulated clicks
    // and keys reach a mapped window; every helper goes through here.
    ExportDialog& Dialog() {
        if (!dialog_) {
            dialog_ = std::make_unique<ExportDialog>(box, chooser,
                                                     QString::fromStdString(Path("default.csv")));
            dialog_->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
        }
        return *dialog_;
    }
    template <typename T>
    T* Find(const char* name) {
        T* control = Dialog().findChild<T*>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    void SetText(const char* name, const std::string& text) {
        auto* edit = Find<QLineEdit>(name);
        // Selecting everything first makes the typed keys replace the old text instead of
        // appending to it.
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(text));
    }
    void ChooseFormat(const char* name) {
        auto* combo = Find<QComboBox>("exportFormat");
        // Formats are looked up by item data, not by visible text; an unknown key gives index -1,
        // which the assertion reports by name.
        combo->setCurrentIndex(combo->findData(QString(name)));
        ASSERT_GE(combo->currentIndex(), 0) << name;
    }
    std::string ExportName() { return Find<QLineEdit>("exportFile")->text().toStdString(); }
    void ClickExport() { QTest::mouseClick(Find<QPushButton>("exportButton"), Qt::LeftButton); }
    // Every path lives inside the temporary folder, so nothing outlives the fixture.
    std::string Path(const char* name) const {
        return QDir(dir.path()).filePath(name).toStdString();
    }

    QTemporaryDir dir;
    testing::RecordingMessageBox box;
    testing::ScriptedFileChooser chooser;
    // Declared last, so it is destroyed before the message box and chooser it was constructed
    // with.
    std::unique_ptr<ExportDialog> dialog_;
};

TEST_F(ExportDialogTest, OffersANameBesideTheResultsFileThatFollowsTheFormat) {
    EXPECT_EQ(Find<QLineEdit>("resultsFile")->text().toStdString(), Path("default.csv"));
    EXPECT_EQ(Find<QComboBox>("exportFormat")->count(), 4);
    // The offered name swaps the extension, so default.csv becomes default.sr; the semicolon CSV
    // format adds -export so the name cannot land on the results file itself.
    EXPECT_EQ(ExportName(), Path("default.sr"));
    ChooseFormat("wav");
    EXPECT_EQ(ExportName(), Path("default.wav"));
    ChooseFormat("csv:semicolon");
    EXPECT_EQ(ExportName(), Path("default-export.csv"));

    // A typed name stays when the format changes.
    SetText("exportFile", Path("mine.txt"));
    ChooseFormat("sr");
    EXPECT_EQ(ExportName(), Path("mine.txt"));
}

TEST_F(ExportDialogTest, ChoosingAResultsFileMovesTheOfferedName) {
    chooser.answers = {Path("run2.csv")};
    QTest::mouseClick(Find<QPushButton>("chooseResultsFile"), Qt::LeftButton);
    EXPECT_EQ(Find<QLineEdit>("resultsFile")->text().toStdString(), Path("run2.csv"));
    EXPECT_EQ(ExportName(), Path("run2.sr"));
    // The chooser is opened first with an empty start and then with the previously chosen
    // run2.csv.
    chooser.answers = {std::nullopt};  // cancelled: the remembered name stays
    QTest::mouseClick(Find<QPushButton>("chooseResultsFile"), Qt::LeftButton);
    EXPECT_EQ(Find<QLineEdit>("resultsFile")->text().toStdString(), Path("run2.csv"));
    EXPECT_EQ(chooser.opened_with, (std::vector<std::string>{"", Path("run2.csv")}));
}

TEST_F(ExportDialogTest, ExportWritesTheChosenFormatAndCloses) {
    ChooseFormat("csv:semicolon");
    ClickExport();
    EXPECT_TRUE(box.shown.empty());
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_EQ(Dialog().result(), QDialog::Accepted);
    const std::string bytes = testing::ReadBytes(Path("default-export.csv"));
    // The start of the file shows semicolon separators in the header and first row, and a decimal
    // comma where the next row begins.
    EXPECT_EQ(bytes.substr(0, 38), "time_s;output;a;b\n0;8191;0;-10000\n0,00");
}

TEST_F(ExportDialogTest, FailuresShowTheirMessageAndTheDialogStaysForAnotherTry) {
    testing::WriteBytes(Path("short.csv"), testing::ResultsFileBytes(0x31, 100));
    testing::WriteBytes(Path("no_rate.csv"), testing::ResultsFileBytes(0));
    const struct {
        const char* name;
        std::string results;
        std::string target;
        Shown shown;
    } cases[] = {
        {"data_section_100_lines",
         Path("short.csv"),
         Path("a.sr"),
         {Message(MessageId::ExportShortData).text, Message(MessageId::DataFileRead).title}},
        {"rate_code_0",
         Path("no_rate.csv"),
         Path("a.sr"),
         {"結果ファイルのサンプルレートのコードが、どのサンプルレートにも当たりません（0）",
          Message(MessageId::DataFileRead).title}},
        {"missing_results",
         Path("none.csv"),
         Path("a.sr"),
         {Message(MessageId::ExportResultsRead).text, Message(MessageId::DataFileRead).title}},
        {"missing_folder",
         Path("default.csv"),
         Path("no_such_folder/a.sr"),
         {Message(MessageId::ExportWrite).text, Message(MessageId::ResultsFileWrite).title}},
        {"onto_the_results_file",
         Path("default.csv"),
         Path("default.csv"),
         {Message(MessageId::ExportSameFile).text, Message(MessageId::ResultsFileWrite).title}},
    };
    // Snapshot of the folder: no failing case may leave a new or partial file behind.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    for (const auto& c : cases) {
        box.shown.clear();
        // All cases share one dialog, so each sets both fields again rather than relying on the
        // previous case.
        SetText("resultsFile", c.results);
        SetText("exportFile", c.target);
        ClickExport();
        EXPECT_EQ(box.shown, std::vector<Shown>{c.shown}) << c.name;
        EXPECT_TRUE(Dialog().isVisible()) << c.name;
        EXPECT_EQ(ExportName(), c.target) << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before) << c.name;
    }

    // After five failures the same dialog must still export normally.
    box.shown.clear();
    SetText("resultsFile", Path("default.csv"));
    SetText("exportFile", Path("a.wav"));
    ClickExport();
    EXPECT_TRUE(box.shown.empty());
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(Path("a.wav"))));
}

TEST_F(ExportDialogTest, AFileAlreadyThereIsReplacedOnlyAfterAYes) {
    const std::string target = Path("old.wav");
    testing::WriteBytes(target, "kept");
    ChooseFormat("wav");
    SetText("exportFile", target);
    // With no scripted answer yet, the replace question is answered No, so the old bytes must
    // survive.
    ClickExport();  // No
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0], (Shown{target + " は既にあります。置き換えますか？", "エクスポート"}));
    EXPECT_EQ(testing::ReadBytes(target), "kept");
    EXPECT_TRUE(Dialog().isVisible());

    box.answers = {true};
    ClickExport();
    EXPECT_EQ(box.asked.size(), 2u);
    // A rewritten file starts with the RIFF tag of a WAV file instead of the kept text.
    EXPECT_EQ(testing::ReadBytes(target).substr(0, 4), "RIFF");
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_TRUE(box.shown.empty());
}

}  // namespace
}  // namespace kelm
