// Start-up as the program runs it: the card search, then the settings file, read so that a
// first GO sends it. The settings file lives under HOME, so the test gets a HOME of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "control/main_window.h"
#include "files/section_writer.h"
#include "files/settings_store.h"
#include "main_window_test_support.h"
#include "support/port_recorder.h"
#include "support/recording_message_box.h"

namespace kelm {
namespace {

// Port A of the card the recorder answers as, with 784 as the second port. GO's register values
// are expected as writes to this port.
constexpr int16_t kBase = 768;

// A fixed creation time, given both to the window and to WriteSectionFile. Files written during a
// test then do not depend on the clock.
CreationTime FixedTime() { return {1999, 6, 23, 15, 26, 10}; }

class MainWindowStartUpTest : public ::testing::Test {
protected:
    // The recorder answers detection before any window exists. HOME moves to the temporary folder
    // and .kelm is made there, so SettingsFilePath() points inside the folder and WriteSectionFile
    // can create the file.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        io.AnswerCard(kBase, 784);
        old_home_ = qgetenv("HOME");
        qputenv("HOME", dir.path().toUtf8());
        QDir(dir.path()).mkpath(".kelm");
    }
    // The window goes first, so HOME is still the test's own for as long as the window exists.
    void TearDown() override {
        window_.reset();
        qputenv("HOME", old_home_);
    }
    MainWindow& Window() { return *window_; }
    // Builds the window on the recorder and runs StartUp, the card search, as the program does. It
    // then waits until the window is on screen, which the label's width check depends on.
    void Started() {
        window_ = std::make_unique<MainWindow>(records, io, box, chooser, FixedTime);
        window_->StartUp();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void WriteSettingsFile(const AcquisitionSettings& settings) {
        ASSERT_EQ(WriteSectionFile(SettingsFilePath(), settings, {}, FixedTime), WriteError::None);
    }
    void ClickKey(const char* key) {
        QTest::mouseClick(
            testing::Toolbar(*window_)->widgetForAction(testing::ToolbarAction(*window_, key)),
            Qt::LeftButton);
    }

    QTemporaryDir dir;
    SharedRecords records;
    testing::PortRecorder io;
    testing::RecordingMessageBox box;
    testing::ScriptedFileChooser chooser;
    std::unique_ptr<MainWindow> window_;
    QByteArray old_home_;
};

// ReadSettingsAtStartUp is checked in three ways: on the status line, through the message box, and
// through what the first GO writes to port A.
TEST_F(MainWindowStartUpTest, ReadsTheSettingsFileSoThatTheFirstGoSendsIt) {
    const QString path = QString::fromStdString(SettingsFilePath());
    const QString shown = QStringLiteral("~/.kelm/KELM.ini");  // under HOME, from "~"
    struct Case {
        const char* what;
        const char* content;  // null: no file; empty: the file the test writes
        AcquisitionSettings sent;
        QString line;
    };
    const Case cases[] = {
        {"file present",
         "",
         {49, 1, 0, 7, 1, 1},
         "設定ファイル " + shown + " を読み込みました（10.24 kHz, ループ 1 回, ブロック 0〜7）。"},
        {"no file: a first one is put in place", nullptr, kFirstSettings,
         "初めての設定ファイルを " + shown +
             " に作成しました（10.24 kHz, ループ 2 回, ブロック 0〜8）。"},
        {"unreadable file: a note, and the record as it was",
         "[LoopCount]\r\n 32768\r\n",
         {},
         "設定ファイル " + shown + " を読み込めませんでした。測定条件は空のままです。"},
    };
    // Each case starts over with no window, no messages, a reset record and no settings file, so
    // nothing carries over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window_.reset();
        box.shown.clear();
        records = {};
        QFile::remove(path);
        // An empty content means a proper settings file holding {49, 1, 0, 7, 1, 1}. Non-empty
        // content is written raw, as with a LoopCount of 32768, one past the int16_t range, which
        // the case expects to go unread.
        if (c.content != nullptr && *c.content == '\0') WriteSettingsFile({49, 1, 0, 7, 1, 1});
        if (c.content != nullptr && *c.content != '\0') {
            std::ofstream(SettingsFilePath(), std::ios::binary) << c.content;
        }
        Started();
        // Reading follows StartUp, in the order the program runs them.
        Window().ReadSettingsAtStartUp(SettingsFilePath());
        EXPECT_TRUE(box.shown.empty());
        EXPECT_TRUE(Window().isVisible());
        auto* line = Window().findChild<QLabel*>("ShowSavedResults");
        ASSERT_NE(line, nullptr);
        // The label holds rich text, so the plain sentence is compared in its HTML-escaped form.
        EXPECT_EQ(line->text(), c.line.toHtmlEscaped());
        // The whole sentence shows, however long the path.
        QCoreApplication::processEvents();
        // Processing events lets the layout settle, so the label's width is the one it keeps.
        EXPECT_GE(line->contentsRect().width(), line->fontMetrics().horizontalAdvance(c.line));
        io.ClearLog();
        ClickKey("GO");
        // GO sends the record as it stands after start-up: rate code, loop count, block start and
        // end, then 7. The unreadable case sends whatever the reset record holds.
        EXPECT_EQ(io.WritesTo(kBase),
                  (std::vector<int16_t>{c.sent.SampleRateCode, c.sent.LoopCount,
                                        c.sent.MemoryBlockStart, c.sent.MemoryBlockEnd, 7}));
    }
}

// Loop count 3 in the file must reach the status line through the dialog. The dialog is looked up
// among the application's top-level widgets by its object name, and Command1(0) confirms it.
TEST_F(MainWindowStartUpTest, SetsConfirmationSaysOnTheStatusLineWhatWasStored) {
    WriteSettingsFile({49, 3, 0, 7, 1, 1});
    Started();
    ClickKey("SET");
    QWidget* dialog = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == "Kelm_set" && top->isVisible()) dialog = top;
    }
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>("Command1(0)"), Qt::LeftButton);
    EXPECT_TRUE(box.shown.empty());
    EXPECT_EQ(Window().findChild<QLabel*>("ShowSavedResults")->text(),
              QStringLiteral("設定を保存しました（10.24 kHz, ループ 3 回, ブロック 0〜7）。"
                             "次の測定開始で送ります。"));
}

}  // namespace
}  // namespace kelm
