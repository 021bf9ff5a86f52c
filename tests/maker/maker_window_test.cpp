/*
 * Drives Kelm_gen's window the way a user does, with Qt test clicks and typing, and checks its
 * layout, the CSV file it writes, its refusals of bad input, its status line and the busy pointer.
 * The fixture builds one window whose clock notes the pointer shape each time the window asks for
 * the time. Its message box notes the pointer each box appeared under, so a test can tell that the
 * wait cursor was up while the file was written and down before any box. A scripted chooser
 * answers the file dialog from a queue. Written files are read back either as raw CR LF lines or
 * through the section reader that loads waveforms.
 */
#include "maker/maker_window.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "files/number_text.h"
#include "files/sample_rate_table.h"
#include "files/section_reader.h"
#include "support/pick_from_list.h"
#include "support/recording_message_box.h"

namespace kelm {
namespace {

using testing::RecordingMessageBox;

// The title that every input refusal carries.
const std::string kInputError = "入力エラー";
const RecordingMessageBox::Shown kWriteFailure{"結果ファイルの書込に失敗しました。",
                                               "ファイル書込エラー"};
const RecordingMessageBox::Shown kRateNotPicked{"サンプリングレートを一覧から選択してください。",
                                                kInputError};

// The pointer shape over the application right now; ArrowCursor when nothing overrides it.
Qt::CursorShape CurrentPointer() {
    // Qt returns null when no override cursor is set, which this reports as the ordinary arrow.
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

// Also notes the pointer each box was shown with.
class PointerNotingBox : public RecordingMessageBox {
public:
    void Show(const std::string& message, const std::string& title) override {
        // Noted before recording, so pointers and shown stay index for index.
        pointers.push_back(CurrentPointer());
        RecordingMessageBox::Show(message, title);
    }
    std::vector<Qt::CursorShape> pointers;
};

// Answers the file-open dialog from a script: a path, or nothing for a cancel.
class ScriptedChooser : public FileChooser {
public:
    std::optional<std::string> Choose(const std::string& initial_name) override {
        // Every call is recorded, including one that finds the queue empty and cancels.
        asked_with.push_back(initial_name);
        if (answers.empty()) return std::nullopt;
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> asked_with;
};

std::optional<std::string> ReadFile(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    // nullopt keeps a missing file apart from an empty one, so comparing against old_file also
    // fails when the file was deleted.
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const QString& path, const std::string& content) {
    // Write errors are not checked; a failed write shows up later as wrong content.
    std::ofstream(path.toStdString(), std::ios::binary) << content;
}

// Lines split at CR LF; false when a CR or LF stands anywhere else or the last line lacks its end.
bool SplitCrLfLines(const std::string& content, std::vector<std::string>& lines) {
    // Example: "a\r\nb\r\n" gives a and b; "a\nb\r\n" fails because the first line holds a bare
    // LF; "a\r\nb" fails because b has no CR LF.
    std::size_t begin = 0;
    while (begin < content.size()) {
        const std::size_t end = content.find("\r\n", begin);
        if (end == std::string::npos) return false;
        const std::string line = content.substr(begin, end - begin);
        if (line.find_first_of("\r\n") != std::string::npos) return false;
        lines.push_back(line);
        begin = end + 2;
    }
    return true;
}

// Typed by the user: the field's text is replaced key by key.
void Type(QLineEdit* edit, const QString& text) {
    // Empties the field with select-all and Backspace, then types key by key, so the widget gets
    // the same edit signals a user's typing sends, unlike setText.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

class MakerWindowTest : public ::testing::Test {
protected:
    // Before the fixture's members: the window needs the application.

    MakerWindowTest() {
        // Every test in this fixture writes input.csv in the temporary folder unless it changes
        // the output field.
        path_ = dir_.filePath("input.csv");
        window_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
        Edit("Text2(1)")->setText(path_);
    }

    template <typename T>
    T* Find(const char* name) {
        // A missing widget is reported by name with EXPECT, and the null pointer is still returned
        // to the caller.
        T* widget = window_.findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit* Edit(const char* name) { return Find<QLineEdit>(name); }
    QComboBox* Combo() { return Find<QComboBox>("Combo1(1)"); }
    QRadioButton* Option(int i) {
        return Find<QRadioButton>(QString("Option1(%1)").arg(i).toUtf8().constData());
    }

    void PickRate(const QString& text) { testing::PickFromList(Combo(), text); }

    void Click(const char* name) { QTest::mouseClick(Find<QAbstractButton>(name), Qt::LeftButton); }
    // After every make the override cursor must be gone, whichever path the click took.
    void Make() {
        Click("Command1");
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy pointer was left up";
    }

    QTemporaryDir dir_;
    QString path_;
    PointerNotingBox box_;
    ScriptedChooser chooser_;
    std::vector<Qt::CursorShape> pointers_while_writing_;
    // Noting the pointer here shows which cursor was up when the window asked for the time; the
    // fixed time must appear in the file's Created line in month-day-year order.
    MakerWindow window_{box_, chooser_, [this] {
                            pointers_while_writing_.push_back(CurrentPointer());
                            return CreationTime{1999, 6, 23, 15, 26, 10};
                        }};
};

TEST_F(MakerWindowTest, OpensWithItsControlsInPlace) {
    EXPECT_EQ(window_.objectName(), "Kelm_gen");
    EXPECT_EQ(window_.windowTitle(), "Kelm File Make Program");
    // The controls' area, with the status line below it.
    auto* status = Find<QStatusBar>("statusLine");
    // The controls take up 371 by 172 pixels, and the status line starts right at y = 172.
    EXPECT_EQ(window_.width(), 371);
    EXPECT_EQ(window_.height() - status->height(), 172);
    EXPECT_EQ(status->geometry(), QRect(0, 172, 371, status->height()));

    struct Control {
        const char* name;
        QString text;
        QRect place;  // pixels, in the parent: Frame1 for Option1(0) to (3), else the window
    };
    // Gives "?" for any other widget kind, so a wrongly typed control fails its text check.
    auto text_of = [this](const char* name) -> QString {
        QWidget* widget = Find<QWidget>(name);
        if (auto* w = qobject_cast<QLabel*>(widget)) return w->text();
        if (auto* w = qobject_cast<QLineEdit*>(widget)) return w->text();
        if (auto* w = qobject_cast<QAbstractButton*>(widget)) return w->text();
        if (auto* w = qobject_cast<QGroupBox*>(widget)) return w->title();
        if (auto* w = qobject_cast<QComboBox*>(widget)) return w->currentText();
        return "?";
    };
    // A short name makes the expected field text literal, instead of the temporary folder's path.
    Edit("Text2(1)")->setText("input.csv");
    const Control controls[] = {
        {"Frame1", "波形種別", {8, 8, 121, 153}},
        {"Option1(0)", "正弦波", {24, 24, 65, 25}},
        {"Option1(1)", "方形波", {24, 48, 65, 25}},
        {"Option1(2)", "三角波", {24, 72, 65, 25}},
        {"Option1(3)", "スイープ波", {24, 96, 81, 25}},
        {"Option1(4)", "その他", {32, 128, 65, 25}},
        {"Label1(0)", "周波数(Hz）", {152, 16, 73, 17}},
        {"Text1", "100", {280, 16, 65, 18}},
        {"Label1(1)", "サンプリングレート(kHz）", {152, 40, 153, 17}},
        {"Combo1(1)", "10.24", {280, 40, 81, 20}},
        {"Label1(3)", "波高値（カウント）", {152, 64, 113, 17}},
        {"Text3", "20000", {280, 64, 65, 18}},
        {"Label1(2)", "出力ファイル名", {152, 88, 153, 17}},
        {"Text2(1)", "input.csv", {152, 104, 185, 18}},
        {"Command2(1)", "...", {336, 104, 25, 17}},
        {"Command1", "ファイル作成", {272, 136, 89, 33}},
    };
    for (const Control& c : controls) {
        EXPECT_EQ(text_of(c.name), c.text) << c.name;
        EXPECT_EQ(Find<QWidget>(c.name)->geometry(), c.place) << c.name;
    }
    QWidget* frame = Find<QWidget>("Frame1");
    // The first four options share the frame as their parent and so exclude one another; the
    // fifth's parent is the window, which puts it in a group of its own.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Option(i)->parentWidget(), frame) << i;
    EXPECT_EQ(Option(4)->parentWidget(), &window_);
    EXPECT_TRUE(Option(0)->isChecked());
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(Option(i)->isChecked()) << i;

    QComboBox* combo = Combo();
    EXPECT_TRUE(combo->isEditable());
    // No item is selected at the start, even though the field shows "10.24".
    EXPECT_EQ(combo->currentIndex(), -1);
    // Asserted first so that the loop below stays inside the table.
    ASSERT_EQ(combo->count(), static_cast<int>(SampleRateTable.size()));
    for (int i = 0; i < combo->count(); ++i) {
        EXPECT_EQ(combo->itemText(i).toStdString(), SampleRateTable[i].text) << i;
        EXPECT_EQ(combo->itemData(i).toInt(), SampleRateTable[i].code) << i;
    }
}

TEST_F(MakerWindowTest, MakesTheSineFileLineForLineWithTheBusyPointerUp) {
    PickRate("10.24");
    Make();
    EXPECT_TRUE(box_.shown.empty());
    // The window asks for the time exactly once per make, with the wait cursor up.
    EXPECT_EQ(pointers_while_writing_, std::vector<Qt::CursorShape>{Qt::WaitCursor});

    const std::optional<std::string> content = ReadFile(path_);
    ASSERT_TRUE(content);
    std::vector<std::string> lines;
    ASSERT_TRUE(SplitCrLfLines(*content, lines)) << "every line ends in CR LF, and only there";
    // 13 heading lines plus one line per sample, so 8205 − 13 = 8192 samples.
    ASSERT_EQ(lines.size(), 8205u);
    // A value that is not negative starts with a space, and a minus sign takes that place
    // otherwise; the data begins with the first four sine samples.
    const std::vector<std::string> head = {"Kelm Output file ",
                                           "Created:06-23-1999 15:26:10 ",
                                           "[SampleRate]",
                                           " 49",
                                           "[LoopCount]",
                                           " 0",
                                           "[MemoryBlock]",
                                           " 0",
                                           " 0",
                                           "[Channelin]",
                                           " 0",
                                           " 0",
                                           "[Data]",
                                           " 0",
                                           " 1226",
                                           " 2448",
                                           " 3661"};
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + head.size()), head);
    // One value near the 20000 amplitude and one just below zero, so the minus-sign form is
    // covered.
    EXPECT_EQ(lines[13 + 25], " 19986");
    EXPECT_EQ(lines[13 + 52], "-981");
    const WaveBuffer& wave = window_.wave_buffer();
    for (int i = 0; i < kTransferSamples; ++i) {
        // Every sample must read as FormatValue writes it, not just the ones in the head.
        ASSERT_EQ(lines[13 + i], FormatValue(wave[i])) << "sample " << i;
    }
}

TEST_F(MakerWindowTest, FileReadsBackByTheWaveformLoadRules) {
    // The picked text is also the rate computed with: 100 Hz at 2048 kHz. Typing first does
    // not keep a later pick from counting.
    Type(Combo()->lineEdit(), "5");
    PickRate("2048");
    Make();
    ASSERT_TRUE(box_.shown.empty());
    EXPECT_EQ(window_.wave_buffer()[1], 6);

    int16_t code = 0;
    // Prefilled with -1, so any value the reader skipped would stand out in the comparison.
    std::vector<int16_t> data(kTransferSamples, -1);
    std::vector<int16_t*> places;
    for (int16_t& value : data) places.push_back(&value);
    // One value under [SampleRate] goes into code, and one value under [Data] goes into each place
    // in data.
    const HeadingRule rules[] = {{"[SampleRate]", {&code}}, {"[Data]", places}};
    ASSERT_EQ(ReadSections(path_.toStdString(), rules).error, ReadError::None);
    // 16 is the code written for the 2048 pick.
    EXPECT_EQ(code, 16);
    const WaveBuffer& wave = window_.wave_buffer();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), wave.begin()));
}

TEST_F(MakerWindowTest, EachOptionMakesItsWaveform) {
    PickRate("10.24");
    struct Case {
        int option;
        int16_t sample1;
    };
    // Sample 1 at 100 Hz and 10240 Hz: sine 1226; square +amp; triangle 20000 * 4 * 100 / 10240
    // = 781.25; sweep at 102 Hz 1251.
    const Case cases[] = {{1, 20000}, {2, 781}, {3, 1251}, {0, 1226}};
    // Sine comes last, showing that switching back from another shape makes the sine again.
    for (const Case& c : cases) {
        Click(QString("Option1(%1)").arg(c.option).toUtf8().constData());
        Make();
        EXPECT_EQ(window_.wave_buffer()[1], c.sample1) << "Option1(" << c.option << ")";
        std::vector<std::string> lines;
        ASSERT_TRUE(SplitCrLfLines(ReadFile(path_).value_or(""), lines));
        ASSERT_EQ(lines.size(), 8205u);
        // Index 14 is sample 1, because the 13 heading lines take indexes 0 to 12.
        EXPECT_EQ(lines[14], FormatValue(c.sample1)) << "Option1(" << c.option << ")";
    }
    EXPECT_TRUE(box_.shown.empty());
}

TEST_F(MakerWindowTest, OtherStandsInAGroupOfItsOwn) {
    Click("Option1(2)");
    EXPECT_TRUE(Option(2)->isChecked());
    EXPECT_FALSE(Option(0)->isChecked());

    Click("Option1(4)");
    EXPECT_TRUE(Option(4)->isChecked());
    EXPECT_TRUE(Option(2)->isChecked()) << "the frame keeps its choice";
    Click("Option1(4)");
    EXPECT_TRUE(Option(4)->isChecked()) << "once selected it stays selected";

    Click("Option1(0)");
    EXPECT_TRUE(Option(0)->isChecked());
    EXPECT_FALSE(Option(2)->isChecked());
    EXPECT_TRUE(Option(4)->isChecked());

    // With other selected after the sine, the frame's sine is made.
    PickRate("10.24");
    // The frame still holds the sine, so 1226 is made even though Other is checked.
    Make();
    EXPECT_EQ(window_.wave_buffer()[1], 1226);
    EXPECT_TRUE(ReadFile(path_).has_value());
}

TEST_F(MakerWindowTest, UnfitInputIsRefusedBeforeAnythingIsComputedOrWritten) {
    struct Case {
        const char* field;
        QString text;
        std::string message;
    };
    const std::string amplitude = "波高値は-32767から32767の範囲で入力してください。";
    const std::string rate = "サンプリングレートを正しく入力してください。";
    const std::string frequency = "周波数を正しく入力してください。";
    // The amplitudes sit one step past ±32767 or far beyond it; the rates are zero, negative or
    // not a number; 1e400 is larger than any double.
    const Case cases[] = {
        {"Text3", "32768", amplitude}, {"Text3", "-32768", amplitude}, {"Text3", "1e9", amplitude},
        {"Combo1(1)", "0", rate},      {"Combo1(1)", "-10.24", rate},  {"Combo1(1)", "kHz", rate},
        {"Text1", "1e400", frequency},
    };
    const std::string old_file = "an older file\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.text.toStdString());
        // A fresh window per case, so a zeroed buffer shows that nothing at all was computed.
        MakerWindow window(box_, chooser_, [] { return CreationTime{}; });
        window.show();
        window.findChild<QLineEdit*>("Text2(1)")->setText(path_);
        // An older file is written first, so the check can see that a refusal leaves it as it was.
        WriteFile(path_, old_file);
        box_.shown.clear();
        box_.pointers.clear();
        // A valid pick first, so the field under test is the only wrong input.
        testing::PickFromList(window.findChild<QComboBox*>("Combo1(1)"), "10.24");
        QLineEdit* edit = window.findChild<QLineEdit*>(c.field);
        // Combo1(1) is a combo box, so its editor is the line edit that gets typed into.
        if (edit == nullptr) edit = window.findChild<QComboBox*>(c.field)->lineEdit();
        Type(edit, c.text);

        QTest::mouseClick(window.findChild<QPushButton*>("Command1"), Qt::LeftButton);

        ASSERT_EQ(box_.shown.size(), 1u);
        EXPECT_EQ(box_.shown[0], (RecordingMessageBox::Shown{c.message, kInputError}));
        // The busy pointer must not be up when the box appears.
        EXPECT_EQ(box_.pointers[0], Qt::ArrowCursor) << "the box is shown with the normal pointer";
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(ReadFile(path_) == old_file) << "the old file was replaced";
        const WaveBuffer& wave = window.wave_buffer();
        // An all-zero buffer shows that the refusal came before any sample was computed.
        EXPECT_TRUE(std::all_of(wave.begin(), wave.end(), [](int16_t s) { return s == 0; }));
        EXPECT_TRUE(window.isVisible());
    }
}

