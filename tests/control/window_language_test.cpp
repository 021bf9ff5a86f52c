// Kelm_run's windows in the language their environment asks for, as the program starts them: a
// program of its own, since the language and the translators hold for the whole process. The
// build runs it under LANG=en_US.UTF-8, under KELM_LANGUAGE=en over a Japanese locale, and under
// LANG=C, which must give today's Japanese bytes.

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/language.h"
#include "control/bode_window.h"
#include "control/display_window.h"
#include "control/export_dialog.h"
#include "control/main_window.h"
#include "control/results_window.h"
#include "control/settings_dialog.h"
#include "files/section_writer.h"
#include "files/settings_store.h"
#include "main_window_test_support.h"
#include "session/measurement_session.h"
#include "support/japanese_text.h"
#include "support/port_recorder.h"
#include "support/recording_message_box.h"
#include "ui/qt_translations.h"
#include "ui/readable_texts.h"

namespace kelm {
namespace {

using testing::HasJapanese;

CreationTime FixedTime() { return {2024, 5, 6, 7, 8, 9}; }

void AddPlotTexts(QCustomPlot& plot, std::vector<QString>& texts) {
    for (QCPAxisRect* rect : plot.axisRects()) {
        for (QCPAxis* axis : rect->axes()) texts.push_back(axis->label());
    }
    for (int i = 0; i < plot.plottableCount(); ++i) texts.push_back(plot.plottable(i)->name());
    for (int i = 0; i < plot.itemCount(); ++i) {
        if (auto* text = qobject_cast<QCPItemText*>(plot.item(i))) texts.push_back(text->text());
    }
    for (QCPLayoutElement* element : plot.plotLayout()->elements(true)) {
        if (auto* text = qobject_cast<QCPTextElement*>(element)) texts.push_back(text->text());
    }
}

// Every text a user can read in the window: titles, labels, buttons, frames, list entries, tab
// titles, table headings, menus and their entries, toolbar keys, tooltips, the status line and
// the plots' axis titles, legends and marks. The contents of text boxes are file names and values.
std::vector<QString> VisibleTexts(const QWidget& window) {
    std::vector<QString> texts{window.windowTitle(), window.toolTip()};
    for (const QAction* action : window.findChildren<QAction*>()) {
        texts.push_back(action->text());
        texts.push_back(action->toolTip());
    }
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        texts.push_back(widget->windowTitle());
        texts.push_back(widget->toolTip());
        texts.push_back(widget->statusTip());
        if (auto* label = qobject_cast<const QLabel*>(widget)) texts.push_back(label->text());
        if (auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts.push_back(button->text());
        if (auto* frame = qobject_cast<const QGroupBox*>(widget)) texts.push_back(frame->title());
        if (auto* edit = qobject_cast<const QLineEdit*>(widget))
            texts.push_back(edit->placeholderText());
        if (auto* menu = qobject_cast<const QMenu*>(widget)) texts.push_back(menu->title());
        if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i) texts.push_back(combo->itemText(i));
        }
        if (auto* tabs = qobject_cast<const QTabWidget*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                texts.push_back(tabs->tabText(i));
                texts.push_back(tabs->tabToolTip(i));
            }
        }
        if (auto* table = qobject_cast<const QTableWidget*>(widget)) {
            for (int i = 0; i < table->columnCount(); ++i) {
                if (auto* item = table->horizontalHeaderItem(i)) texts.push_back(item->text());
            }
            for (int i = 0; i < table->rowCount(); ++i) {
                if (auto* item = table->verticalHeaderItem(i)) texts.push_back(item->text());
            }
        }
        if (auto* status = qobject_cast<const QStatusBar*>(widget))
            texts.push_back(status->currentMessage());
        if (auto* plot = qobject_cast<QCustomPlot*>(widget)) AddPlotTexts(*plot, texts);
    }
    return texts;
}

// Every Kelm_run window, open and showing what it shows after a start-up with a card, a read
// settings file and a loaded results file.
class WindowLanguageTest : public ::testing::Test {
protected:
    // As Kelm_run's main function does.
    static void SetUpTestSuite() {
        // The build's runs name the language their environment must give, so that a run meant
        // for English can never pass in Japanese.
        if (const char* wanted = std::getenv("KELM_TEST_LANGUAGE")) {
            ASSERT_EQ(LanguageCode(ProcessLanguage()), wanted);
        }
        ASSERT_TRUE(InstallTranslations(ProcessLanguage())) << "a translation was not found";
        UseApplicationFont();
    }

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        io_.AnswerCard(768, 784);
        main_ = std::make_unique<MainWindow>(records_, io_, box_, chooser_, FixedTime);
        main_->StartUp();
        const std::string settings = Path("KELM.ini");
        ASSERT_TRUE(WriteSettingsFile(settings, {0x31, 1, 0, 7, 1, 1}, FixedTime).ok());
        main_->ReadSettingsAtStartUp(settings);
        main_->ShowCardLibrary("libDOVPCC.so");
        windows_.push_back(main_.get());

        settings_.reset(SettingsDialog::Open(records_.settings, settings, box_, FixedTime, [] {}));
        ASSERT_NE(settings_, nullptr);
        windows_.push_back(settings_.get());

        display_ = std::make_unique<DisplayWindow>(nullptr, box_, chooser_);
        windows_.push_back(display_.get());

