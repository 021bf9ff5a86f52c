/*
 * Tests the main window against a port recorder answering as a card: its layout, given in twips,
 * the toolbar and menus, the start-up card search, the way toolbar keys and menu entries turn into
 * port accesses, file choice, the display window and the settings dialog. Window() builds the
 * window lazily, so a test can set records or the recorder's answers first; Started() then runs
 * StartUp as the program does. Tests click keys and compare the recorder's log of port accesses
 * and the message box's record of messages. Two observing subclasses also note the override
 * pointer at each box and each port access, and whether the main window was visible when a box
 * came up. The settings tests give each run a HOME of its own, so the settings file lands in the
 * temporary folder.
 */
#include "control/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "card/dovpcc_library.h"
#include "common/messages.h"
#include "files/section_writer.h"
#include "files/settings_store.h"
#include "main_window_test_support.h"
#include "support/port_recorder.h"
#include "support/recording_message_box.h"

namespace kelm {
namespace {

using testing::Control;
using testing::PortAccess;
using testing::ScriptedFileChooser;
using testing::ToolbarAction;

// StartUp stores these detection answers as PortA and BufferControl. Register writes are then
// checked on kBase, and LOAD's download on kBase + 1.
constexpr int16_t kBase = 768;
constexpr int16_t kBufferPort = 784;
// Whole message texts, compared as complete strings, so any change of wording fails the tests that
// use them.
const char* const kNoCard = "PCcardが見あたりません";
const char* const kNoCardTitle = "PCカードエラー";
const char* const kLoadFailed = "データファイルの読込に失敗しました。";
const char* const kSaveFailed = "結果ファイルの書込に失敗しました。";

CreationTime FixedTime() { return {1999, 6, 23, 15, 26, 10}; }

// The pointer shape while a box is up or a port is touched; none when no override is set.
std::optional<Qt::CursorShape> OverrideShape() {
    // A null override cursor means the ordinary pointer; it is reported as nullopt.
    const QCursor* cursor = QGuiApplication::overrideCursor();
    if (cursor == nullptr) return std::nullopt;
    return cursor->shape();
}

// A message box that also notes whether the main window was visible and which pointer was
// set when the box came up.
class ObservingMessageBox : public testing::RecordingMessageBox {
public:
    // The visibility and the pointer are noted before the base class records the message, so the
    // three vectors stay index-aligned with shown.
    void Show(const std::string& message, const std::string& title) override {
        // window stays null until the fixture's Window() sets it. Before that, every box counts as
        // shown with the window hidden.
        window_visible.push_back(window != nullptr && window->isVisible());
        cursors.push_back(OverrideShape());
        RecordingMessageBox::Show(message, title);
    }
    QWidget* window = nullptr;
    std::vector<bool> window_visible;
    std::vector<std::optional<Qt::CursorShape>> cursors;
};

// A port recorder that also notes every pointer shape seen while the card was being driven.
class CursorNotingRecorder : public testing::PortRecorder {
public:
    // A set keeps each distinct shape once. {WaitCursor} therefore means every access ran under
    // the busy pointer and none ran without an override.
    std::set<std::optional<Qt::CursorShape>> shapes;

    int16_t InPortByte(int16_t port) override {
        shapes.insert(OverrideShape());
        return PortRecorder::InPortByte(port);
    }
    int16_t OutPortByte(int16_t port, int16_t value) override {
        shapes.insert(OverrideShape());
        return PortRecorder::OutPortByte(port, value);
    }
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { io.AnswerCard(kBase, kBufferPort); }