TEST_F(MakerWindowTest, TheStatusLineNamesTheFileMadeAndStaysEmptyAfterAFailure) {
    auto* status = Find<QStatusBar>("statusLine");
    EXPECT_EQ(status->currentMessage(), QString());
    PickRate("10.24");
    Make();
    ASSERT_TRUE(box_.shown.empty());
    EXPECT_EQ(status->currentMessage().toStdString(), "input.csv を作成しました");

    // Each failure has its box and clears the line: bad input, no picked rate, a failed write.
    const std::function<void()> failures[] = {
        [this] { Edit("Text3")->setText("40000"); },
        [this] { Type(Combo()->lineEdit(), "10.240"); },
        [this] { Edit("Text2(1)")->setText(dir_.filePath("no/such/folder/input.csv")); },
    };
    for (const auto& fail : failures) {
        // Valid inputs are restored and a file is made, so the status line holds its message
        // before each failure.
        PickRate("10.24");
        Edit("Text3")->setText("20000");
        Edit("Text2(1)")->setText(path_);
        Make();
        ASSERT_EQ(status->currentMessage().toStdString(), "input.csv を作成しました");
        box_.shown.clear();
        fail();
        Make();
        EXPECT_EQ(box_.shown.size(), 1u);
        EXPECT_EQ(status->currentMessage(), QString());
    }
}