        std::vector<int16_t> output(8192), a(8192), b(8192);
        for (int i = 0; i < 8192; ++i) output[i] = static_cast<int16_t>(i % 64 * 100 - 3200);
        const std::span<const int16_t> rows[] = {output, a, b};
        const std::string results = Path("default.csv");
        ASSERT_EQ(WriteSectionFile(results, {0x31, 1, 0, 8, 1, 1}, rows, FixedTime),
                  WriteError::None);
        results_ = std::make_unique<ResultsWindow>(nullptr, box_, chooser_);
        ASSERT_TRUE(results_->OpenFile(results));
        windows_.push_back(results_.get());

        bode_ = std::make_unique<BodeWindow>(session_, box_, chooser_);
        windows_.push_back(bode_.get());

        export_ = std::make_unique<ExportDialog>(box_, chooser_, QString::fromStdString(results));
        windows_.push_back(export_.get());

        for (QWidget* window : windows_) {
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << window->objectName().toStdString();
        }
        EXPECT_TRUE(box_.shown.empty());
    }

    std::string Path(const char* name) { return dir_.filePath(name).toStdString(); }

    QTemporaryDir dir_;
    testing::PortRecorder io_;
    testing::RecordingMessageBox box_;
    testing::ScriptedFileChooser chooser_;
    SharedRecords records_;
    MeasurementSession session_{io_};
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<SettingsDialog> settings_;
    std::unique_ptr<DisplayWindow> display_;
    std::unique_ptr<ResultsWindow> results_;
    std::unique_ptr<BodeWindow> bode_;
    std::unique_ptr<ExportDialog> export_;
    std::vector<QWidget*> windows_;
};

// A few texts of each window in both languages: the Japanese bytes of today, and the English that
// shows the translation installed (an untranslated window would pass the search for Japanese
// characters only when it had none).
TEST_F(WindowLanguageTest, EachWindowShowsItsTextsInTheLanguage) {
    const bool english = ProcessLanguage() == Language::English;
    auto check = [english](const QString& shown, const std::string& japanese,
                           const std::string& in_english) {
        EXPECT_EQ(shown.toStdString(), english ? in_english : japanese);
    };
    auto label = [](QWidget* window, const char* name) {
        auto* found = window->findChild<QLabel*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found != nullptr ? found->text() : QString();
    };
    auto button = [](QWidget* window, const char* name) {
        auto* found = window->findChild<QAbstractButton*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found != nullptr ? found->text() : QString();
    };
    auto action = [](QWidget* window, const char* name) {
        auto* found = window->findChild<QAction*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found != nullptr ? found->text() : QString();
    };

    check(main_->findChild<QMenu*>("ffile")->title(), "ファイル", "File");
    check(action(main_.get(), "fread"), "出力ファイル読込み", "Load Waveform File");
    check(testing::ToolbarAction(*main_, "GO")->toolTip(), "測定開始", "Go");
    check(label(main_.get(), "Label1(0)"), "入力ファイル", "Input file");
    // The line may be shortened to its room; its tooltip holds it whole.
    check(main_->findChild<QLabel*>("cardLibrary")->toolTip(), "ポートライブラリ: libDOVPCC.so",
          "Port library: libDOVPCC.so");
    check(label(main_.get(), "ShowSavedResults"),
          "設定ファイル " + Path("KELM.ini") +
              " を読み込みました（10.24 kHz, ループ 1 回, ブロック 0〜7）。",
          "Read the settings file " + Path("KELM.ini") + " (10.24 kHz, loop count 1, blocks 0–7).");
    check(settings_->windowTitle(), "環境設定", "Settings");
    check(label(settings_.get(), "Label1(2)"), "メモリブロック開始アドレス", "Memory block start");
    check(button(settings_.get(), "Command1(0)"), "設定完了", "OK");
    check(results_->windowTitle(), "測定結果表示", "Measurement Results");
    check(results_->findChild<QTabWidget*>("Views")->tabText(1), "スペクトル", "Spectrum");
    check(results_->time_plot().xAxis->label(), "時間 (ms)", "Time (ms)");
    check(label(results_.get(), "FileInfo"), "3 チャンネル, 10.24 kHz, 8192 点 (799.902 ms)",
          "3 channels, 10.24 kHz, 8192 samples (799.902 ms)");
    check(bode_->windowTitle(), "周波数応答", "Frequency Response");
    check(button(bode_.get(), "start"), "測定開始", "Start");
    check(export_->windowTitle(), "エクスポート", "Export");
    check(export_->findChild<QComboBox*>("exportFormat")->itemText(2), "CSV (.csv) 区切り「,」",
          "CSV (.csv) comma-separated");
}

TEST_F(WindowLanguageTest, NoWindowShowsAJapaneseCharacterInEnglish) {
    if (ProcessLanguage() != Language::English) GTEST_SKIP() << "the windows speak Japanese";
    for (QWidget* window : windows_) {
        int texts = 0;
        for (const QString& text : VisibleTexts(*window)) {
            texts += text.isEmpty() ? 0 : 1;
            // The folder of the test's files is no text of the program.
            QString shown = text;
            shown.remove(dir_.path());
            EXPECT_FALSE(HasJapanese(shown))
                << window->objectName().toStdString() << ": " << text.toStdString();
        }
        EXPECT_GT(texts, 3) << window->objectName().toStdString();
    }
}

}  // namespace
}  // namespace kelm