    // The first call constructs the window and points the observing box at it. Later calls return
    // the same window.
    MainWindow& Window() {
        if (!window_) {
            window_ = std::make_unique<MainWindow>(records, io, box, chooser, FixedTime);
            box.window = window_.get();
        }
        return *window_;
    }
    // Start-up as the program runs it: detection, the message when there is no card, show.
    MainWindow& Started() {
        // EXPECT rather than ASSERT, because the helper must still return the window reference.
        Window().StartUp();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        return *window_;
    }
    void ClickKey(const char* key) { QTest::mouseClick(KeyButton(key), Qt::LeftButton); }
    // A click as the window system delivers it, so that a modal window can block it.
    void ClickKeyOnScreen(const char* key) {
        QWidget* button = KeyButton(key);
        // The button's centre is mapped into window coordinates, and the click is sent to the
        // window handle rather than to the button itself.
        QTest::mouseClick(Window().windowHandle(), Qt::LeftButton, {},
                          button->mapTo(&Window(), button->rect().center()));
        // Pending events are handled here so the click has taken effect before the test reads the
        // port log.
        QCoreApplication::processEvents();
    }
    QWidget* KeyButton(const char* key) {
        return testing::Toolbar(Window())->widgetForAction(ToolbarAction(Window(), key));
    }
    // Selecting all first makes the typed keys replace the text instead of appending to it, as a
    // user's typing does.
    void SetText(const char* name, const QString& text) {
        auto* edit = Control<QLineEdit>(Window(), name);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    std::string Path(const char* name) const {
        return QDir(dir.path()).filePath(name).toStdString();
    }

    SharedRecords records;
    CursorNotingRecorder io;
    ObservingMessageBox box;
    ScriptedFileChooser chooser;
    QTemporaryDir dir;
    // Declared last, so it is destroyed first, before the recorder, box, chooser and folder it
    // uses.
    std::unique_ptr<MainWindow> window_;
};

// --- Layout -------------------------------------------------------------------------------

TEST_F(MainWindowTest, ShowsCaptionControlsAndInitialTextsAtTheirPlaces) {
    MainWindow& window = Started();
    EXPECT_EQ(window.windowTitle(), "Kelm Control Program");
    EXPECT_EQ(window.objectName(), "Kelm_cotrol");
    // At 15 twips per pixel, 2205 and 3480 give 147 and 232. The client area of 5040 by 1440 twips
    // gives 336 by 96.
    EXPECT_EQ(window.pos(), QPoint(2205 / 15, 3480 / 15));
    EXPECT_EQ(window.centralWidget()->size(), QSize(5040 / 15, 1440 / 15));

    struct Expected {
        const char* name;
        QRect twips;  // left, top, width, height
        const char* text;
    };
    const Expected controls[] = {
        {"Label1(0)", {120, 720, 975, 255}, "入力ファイル"},
        {"Text1(0)", {1200, 720, 3255, 270}, "input.csv"},
        {"Command1(0)", {4440, 720, 375, 255}, "..."},
        {"Label1(1)", {120, 1080, 975, 255}, "出力ファイル"},
        {"Text1(1)", {1200, 1080, 3255, 270}, "default.csv"},
        {"Command1(1)", {4440, 1080, 375, 255}, "..."},
        {"Command2", {840, 1560, 1335, 375}, "Command2"},
        {"Text2", {2640, 1680, 1215, 270}, "Text2"},
        {"Command3", {4080, 1560, 735, 495}, "Command3"},
    };
    for (const Expected& c : controls) {
        auto* control = Control<QWidget>(window, c.name);
        ASSERT_NE(control, nullptr);
        const QRect& t = c.twips;
        // A control whose text does not fit the font in use grows to the right only.
        const QRect place(t.x() / 15, t.y() / 15, t.width() / 15, t.height() / 15);
        const QRect g = control->geometry();
        // The actual width is swapped in, so left, top and height are compared exactly while the
        // width may only grow, which the next check asserts.
        EXPECT_EQ(QRect(g.topLeft(), QSize(place.width(), g.height())), place) << c.name;
        EXPECT_GE(g.width(), place.width()) << c.name;
        EXPECT_EQ(control->property("text").toString(), QString(c.text)) << c.name;
    }
    // The last three lie below the client area until the window is made taller.
    EXPECT_GE(Control<QWidget>(window, "Command2")->y(), window.centralWidget()->height());
    // 420 twips gives a toolbar 28 pixels high spanning the full 336-pixel client width.
    EXPECT_EQ(testing::Toolbar(window)->geometry(), QRect(0, 0, 5040 / 15, 420 / 15));
}

TEST_F(MainWindowTest, ResizingMovesOnlyTheToolbarWhichKeepsTheClientWidth) {
    MainWindow& window = Started();
    const QRect text_before = Control<QWidget>(window, "Text1(1)")->geometry();
    const QRect command3_before = Control<QWidget>(window, "Command3")->geometry();
    // After the resize the central widget is 600 wide. The toolbar follows that width, while the
    // controls keep their absolute geometry.
    window.resize(600, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(testing::Toolbar(window)->geometry(),
              QRect(0, 0, window.centralWidget()->width(), 420 / 15));
    EXPECT_EQ(window.centralWidget()->width(), 600);
    EXPECT_EQ(Control<QWidget>(window, "Text1(1)")->geometry(), text_before);
    EXPECT_EQ(Control<QWidget>(window, "Command3")->geometry(), command3_before);
}

TEST_F(MainWindowTest, ToolbarHoldsFiveKeysAndTwoSeparatorsWithTooltipsAndPictures) {
    MainWindow& window = Started();
    struct Entry {
        const char* key;  // empty: a separator
        const char* tooltip;
    };
    const Entry expected[] = {{"LOAD", "出力ファイル読込"},
                              {"SAVE", "測定結果の保存"},
                              {"", ""},
                              {"GO", "測定開始"},
                              {"STOP", "測定停止"},
                              {"", ""},
                              {"SET", "設定"}};
    const QList<QAction*> actions = testing::Toolbar(window)->actions();
    // Five keys and two separators, in the order of the expected table. A separator is matched
    // only by being one.
    ASSERT_EQ(actions.size(), 7);
    for (int i = 0; i < 7; ++i) {
        QAction* action = actions[i];
        if (*expected[i].key == '\0') {
            EXPECT_TRUE(action->isSeparator()) << i;
            continue;
        }
        EXPECT_EQ(action->objectName(), expected[i].key);
        EXPECT_EQ(action->toolTip(), QString(expected[i].tooltip)) << expected[i].key;
        EXPECT_TRUE(action->isEnabled()) << expected[i].key;
        // A 16 x 16 picture with a transparent background, shown without a caption.
        const QImage picture = action->icon().pixmap(16, 16).toImage();
        ASSERT_EQ(picture.size(), QSize(16, 16)) << expected[i].key;
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << expected[i].key;
        auto* button =
            qobject_cast<QToolButton*>(testing::Toolbar(window)->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }
}

TEST_F(MainWindowTest, MenusHoldTheirEntries) {
    MainWindow& window = Started();
    const QList<QAction*> top = window.menuBar()->actions();
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0]->menu()->objectName(), "ffile");
    EXPECT_EQ(top[0]->text(), "ファイル");
    EXPECT_EQ(top[1]->menu()->objectName(), "frun");
    EXPECT_EQ(top[1]->text(), "実行");
    EXPECT_EQ(top[2]->objectName(), "fset");
    EXPECT_EQ(top[2]->text(), "設定");
    // fset is a top-level entry with no menu of its own.
    EXPECT_EQ(top[2]->menu(), nullptr);

    auto entries = [](QAction* menu_action) {
        std::vector<std::pair<QString, QString>> out;
        for (QAction* a : menu_action->menu()->actions())
            out.emplace_back(a->objectName(), a->text());
        return out;
    };
    using Entries = std::vector<std::pair<QString, QString>>;
    EXPECT_EQ(entries(top[0]), (Entries{{"fread", "出力ファイル読込み"},
                                        {"fsave", "測定ファイル書込み"},
                                        {"fexport", "エクスポート"},
                                        {"ViewResults", "測定結果を表示"},
                                        {"ShowWaveDisplay", "波形表示"}}));
    EXPECT_EQ(
        entries(top[1]),
        (Entries{{"frun2", "測定実行"}, {"fstop", "停止"}, {"frequencyResponse", "周波数応答"}}));
}

// --- Start-up -----------------------------------------------------------------------------

TEST_F(MainWindowTest, StartWithACardShowsNoMessageAndSearchesOnce) {
    Started();
    EXPECT_TRUE(box.shown.empty());
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(records.ports.PortA, kBase);
    EXPECT_EQ(records.ports.BufferControl, kBufferPort);
    // The second StartUp must add nothing: the log still holds only the single query made by the
    // first.
    Window().StartUp();  // detection is never repeated
    EXPECT_EQ(io.accesses(), (std::vector<PortAccess>{PortAccess::Query(-1, 1)}));
}

TEST_F(MainWindowTest, StartWithoutACardTellsTheUserBeforeTheWindowShows) {
    io.AnswerNoCard();
    Started();
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].message, kNoCard);
    EXPECT_EQ(box.shown[0].title, kNoCardTitle);
    // The box came up once, while the window was still hidden.
    EXPECT_EQ(box.window_visible, std::vector<bool>{false});
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(Control<QLineEdit>(Window(), "Text1(0)")->text(), "input.csv");
    EXPECT_EQ(Control<QLineEdit>(Window(), "Text1(1)")->text(), "default.csv");
}

TEST_F(MainWindowTest, WithoutACardTheCardKeysAreDisabledAndNoPortIsTouched) {
    io.AnswerNoCard();
    Started();
    for (const char* key : {"LOAD", "SAVE", "GO", "STOP"}) {
        QAction* action = ToolbarAction(Window(), key);
        EXPECT_FALSE(action->isEnabled()) << key;
        EXPECT_TRUE(action->toolTip().contains(kNoCard)) << key;
        // Both a toolbar click on the disabled action and a direct Dispatch are tried. Neither may
        // reach a port or read a file.
        ClickKey(key);
        Window().Dispatch(key);
    }
    EXPECT_EQ(ToolbarAction(Window(), "LOAD")->toolTip(),
              "出力ファイル読込（PCcardが見あたりません）");
    EXPECT_TRUE(ToolbarAction(Window(), "SET")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(Window(), "Command3")->isEnabled());
    // Only the detection query is logged, with the no-card answer.
    EXPECT_EQ(io.accesses(), (std::vector<PortAccess>{PortAccess::Query(-1, 0)}));
    EXPECT_EQ(box.shown.size(), 1u);  // only the start-up message: LOAD read no file
}

TEST_F(MainWindowTest, AnUnloadablePortLibraryIsNamedInASecondMessageLine) {
    // The library is named after a file that cannot be loaded. StartUp receives a callable that
    // returns the library's load problem, which must follow the no-card text on a line of its own.
    card::DovpccLibrary library("libDOVPCC_not_installed.so");
    MainWindow window(records, library, box, chooser, FixedTime);
    window.StartUp([&library] { return library.LoadProblem(); });
    ASSERT_EQ(box.shown.size(), 1u);
    const std::string& message = box.shown[0].message;
    // rfind at position 0 returning 0 tests that the message starts with the no-card text and a
    // newline.
    EXPECT_EQ(message.rfind(std::string(kNoCard) + "\n", 0), 0u) << message;
    EXPECT_NE(message.find("libDOVPCC_not_installed.so"), std::string::npos) << message;
    EXPECT_EQ(box.shown[0].title, kNoCardTitle);
    EXPECT_FALSE(window.findChild<QAction*>("GO")->isEnabled());
}

// --- Toolbar dispatch ---------------------------------------------------------------------

TEST_F(MainWindowTest, GoAndStopKeysProgramTheCardRegisters) {
    records.settings = {16, 1, 0, 7, 1, 1};
    Started();
    io.ClearLog();
    ClickKey("GO");
    // Register values travel on port A: rate, loop count, block start and end, then 7.
    EXPECT_EQ(io.WritesTo(kBase), (std::vector<int16_t>{16, 1, 0, 7, 7}));
    io.ClearLog();
    ClickKey("STOP");
    EXPECT_EQ(io.WritesTo(kBase), (std::vector<int16_t>{7}));
}

TEST_F(MainWindowTest, KeysAreComparedWholeAndCaseSensitively) {
    Started();
    io.ClearLog();
    // A key is dispatched only on an exact, case-sensitive match. Lower case, surrounding spaces,
    // the empty string and two keys run together all do nothing.
    for (const char* key : {"go", "Stop", "LOAD ", " SAVE", "", "GOSTOP", "load"}) {
        Window().Dispatch(key);
        EXPECT_TRUE(io.accesses().empty()) << '"' << key << '"';
    }
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(MainWindowTest, ClickingASeparatorRunsNoCommand) {
    Started();
    io.ClearLog();
    QToolBar* toolbar = testing::Toolbar(Window());
    for (QAction* action : toolbar->actions()) {
        if (!action->isSeparator()) continue;
        // Each separator is clicked at the centre of its own geometry on the toolbar.
        QTest::mouseClick(toolbar, Qt::LeftButton, {}, toolbar->actionGeometry(action).center());
    }
    EXPECT_TRUE(io.accesses().empty());
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(MainWindowTest, LoadShowsTheBusyPointerButNotOverItsMessage) {
    Started();
    SetText("Text1(0)", QString::fromStdString(Path("no_such_wave.csv")));
    io.ClearLog();
    ClickKey("LOAD");
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].message, kLoadFailed);
    // nullopt here means the busy pointer was removed before the message box came up.
    EXPECT_EQ(box.cursors[0], std::nullopt);
    // The download still ran, all of it under the busy pointer, and the pointer is back.
    EXPECT_FALSE(io.WritesTo(kBase + 1).empty());
    EXPECT_EQ(io.shapes, (std::set<std::optional<Qt::CursorShape>>{Qt::WaitCursor}));
    EXPECT_EQ(OverrideShape(), std::nullopt);
}

TEST_F(MainWindowTest, SaveWritesTheFileNamedInTheBoxUnderTheBusyPointer) {
    Started();
    const std::string results = Path("typed name.csv");
    SetText("Text1(1)", QString::fromStdString(results));
    io.ClearLog();
    ClickKey("SAVE");
    EXPECT_TRUE(box.shown.empty());
    EXPECT_TRUE(std::ifstream(results).good());
    // SAVE read from the card, so the upload happened before the file was written.
    EXPECT_FALSE(io.reads().empty());
    EXPECT_EQ(io.shapes, (std::set<std::optional<Qt::CursorShape>>{Qt::WaitCursor}));
    EXPECT_EQ(OverrideShape(), std::nullopt);

    // A name that cannot be written: the message, then the ordinary pointer again.
    SetText("Text1(1)", QString::fromStdString(Path("missing_folder/results.csv")));
    ClickKey("SAVE");
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].message, kSaveFailed);
    EXPECT_EQ(OverrideShape(), std::nullopt);
}