TEST_F(MakerWindowTest, ARateOfTheListCountsAsPickedHoweverItWasEntered) {
    // The box opens with "10.24"; typed over a pick, the text of a listed rate still names it.
    const struct {
        const char* what;
        std::function<void()> step;
        int16_t code;
    } cases[] = {
        {"never picked", [] {}, 0x31},
        {"picked, then a listed rate typed over it",
         [this] {
             PickRate("2048");
             Type(Combo()->lineEdit(), "512");
         },
         0x12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        box_.shown.clear();
        c.step();
        Make();
        EXPECT_TRUE(box_.shown.empty());
        int16_t code = 0;
        std::vector<int16_t> data(kTransferSamples);
        std::vector<int16_t*> places;
        for (int16_t& value : data) places.push_back(&value);
        const HeadingRule rules[] = {{"[SampleRate]", {&code}}, {"[Data]", places}};
        ASSERT_EQ(ReadSections(path_.toStdString(), rules).error, ReadError::None);
        EXPECT_EQ(code, c.code);
    }
}

TEST_F(MakerWindowTest, WithoutARateOfTheListTheOldFileStaysAndTheSamplesAreStillMade) {
    // "10.240" is a rate to compute with, but no text of the list and so no code to write.
    const std::string old_file = "an older file\r\n";
    // Covers both ways of ending with the unlisted text: typed without a pick, and typed over a
    // pick.
    for (const bool pick_then_type : {false, true}) {
        SCOPED_TRACE(pick_then_type ? "picked, then typed over" : "never picked");
        WriteFile(path_, old_file);
        box_.shown.clear();
        if (pick_then_type) PickRate("2048");
        Type(Combo()->lineEdit(), "10.240");
        Make();
        EXPECT_EQ(box_.shown, std::vector<RecordingMessageBox::Shown>{kRateNotPicked});
        EXPECT_EQ(box_.pointers.back(), Qt::ArrowCursor);
        EXPECT_TRUE(ReadFile(path_) == old_file) << "the old file was replaced";
        // "10.240" is read as 10240 Hz, so sample 1 is still 1226 even though no file is written.
        EXPECT_EQ(window_.wave_buffer()[1], 1226) << "computed at 10240 Hz all the same";
    }
    // With the file removed, a refused make must leave the folder completely empty: no file and no
    // partial file beside it.
    ASSERT_TRUE(QFile::remove(path_));
    Make();
    EXPECT_FALSE(QFile::exists(path_)) << "no file is made without a code";
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{})
        << "nothing is left beside it either";
}

TEST_F(MakerWindowTest, AFileThatCannotBeWrittenIsReportedAndLeftAlone) {
    PickRate("10.24");
    const QString missing_folder = dir_.filePath("missing/input.csv");
    const QString read_only = dir_.filePath("read_only.csv");
    WriteFile(read_only, "kept\r\n");
    ASSERT_TRUE(QFile::setPermissions(read_only, QFileDevice::ReadOwner));
    // Three unwritable targets: a path in a missing folder, a file only its owner may read, and
    // the folder itself.
    for (const QString& name : {missing_folder, read_only, dir_.path()}) {
        SCOPED_TRACE(name.toStdString());
        box_.shown.clear();
        Edit("Text2(1)")->setText(name);
        Make();
        EXPECT_EQ(box_.shown, std::vector<RecordingMessageBox::Shown>{kWriteFailure});
        // The samples are computed even though the write fails.
        EXPECT_EQ(window_.wave_buffer()[1], 1226);
        EXPECT_TRUE(window_.isVisible());
    }
    EXPECT_FALSE(QFile::exists(missing_folder));
    EXPECT_EQ(ReadFile(read_only), "kept\r\n");
    // SaveDatafile on its own says what happened.
    EXPECT_NE(window_.SaveDatafile(), WriteError::None);
    Edit("Text2(1)")->setText(path_);
    EXPECT_EQ(window_.SaveDatafile(), WriteError::None);
}