TEST_F(MainWindowTest, ACardPulledDuringSaveIsToldWithTheLibrarysWordAndWritesNoFile) {
    Started();
    const std::string results = Path("default.csv");
    SetText("Text1(1)", QString::fromStdString(results));
    // The recorder begins to fail 20000 accesses after this point, with the given text. The window
    // must show its fixed sentence and that text on the next line.
    io.FailAfter(io.accesses().size() + 20000, "/dev/kelm0: the card was removed");
    ClickKey("SAVE");
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].title, "PCカードエラー");
    EXPECT_EQ(box.shown[0].message,
              "PCカードとの通信に失敗しました。\n/dev/kelm0: the card was removed");
    EXPECT_FALSE(std::ifstream(results).good());
    // With 2 × 8192 = 16384 as the bound, fewer reads show that the upload stopped once the
    // failure came.
    EXPECT_LT(io.reads().size(), 2u * 8192u) << "the upload ended at the next block";
}

// --- File choice --------------------------------------------------------------------------

TEST_F(MainWindowTest, FileChoiceKeepsOneNameForBothButtons) {
    // Each step queues the scripted answer before clicking its button. opened_with gathers the
    // name each dialog opened with, so the last choice, through either button, seeds the next
    // dialog.
    struct Step {
        int button;
        std::optional<std::string> answer;  // nullopt: cancel
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        QString text0, text1;                  // the boxes afterwards
        std::vector<std::string> opened_with;  // the name each dialog opened with
    };
    const Case cases[] = {
        {"first dialog cancelled empties its box", {{0, std::nullopt}}, "", "default.csv", {""}},
        {"a choice fills the box with the full path",
         {{1, "/data/run 1/out.csv"}},
         "input.csv",
         "/data/run 1/out.csv",
         {""}},
        {"a cancel takes the name chosen through the other button",
         {{0, "/data/wave.csv"}, {1, std::nullopt}},
         "/data/wave.csv",
         "/data/wave.csv",
         {"", "/data/wave.csv"}},
        {"the dialog opens with the last choice",
         {{0, "/data/a.csv"}, {1, "/data/b.csv"}, {0, std::nullopt}},
         "/data/b.csv",
         "/data/b.csv",
         {"", "/data/a.csv", "/data/b.csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedFileChooser script;
        // A fresh window for each case, so both boxes start at input.csv and default.csv.
        MainWindow window(records, io, box, script, FixedTime);
        window.StartUp();
        for (const Step& step : c.steps) {
            script.answers.push_back(step.answer);
            QTest::mouseClick(
                Control<QPushButton>(window, step.button == 0 ? "Command1(0)" : "Command1(1)"),
                Qt::LeftButton);
        }
        EXPECT_EQ(Control<QLineEdit>(window, "Text1(0)")->text(), c.text0);
        EXPECT_EQ(Control<QLineEdit>(window, "Text1(1)")->text(), c.text1);
        EXPECT_EQ(script.opened_with, c.opened_with);
    }
}

// --- Controls without a role --------------------------------------------------------------

TEST_F(MainWindowTest, Command2AndText2ChangeNothing) {
    records.settings = {49, 1, 0, 7, 1, 1};
    // A marked cell, so any change to the output rows would show in the comparison below.
    records.output.rows[2][5] = 123;
    const SharedRecords before = records;
    Started();
    io.ClearLog();

    // Making the window taller brings Command2 and Text2 into view, where they can be clicked and
    // typed into.
    Window().resize(Window().width(), 400);
    QTest::mouseClick(Control<QPushButton>(Window(), "Command2"), Qt::LeftButton);
    QTest::keyClicks(Control<QLineEdit>(Window(), "Text2"), "LOAD");

    EXPECT_TRUE(io.accesses().empty());
    EXPECT_TRUE(box.shown.empty());
    EXPECT_EQ(records.settings, before.settings);
    EXPECT_EQ(records.output.rows, before.output.rows);
    EXPECT_EQ(records.measured.rows, before.measured.rows);
    EXPECT_EQ(Control<QLineEdit>(Window(), "Text1(0)")->text(), "input.csv");
    EXPECT_EQ(Control<QLineEdit>(Window(), "Text1(1)")->text(), "default.csv");
    // An empty folder shows that no file was written.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// The menu entries named after a command run it as its toolbar key does, on the same ports.
TEST_F(MainWindowTest, MenuEntriesRunTheirToolbarCommands) {
    const std::pair<const char*, const char*> entries[] = {
        {"fread", "LOAD"}, {"frun2", "GO"}, {"fstop", "STOP"}, {"fsave", "SAVE"}};
    records.settings = {49, 1, 0, 7, 1, 1};
    Started();
    SetText("Text1(0)", QString::fromStdString(Path("missing.csv")));
    SetText("Text1(1)", QString::fromStdString(Path("default.csv")));
    for (const auto& [entry, key] : entries) {
        SCOPED_TRACE(entry);
        auto* action = Window().menuBar()->findChild<QAction*>(entry);
        ASSERT_NE(action, nullptr);
        EXPECT_FALSE(action->shortcut().isEmpty());
        io.ClearLog();
        box.shown.clear();
        // The entry is triggered first and its port log and messages are captured. Both are
        // cleared, and the same command is then run by its key. With missing.csv as input, LOAD
        // shows a message, so messages are compared as well as ports.
        action->trigger();
        const auto by_menu = io.accesses();
        const auto menu_messages = box.shown;
        io.ClearLog();
        box.shown.clear();
        ClickKey(key);
        EXPECT_FALSE(by_menu.empty());
        EXPECT_EQ(by_menu, io.accesses());
        EXPECT_EQ(menu_messages, box.shown);
    }
}

// Every entry has a key combination of its own; Alt and a letter open a menu as a mnemonic does.
TEST_F(MainWindowTest, MenusOpenByAltKeysAndEveryEntryHasItsOwnShortcut) {
    Started();
    QWidget& window = Window();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSet<QString> combinations;
    int entries = 0;
    for (QAction* top : Window().menuBar()->actions()) {
        const QList<QAction*> inside =
            top->menu() != nullptr ? top->menu()->actions() : QList<QAction*>{top};
        for (QAction* entry : inside) {
            EXPECT_FALSE(entry->shortcut().isEmpty()) << entry->objectName().toStdString();
            combinations.insert(entry->shortcut().toString());
            ++entries;
        }
    }
    // The set collapses duplicates, so its size equals the entry count only when every combination
    // is distinct.
    EXPECT_EQ(combinations.size(), entries);  // no two entries share a combination

    const std::pair<Qt::Key, const char*> menus[] = {{Qt::Key_F, "ffile"}, {Qt::Key_R, "frun"}};
    for (const auto& [key, name] : menus) {
        auto* menu = Window().menuBar()->findChild<QMenu*>(name);
        ASSERT_NE(menu, nullptr);
        // Alt with F or R must open that menu within a second.
        QTest::keyClick(&window, key, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 1000)) << name;
        // Closing the menu and clearing the active action leaves the menu bar out of its menu
        // mode, so the next Alt key opens the next menu.
        menu->close();
        Window().menuBar()->setActiveAction(nullptr);
    }
}

TEST_F(MainWindowTest, WithoutACardTheCommandEntriesAreOff) {
    io.AnswerNoCard();
    Started();
    for (const char* entry : {"fread", "fsave", "frun2", "fstop"}) {
        auto* action = Window().menuBar()->findChild<QAction*>(entry);
        ASSERT_NE(action, nullptr);
        EXPECT_FALSE(action->isEnabled()) << entry;
    }
    EXPECT_TRUE(Window().menuBar()->findChild<QAction*>("fset")->isEnabled());
}

TEST_F(MainWindowTest, TabLandsOnlyOnControlsInView) {
    Started();
    auto reachable = [this] {
        std::set<QString> names;
        for (QWidget* w : Window().centralWidget()->findChildren<QWidget*>()) {
            // Only controls whose focus policy includes tab focus count as reachable.
            if (w->focusPolicy() & Qt::TabFocus) names.insert(w->objectName());
        }
        return names;
    };
    EXPECT_EQ(reachable().count("Command3"), 0u);
    EXPECT_EQ(reachable().count("Text2"), 0u);
    EXPECT_EQ(reachable().count("Text1(1)"), 1u);
    // At 400 pixels high, the controls below the first client area come into view.
    Window().resize(Window().width(), 400);  // Command3 and Text2 come into view
    QCoreApplication::processEvents();
    EXPECT_EQ(reachable().count("Command3"), 1u);
    EXPECT_EQ(reachable().count("Text2"), 1u);
}

TEST_F(MainWindowTest, ExportEntryOpensTheDialogOnTheResultsFileAndTheWindowStaysUsable) {
    Started();
    SetText("Text1(1)", QString::fromStdString(Path("run.csv")));
    Window().findChild<QAction*>("fexport")->trigger();
    auto* dialog = Window().findChild<QDialog*>("ExportDialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->findChild<QLineEdit*>("resultsFile")->text().toStdString(), Path("run.csv"));

    // No such results file: the message, the dialog stays; cancelling it leaves the window.
    QTest::mouseClick(dialog->findChild<QPushButton*>("exportButton"), Qt::LeftButton);
    // The message pairs the export-read text with the data-file-read title, as one record in the
    // box.
    EXPECT_EQ(
        box.shown,
        (std::vector<testing::RecordingMessageBox::Shown>{
            {Message(MessageId::ExportResultsRead).text, Message(MessageId::DataFileRead).title}}));
    const QPointer<QDialog> open = dialog;
    QTest::mouseClick(dialog->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    // The dialog is gone only after deferred deletions run. The QPointer is then null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(open.isNull());
    EXPECT_TRUE(Window().isEnabled());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(MainWindowTest, ClosingSendsNothingToTheCard) {
    Started();
    io.ClearLog();
    // close() returning true shows the close was accepted without asking anything.
    EXPECT_TRUE(Window().close());
    EXPECT_TRUE(io.accesses().empty());
    EXPECT_TRUE(box.shown.empty());
}

// --- The display window -------------------------------------------------------------------

TEST_F(MainWindowTest, Command3OpensTheDisplayWindowModalAndKeepsIt) {
    Started();
    Window().resize(Window().width(), 300);  // Command3 comes into view
    QCoreApplication::processEvents();
    QTest::mouseClick(Control<QPushButton>(Window(), "Command3"), Qt::LeftButton);

    auto* display = Window().findChild<QWidget*>("Kelm_disp");
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(display));
    EXPECT_EQ(display->windowModality(), Qt::ApplicationModal);
    // The display is the active modal widget, so window-system input to the main window is
    // blocked.
    EXPECT_EQ(QApplication::activeModalWidget(), display);

    // The main window ignores input meanwhile.
    io.ClearLog();
    // The click goes through the window handle, so the modal display can stop it; no port is
    // touched.
    ClickKeyOnScreen("GO");
    EXPECT_TRUE(io.accesses().empty());

    display->close();
    ClickKeyOnScreen("GO");
    EXPECT_FALSE(io.accesses().empty());

    // A second click reuses the existing display window instead of making another.
    QTest::mouseClick(Control<QPushButton>(Window(), "Command3"), Qt::LeftButton);
    EXPECT_EQ(Window().findChildren<QWidget*>("Kelm_disp").size(), 1);
    EXPECT_TRUE(display->isVisible());
    display->close();

    // ファイル → 波形表示 opens the same window.
    Window().findChild<QAction*>("ShowWaveDisplay")->trigger();
    EXPECT_EQ(Window().findChildren<QWidget*>("Kelm_disp").size(), 1);
    EXPECT_TRUE(display->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), display);
    display->close();
}

// --- The settings dialog ------------------------------------------------------------------

// The settings file lives under HOME, so every test here gets a HOME of its own.
class MainWindowSettingsTest : public MainWindowTest {
protected:
    // The base SetUp runs first, so the recorder answers as a card before HOME moves.
    void SetUp() override {
        MainWindowTest::SetUp();
        old_home_ = qgetenv("HOME");
        qputenv("HOME", dir.path().toUtf8());
        QDir(dir.path()).mkpath(".kelm");
    }
    void TearDown() override {
        // A visible settings dialog would otherwise outlive the test, since it has no parent. The
        // dialogs are closed and their deletions flushed before HOME is restored.
        for (QWidget* dialog : SettingsDialogs()) dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qputenv("HOME", old_home_);
    }
    void WriteSettingsFile(const AcquisitionSettings& settings) {
        ASSERT_EQ(WriteSectionFile(SettingsFilePath(), settings, {}, FixedTime), WriteError::None);
    }
    static QList<QWidget*> SettingsDialogs() {
        QList<QWidget*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "Kelm_set" && w->isVisible()) found.push_back(w);
        return found;
    }

    QByteArray old_home_;
};

TEST_F(MainWindowSettingsTest, ASecondSetRaisesTheSameDialogWithItsEdits) {
    WriteSettingsFile({49, 1, 0, 7, 1, 1});
    Started();
    ClickKey("SET");
    ASSERT_EQ(SettingsDialogs().size(), 1);
    QWidget* dialog = SettingsDialogs().front();
    EXPECT_EQ(dialog->parentWidget(), nullptr);  // it outlives the main window
    EXPECT_EQ(records.settings, (AcquisitionSettings{49, 1, 0, 7, 1, 1}));

    auto* loops = dialog->findChild<QLineEdit*>("Text1");
    ASSERT_NE(loops, nullptr);
    loops->selectAll();
    QTest::keyClicks(loops, "5");
    // The file changes after the edit, so the second SET shows whether the file is read again.
    WriteSettingsFile({49, 9, 0, 7, 1, 1});

    ClickKey("SET");
    ASSERT_EQ(SettingsDialogs().size(), 1);
    EXPECT_EQ(SettingsDialogs().front(), dialog);
    EXPECT_EQ(loops->text(), "5");
    EXPECT_EQ(records.settings.LoopCount, 1);  // the file was not read again

    // The toolbar stays in use; GO sends the record, not the edits.
    io.ClearLog();
    ClickKey("GO");
    // GO sends the record's 49, 1, 0, 7 and then 7, neither the typed 5 nor the file's 9.
    EXPECT_EQ(io.WritesTo(kBase), (std::vector<int16_t>{49, 1, 0, 7, 7}));

    // Closing the main window leaves the dialog open.
    Window().close();
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(MainWindowSettingsTest, ASecondSetOnlyBringsTheDialogForwardKeepingItsSize) {
    WriteSettingsFile({49, 1, 0, 7, 1, 1});
    Started();
    ClickKey("SET");
    ASSERT_EQ(SettingsDialogs().size(), 1);
    QWidget* dialog = SettingsDialogs().front();

    // Maximised stays maximised; minimised comes back as it was before, here maximised.
    dialog->showMaximized();
    ClickKey("SET");
    // WindowActive is masked off because activation is up to the window system.
    EXPECT_EQ(dialog->windowState() & ~Qt::WindowActive, Qt::WindowMaximized);
    // Minimised on top of maximised; the next SET must bring it back maximised.
    dialog->setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
    ClickKey("SET");
    EXPECT_EQ(dialog->windowState() & ~Qt::WindowActive, Qt::WindowMaximized);
    dialog->showNormal();
    dialog->showMinimized();
    ClickKey("SET");
    // Minimised from the normal state comes back normal.
    EXPECT_EQ(dialog->windowState() & ~Qt::WindowActive, Qt::WindowNoState);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(MainWindowSettingsTest, SetOpensTheDialogAfreshOnceItClosed) {
    WriteSettingsFile({49, 1, 0, 7, 1, 1});
    Started();
    ClickKey("SET");
    ASSERT_EQ(SettingsDialogs().size(), 1);
    SettingsDialogs().front()->close();
    // Once the closed dialog is deleted, the next SET builds a new one and reads the file again,
    // giving loop count 9.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    WriteSettingsFile({49, 9, 0, 7, 1, 1});
    ClickKey("SET");
    ASSERT_EQ(SettingsDialogs().size(), 1);
    EXPECT_EQ(records.settings.LoopCount, 9);
}

TEST_F(MainWindowSettingsTest, AnUnreadableSettingsFileEndsTheProgramAfterItsMessage) {
    Started();  // no settings file was put in place
    // SET is queued so it runs inside exec(). With no settings file, its message comes up and the
    // event loop ends with code 1.
    QTimer::singleShot(0, [this] { ClickKey("SET"); });
    // Should the program go on, this ends the loop with a different code. The timer goes with
    // the test: left pending, it would end a later test's event loop.
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    fallback.start(10000);
    // 1 is the exit code of the unreadable settings file; 99 would mean the fallback timer fired
    // instead.
    EXPECT_EQ(QCoreApplication::exec(), 1);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].title, "ファイル読込エラー");
    // The message names the settings file's full path.
    EXPECT_NE(box.shown[0].message.find(SettingsFilePath()), std::string::npos);
    EXPECT_TRUE(SettingsDialogs().empty());
}

}  // namespace
}  // namespace kelm