TEST_F(MakerWindowTest, TheFileDialogKeepsItsNameAndACancelFirstEmptiesTheField) {
    PickRate("10.24");
    const std::string chosen = dir_.filePath("chosen.csv").toStdString();
    // Answers in order: cancel, the chosen path, cancel.
    chooser_.answers = {std::nullopt, chosen, std::nullopt};

    // Cancelling the first dialog empties the field, so the next make cannot write and reports a
    // write failure.
    Click("Command2(1)");
    EXPECT_EQ(Edit("Text2(1)")->text(), "");
    Make();
    EXPECT_EQ(box_.shown, std::vector<RecordingMessageBox::Shown>{kWriteFailure});
    EXPECT_EQ(window_.wave_buffer()[1], 1226);

    Click("Command2(1)");
    EXPECT_EQ(Edit("Text2(1)")->text().toStdString(), chosen);
    Click("Command2(1)");  // cancelled: the remembered name stays
    EXPECT_EQ(Edit("Text2(1)")->text().toStdString(), chosen);
    // The dialog is opened with the name it last returned, not the field's text: the field held
    // path_ at first, yet "" was passed.
    EXPECT_EQ(chooser_.asked_with, (std::vector<std::string>{"", "", chosen}));

    box_.shown.clear();
    Make();
    EXPECT_TRUE(box_.shown.empty());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(chosen)));
}

}  // namespace
}  // namespace kelm
