/*
 * Drives the settings dialog the way a user would, with real key and mouse events, and checks its
 * window, its controls, the shared record and the settings file it reads and writes. Each test
 * writes a settings file into a temporary folder and opens the dialog on it through the fixture.
 * The fixture passes a fixed clock, a message box that records what it shows, and a callback that
 * counts endings. The test then types, picks or clicks, and compares the controls, record, file
 * text and recorded messages with what it expects. The dialog is held by a QPointer, and closed
 * windows are destroyed only when deferred deletions are flushed, which DialogGone and TearDown
 * do.
 */
#include "control/settings_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "files/number_text.h"
#include "files/sample_rate_table.h"
#include "files/settings_store.h"
#include "support/recording_message_box.h"
#include "support/text_fit.h"

// Readable failure output for texts taken from the widgets.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace kelm {
namespace {

// Expected message and title texts; the recorded box entries are compared with them exactly.
const char* const kReadFailed = "設定ファイルの読込に失敗しました。";
const char* const kReadTitle = "ファイル読込エラー";
const char* const kWriteFailed = "設定ファイルの書込に失敗しました。";
const char* const kWriteTitle = "ファイル書込エラー";
const char* const kNoRate = "サンプルレートを選択してください。";
const char* const kNoRateTitle = "設定エラー";

// Clock handed to the dialog, so the Created line it writes matches the one SettingsFileText
// builds.
CreationTime FixedTime() { return {1999, 6, 23, 15, 26, 10}; }

// Builds a record in field order: rate code, loop count, block start, block end, then the channel
// A and B enables. Each int is narrowed to int16_t.
AcquisitionSettings Settings(int rate, int loops, int start, int end, int a, int b) {
    return {static_cast<int16_t>(rate), static_cast<int16_t>(loops), static_cast<int16_t>(start),
            static_cast<int16_t>(end),  static_cast<int16_t>(a),     static_cast<int16_t>(b)};
}

// Expected text of a settings file: two header lines, then each heading with its values on the
// lines after it, every line ending in CR LF. This lets tests compare a saved file byte for byte.
std::string SettingsFileText(const AcquisitionSettings& s) {
    std::string text = "Kelm Output file \r\nCreated:06-23-1999 15:26:10 \r\n";
    text += "[SampleRate]\r\n" + FormatValue(s.SampleRateCode) + "\r\n";
    text += "[LoopCount]\r\n" + FormatValue(s.LoopCount) + "\r\n";
    text += "[MemoryBlock]\r\n" + FormatValue(s.MemoryBlockStart) + "\r\n" +
            FormatValue(s.MemoryBlockEnd) + "\r\n";
    text +=
        "[Channelin]\r\n" + FormatValue(s.ChannelInA) + "\r\n" + FormatValue(s.ChannelInB) + "\r\n";
    return text;
}

void WriteText(const std::string& path, const std::string& text) {
    // Binary mode writes the CR LF endings unchanged, so no newline translation alters the file
    // the dialog reads.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
    QFile file(QString::fromStdString(path));
    // A file that can't be opened yields a marker text that no SettingsFileText result equals, so
    // the comparison fails instead of matching an empty read.
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return file.readAll().toStdString();
}

// Runs pending deferred deletions, so a window scheduled for deletion is destroyed now and any
// QPointer to it reads null.
void DeleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class SettingsDialogTest : public ::testing::Test {
protected:
    // Without the temporary folder every path would be invalid, so the test stops here.
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    void TearDown() override {
        // Deleting through data() does nothing when the dialog is already gone; the flush then
        // destroys anything still scheduled.
        delete dialog_.data();
        DeleteClosedWindows();
    }

    // Puts a settings file with these values in place and opens the dialog on it.
    void OpenWith(const AcquisitionSettings& in_file) {
        WriteText(path_, SettingsFileText(in_file));
        Open();
    }

    void Open() {
        // Opens on path_ as it stands. The dialog loads record_ from the file, reports through
        // box_, and runs the last callback when the program is to end; ended_ counts those calls.
        dialog_ = SettingsDialog::Open(record_, path_, box_, FixedTime, [this] { ++ended_; });
    }

    template <typename T>
    T* Find(const char* name) const {
        // Looks up a child by object name; a missing one is reported with its name, and null is
        // returned.
        T* found = dialog_->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit* Edit(const char* name) const { return Find<QLineEdit>(name); }
    QString Text(const char* name) const { return Edit(name)->text(); }
    QComboBox* Rates() const { return Find<QComboBox>("Combo1(1)"); }

    // The user clears the field and types the text key by key.
    void Type(const char* name, const QString& text) {
        QLineEdit* edit = Edit(name);
        // Selecting all and then one Backspace clears the field through key events, as a user
        // would.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        // Typing key by key lets the range rule act on each partial text; for example, "200" is
        // replaced only on its third key.
        QTest::keyClicks(edit, text);
    }

    // The user opens the list, moves to the entry with this text and takes it with Enter.
    void Pick(const QString& rate) {
        QComboBox* combo = Rates();
        const int row = combo->findText(rate);
        ASSERT_GE(row, 0) << rate.toStdString();
        // Going through the popup and Enter exercises the path of a user choice, unlike setting
        // the index from code.
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(list->isVisible());
        list->setCurrentIndex(combo->model()->index(row, 0));
        QTest::keyClick(list, Qt::Key_Return);
        // The popup must close on Enter, and the text check proves the pick took.
        ASSERT_FALSE(list->isVisible());
        ASSERT_EQ(combo->currentText(), rate);
    }

    // Clicks the centre of the named button, whatever kind of button it is.
    void Click(const char* name) { QTest::mouseClick(Find<QAbstractButton>(name), Qt::LeftButton); }

    bool DialogGone() {
        // True once the dialog is destroyed, after flushing deletions it scheduled on closing.
        DeleteClosedWindows();
        return dialog_.isNull();
    }

    QTemporaryDir folder_;
    // Built from folder_, which is why folder_ is declared first. A test may point it elsewhere
    // before opening.
    std::string path_ = (folder_.path() + "/KELM.ini").toStdString();
    // Record the dialog fills on opening and on a successful confirm.
    AcquisitionSettings record_;
    testing::RecordingMessageBox box_;
    int ended_ = 0;
    // Becomes null when the dialog is destroyed, whether the test deletes it or it closes itself.
    QPointer<SettingsDialog> dialog_;
};

TEST_F(SettingsDialogTest, WindowControlsHaveTheirNamesPlacesAndTexts) {
    OpenWith(Settings(49, 1, 0, 7, 1, 1));
    ASSERT_NE(dialog_, nullptr);
    EXPECT_EQ(dialog_->objectName(), "Kelm_set");
    EXPECT_EQ(dialog_->windowTitle(), "環境設定");
    EXPECT_TRUE(dialog_->isWindow());
    EXPECT_EQ(dialog_->parentWidget(), nullptr);
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(dialog_->size(), QSize(254, 318));
    EXPECT_TRUE(dialog_->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(dialog_->windowFlags() & Qt::WindowMinimizeButtonHint);

    struct Control {
        const char* name;
        const char* parent;
        QRect twips;
        QString text;  // caption, label text or button text; empty for the rest
    };
    // Each control's parent, place in twips, and text. For example, Frame1 at 120,120,3615,2895
    // twips becomes 8,8,241,193 pixels.
    const Control controls[] = {
        {"Frame1", "Kelm_set", {120, 120, 3615, 2895}, "測定条件"},
        {"Label1(1)", "Frame1", {360, 240, 1575, 255}, "サンプルレート(kHz)"},
        {"Combo1(1)", "Frame1", {2160, 240, 1215, 300}, ""},
        {"Label1(0)", "Frame1", {360, 840, 2055, 255}, "測定ループ回数(1-127)"},
        {"Text1", "Frame1", {2640, 840, 615, 270}, ""},
        {"Label1(2)", "Frame1", {360, 1200, 2055, 255}, "メモリブロック開始アドレス"},
        {"Text2(0)", "Frame1", {2640, 1200, 615, 270}, ""},
        {"Label1(3)", "Frame1", {360, 1560, 2055, 255}, "メモリブロック終了アドレス"},
        {"Text2(1)", "Frame1", {2640, 1560, 615, 270}, ""},
        {"Label1(5)", "Frame1", {1080, 2040, 1215, 255}, "測定データ数"},
        {"Text3", "Frame1", {2280, 2040, 975, 270}, ""},
        {"Label1(4)", "Frame1", {1080, 2400, 1695, 255}, "測定時間(ms)"},
        {"Text4", "Frame1", {2280, 2400, 975, 270}, ""},
        {"Frame2", "Kelm_set", {120, 3120, 3615, 1095}, "入出力設定"},
        {"Check1(0)", "Frame2", {360, 240, 255, 375}, ""},
        {"Label2(0)", "Frame2", {720, 360, 1815, 255}, "CH A入力許可"},
        {"Check1(1)", "Frame2", {360, 600, 255, 375}, ""},
        {"Label2(1)", "Frame2", {720, 720, 1575, 255}, "CH B入力許可"},
        {"Command1(0)", "Kelm_set", {1440, 4320, 1095, 375}, "設定完了"},
        {"Command1(1)", "Kelm_set", {2640, 4320, 1095, 375}, "キャンセル"},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget* widget = Find<QWidget>(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), c.parent);
        const QRect& t = c.twips;
        // Converts twips to pixels at 15 per pixel, with integer division.
        const QRect place(t.x() / 15, t.y() / 15, t.width() / 15, t.height() / 15);
        // A control grows to the right only: the derived boxes to show their widest values, a
        // label to show its text in the font in use.
        const QRect g = widget->geometry();
        // Uses the expected width but the actual height, so left, top and height are checked
        // exactly, while width is only checked as a minimum below.
        EXPECT_EQ(QRect(g.topLeft(), QSize(place.width(), g.height())), place);
        EXPECT_GE(g.width(), place.width());
        QString shown;
        // Only labels, frames and buttons give a text; edits and the combo keep shown empty,
        // matching their empty entries.
        if (auto* label = qobject_cast<QLabel*>(widget)) shown = label->text();
        if (auto* frame = qobject_cast<QGroupBox*>(widget)) shown = frame->title();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) shown = button->text();
        EXPECT_EQ(shown, c.text);
    }

    // The list: the twelve rates in table order, each carrying its code.
    QComboBox* combo = Rates();
    EXPECT_TRUE(combo->isEditable());
    // Each rate's text with its code as item data. Row 9, 10.24, carries code 49, the code most
    // tests put in the file.
    const std::pair<QString, int> rates[] = {
        {"2048", 16}, {"1024", 17}, {"512", 18},   {"256", 19},   {"204.8", 32}, {"102.4", 33},
        {"51.2", 34}, {"25.6", 35}, {"20.48", 48}, {"10.24", 49}, {"5.12", 50},  {"2.56", 51},
    };
    ASSERT_EQ(combo->count(), 12);
    for (int row = 0; row < 12; ++row) {
        EXPECT_EQ(combo->itemText(row), rates[row].first);
        EXPECT_EQ(combo->itemData(row).toInt(), rates[row].second);
    }
}

TEST_F(SettingsDialogTest, OpeningShowsTheFileValuesThroughTheRangeRule) {
    const Qt::CheckState on = Qt::Checked, off = Qt::Unchecked, grey = Qt::PartiallyChecked;
    struct Case {
        const char* what;
        AcquisitionSettings in_file;
        QString text1, text2_0, text2_1;
        Qt::CheckState a, b;
        QString text3, text4;
    };
    // Text3 is loops × (end − start) × 1024, and Text4 is Text3 divided by the rate in kHz: usual
    // gives 1×7×1024 = 7168, and 7168 / 10.24 = 700. A value kept from the file shows with a
    // leading space; a value the range rule replaced shows without one. Above 127 becomes 127,
    // below 0 becomes 1, and each field is checked alone, so an end below the start stays. Enable
    // 0 is clear, 2 is greyed, anything else is ticked.
    const Case cases[] = {
        // The file's rate, code 49, is 10.24 kHz.
        {"usual", Settings(49, 1, 0, 7, 1, 1), " 1", " 0", " 7", on, on, "7168", "700"},
        {"loop count above 127", Settings(49, 200, 0, 7, 1, 1), "127", " 0", " 7", on, on, "910336",
         "88900"},
        {"negative loop count", Settings(49, -4, 0, 7, 1, 1), "1", " 0", " 7", on, on, "7168",
         "700"},
        {"negative block start", Settings(49, 1, -5, 7, 1, 1), " 1", "1", " 7", on, on, "6144",
         "600"},
        {"block end above 127", Settings(49, 2, 0, 300, 1, 1), " 2", " 0", "127", on, on, "260096",
         "25400"},
        {"block end below start", Settings(49, 1, 5, 2, 1, 1), " 1", " 5", " 2", on, on, "-3072",
         "-300"},
        {"channels off", Settings(49, 1, 0, 7, 0, 0), " 1", " 0", " 7", off, off, "7168", "700"},
        {"greyed channel", Settings(49, 1, 0, 7, 2, 0), " 1", " 0", " 7", grey, off, "7168", "700"},
        {"other enable values mean on", Settings(49, 1, 0, 7, 5, -1), " 1", " 0", " 7", on, on,
         "7168", "700"},
        // A code of no rate leaves the box empty, which counts as 1 kHz.
        {"code of no rate", Settings(0, 1, 0, 7, 1, 1), " 1", " 0", " 7", on, on, "7168", "7168"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset, so the record check below shows that opening loaded the file.
        record_ = {};
        OpenWith(c.in_file);
        ASSERT_NE(dialog_, nullptr);
        EXPECT_EQ(Text("Text1"), c.text1);
        EXPECT_EQ(Text("Text2(0)"), c.text2_0);
        EXPECT_EQ(Text("Text2(1)"), c.text2_1);
        EXPECT_EQ(Find<QCheckBox>("Check1(0)")->checkState(), c.a);
        EXPECT_EQ(Find<QCheckBox>("Check1(1)")->checkState(), c.b);
        const SampleRateEntry* rate = SampleRateByCode(c.in_file.SampleRateCode);
        EXPECT_EQ(Rates()->currentText().toStdString(), rate ? std::string(rate->text) : "");
        // Row 9 is 10.24 kHz, code 49; a code with no entry leaves no row chosen.
        EXPECT_EQ(Rates()->currentIndex(), rate ? 9 : -1);
        EXPECT_EQ(Text("Text3"), c.text3);
        EXPECT_EQ(Text("Text4"), c.text4);
        // The record holds the file's values until a confirm, out-of-range ones included.
        EXPECT_EQ(record_, c.in_file);
        EXPECT_TRUE(box_.shown.empty());
        // Deleted before the next case reopens on a new file.
        delete dialog_.data();
    }
}

TEST_F(SettingsDialogTest, RateFromTheListOrTypedSetsTheMeasurementTime) {
    OpenWith(Settings(49, 1, 0, 7, 1, 1));
    ASSERT_NE(dialog_, nullptr);
    // With 7168 as the data count, time is 7168 / rate: 7168 / 2048 = 3.5 and 7168 / 2.56 = 2800.
    // The data count does not depend on the rate.
    const std::pair<QString, QString> picks[] = {
        {"2048", "3.5"}, {"2.56", "2800"}, {"10.24", "700"}, {"204.8", "35"}, {"25.6", "280"}};
    for (const auto& [rate, time] : picks) {
        Pick(rate);
        EXPECT_EQ(Text("Text4"), time) << rate.toStdString();
        EXPECT_EQ(Text("Text3"), "7168");
    }
    // Typed rates are computed with too; text without a number counts as 1 kHz.
    const std::pair<QString, QString> typed[] = {
        {"1024", "7"}, {"3", "2389.33333333333"}, {"abc", "7168"}};
    for (const auto& [rate, time] : typed) {
        // Clearing and typing into the line edit bypasses the list, so the rate comes from the
        // text alone.
        Rates()->lineEdit()->clear();
        QTest::keyClicks(Rates()->lineEdit(), rate);
        EXPECT_EQ(Text("Text4"), time) << rate.toStdString();
    }
}

TEST_F(SettingsDialogTest, TypedNumbersAreReplacedWhenOutOfRange) {
    struct Case {
        const char* field;
        QString typed;
        QString shown;
        QString text3;  // loop 1 and blocks 0 to 7 in the file
    };
    // With the file's loop 1 and blocks 0 to 7: 127 gives 127×7×1024 = 910336, and the leading 2.5
    // of "2.5x" gives 17920. Text with no leading number counts as 0. "127.0" and "0" are in range
    // and stay as typed; "127.5" and "-0.5" are replaced. A start of 7 gives 0, and an end of 3
    // gives 3072.
    const Case cases[] = {
        {"Text1", "128", "127", "910336"},
        {"Text1", "200", "127", "910336"},  // replaced as soon as "200" exceeds 127
        {"Text1", "-3", "1", "7168"},
        {"Text1", "0", "0", "0"},
        {"Text1", "127.0", "127.0", "910336"},
        {"Text1", "127.5", "127", "910336"},
        {"Text1", "-0.5", "1", "7168"},
        {"Text1", "2.5x", "2.5x", "17920"},
        {"Text1", "-", "-", "0"},
        {"Text1", "abc", "abc", "0"},
        {"Text2(0)", "-3", "1", "6144"},
        {"Text2(0)", "7", "7", "0"},
        {"Text2(1)", "128", "127", "130048"},
        {"Text2(1)", "3", "3", "3072"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.typed.toStdString());
        OpenWith(Settings(0, 1, 0, 7, 1, 1));  // a code of no rate: 1 kHz
        ASSERT_NE(dialog_, nullptr);
        Type(c.field, c.typed);
        EXPECT_EQ(Text(c.field), c.shown);
        EXPECT_EQ(Text("Text3"), c.text3);
        EXPECT_EQ(Text("Text4"), c.text3);  // no rate chosen: 1 kHz
        delete dialog_.data();
    }
}

TEST_F(SettingsDialogTest, DerivedBoxesShowTheirWidestValuesWhole) {
    // Blocks 127 down to 0 over 127 loops, with no rate (1 kHz), then a rate that makes a fraction.
    OpenWith(Settings(0, 127, 127, 0, 1, 1));
    ASSERT_NE(dialog_, nullptr);
    // 127 × (0 − 127) × 1024 = −16516096; at 1 kHz the time is the same number.
    EXPECT_EQ(Text("Text3"), "-16516096");
    EXPECT_EQ(Text("Text4"), "-16516096");
    testing::ExpectWhole(Edit("Text3"));
    testing::ExpectWhole(Edit("Text4"));
    Type("Text1", "1");
    Type("Text2(0)", "0");
    Type("Text2(1)", "3");
    QLineEdit* rate = Rates()->lineEdit();
    rate->selectAll();
    QTest::keyClick(rate, Qt::Key_Backspace);
    // 1 × (3 − 0) × 1024 = 3072, and 3072 / 26.2144 = 117.1875, a time with a fraction for the
    // width check.
    QTest::keyClicks(rate, "26.2144");
    EXPECT_EQ(Text("Text4"), "117.1875");
    testing::ExpectWhole(Edit("Text4"));
    // Neither box runs into the frame's edge.
    for (const char* name : {"Text3", "Text4"}) {
        EXPECT_LE(Find<QWidget>(name)->geometry().right(), Find<QWidget>("Frame1")->width())
            << name;
    }
}

TEST_F(SettingsDialogTest, ProgramReplacingOneBlockFieldChecksBoth) {
    OpenWith(Settings(49, 1, 0, 7, 1, 1));
    ASSERT_NE(dialog_, nullptr);
    // Text2(1) is out of range only after the program writes Text2(0): the rule for a change of
    // either field brings both back.
    Edit("Text2(1)")->blockSignals(true);
    Edit("Text2(1)")->setText("500");
    Edit("Text2(1)")->blockSignals(false);
    // Set from code, not typed. −9 still triggers the rule: the start becomes 1 and the end of 500
    // becomes 127, so Text3 = 1 × (127 − 1) × 1024 = 129024.
    Edit("Text2(0)")->setText("-9");
    EXPECT_EQ(Text("Text2(0)"), "1");
    EXPECT_EQ(Text("Text2(1)"), "127");
    EXPECT_EQ(Text("Text3"), "129024");
}

TEST_F(SettingsDialogTest, ConfirmStoresTheControlsInTheRecordAndTheFile) {
    OpenWith(Settings(49, 1, 0, 7, 1, 1));
    ASSERT_NE(dialog_, nullptr);
    Pick("1024");
    Type("Text1", "3");
    // One click clears the ticked CH B box, so its enable is stored as 0.
    Click("Check1(1)");
    Click("Command1(0)");

    // Rate 1024 has code 17; the block values are kept from the file.
    const AcquisitionSettings confirmed = Settings(17, 3, 0, 7, 1, 0);
    EXPECT_EQ(record_, confirmed);
    EXPECT_TRUE(box_.shown.empty());
    EXPECT_TRUE(DialogGone());
    // The saved file must match byte for byte, header included, which the fixed clock allows.
    EXPECT_EQ(ReadText(path_), SettingsFileText(confirmed));

    // The next opening starts afresh from the file: file form, and the rate confirmed.
    record_ = {};
    // Reopens without rewriting the file, so the values shown come from the save.
    Open();
    ASSERT_NE(dialog_, nullptr);
    EXPECT_EQ(Text("Text1"), " 3");
    EXPECT_EQ(Rates()->currentText(), "1024");
    EXPECT_EQ(record_, confirmed);
}

TEST_F(SettingsDialogTest, ConfirmStoresRoundedAndClampedValues) {
    struct Case {
        const char* what;
        AcquisitionSettings in_file;
        const char* typed_loops;  // null: leave Text1 as opened
        AcquisitionSettings stored;
    };
    // Confirm rounds half to even (0.5 → 0, 1.5 → 2, 126.5 → 126) and clamps as the fields do. A
    // greyed box stores 2 and a ticked box 1, whatever the file held.
    const Case cases[] = {
        {"loop count 200 from the file", Settings(49, 200, 0, 7, 1, 1), nullptr,
         Settings(16, 127, 0, 7, 1, 1)},
        {"0.5 rounds to even", Settings(49, 1, 0, 7, 1, 1), "0.5", Settings(16, 0, 0, 7, 1, 1)},
        {"1.5 rounds to even", Settings(49, 1, 0, 7, 1, 1), "1.5", Settings(16, 2, 0, 7, 1, 1)},
        {"126.5 rounds to even", Settings(49, 1, 0, 7, 1, 1), "126.5",
         Settings(16, 126, 0, 7, 1, 1)},
        {"text without a number", Settings(49, 1, 0, 7, 1, 1), "x", Settings(16, 0, 0, 7, 1, 1)},
        {"greyed and odd enables", Settings(49, 1, 0, 7, 2, 5), nullptr,
         Settings(16, 1, 0, 7, 2, 1)},
        {"negative block start", Settings(49, 1, -5, 7, 0, 0), nullptr,
         Settings(16, 1, 1, 7, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenWith(c.in_file);
        ASSERT_NE(dialog_, nullptr);
        // Each case picks 2048, so a valid rate, code 16, is stored.
        Pick("2048");
        if (c.typed_loops != nullptr) Type("Text1", c.typed_loops);
        Click("Command1(0)");
        EXPECT_EQ(record_, c.stored);
        // Reads back through the settings reader, so the saved file must parse, not merely hold
        // the expected values.
        const SettingsRead from_file = ReadSettingsFile(path_, {});
        EXPECT_TRUE(from_file.result.ok());
        EXPECT_EQ(from_file.settings, c.stored);
        EXPECT_TRUE(DialogGone());
    }
    EXPECT_TRUE(box_.shown.empty());
}

TEST_F(SettingsDialogTest, ClickingAChannelBoxTogglesBetweenClearAndTicked) {
    OpenWith(Settings(49, 1, 0, 7, 2, 1));
    ASSERT_NE(dialog_, nullptr);
    auto* a = Find<QCheckBox>("Check1(0)");
    auto* b = Find<QCheckBox>("Check1(1)");
    // Enable 2 opens greyed. User clicks only move between ticked and clear, never back to greyed.
    EXPECT_EQ(a->checkState(), Qt::PartiallyChecked);
    Click("Check1(0)");
    EXPECT_EQ(a->checkState(), Qt::Checked);
    Click("Check1(0)");
    EXPECT_EQ(a->checkState(), Qt::Unchecked);
    Click("Check1(0)");
    EXPECT_EQ(a->checkState(), Qt::Checked);
    Click("Check1(1)");
    EXPECT_EQ(b->checkState(), Qt::Unchecked);
}

TEST_F(SettingsDialogTest, CancelAndCloseBoxStoreNothing) {
    const AcquisitionSettings in_file = Settings(49, 1, 0, 7, 1, 1);
    for (const bool close_box : {false, true}) {
        SCOPED_TRACE(close_box ? "close box" : "cancel");
        // Filled with values unlike the file, so the later check shows that opening overwrote the
        // record and nothing afterwards did.
        record_ = Settings(99, 9, 9, 9, 9, 9);
        OpenWith(in_file);
        ASSERT_NE(dialog_, nullptr);
        Pick("1024");
        Type("Text1", "5");
        Click("Check1(0)");
        if (close_box) {
            // close() takes the same path as the window's close box.
            dialog_->close();
        } else {
            Click("Command1(1)");
        }
        // What opening loaded stays; nothing of the edits reaches the record or the file.
        EXPECT_EQ(record_, in_file);
        EXPECT_EQ(ReadText(path_), SettingsFileText(in_file));
        EXPECT_TRUE(DialogGone());
    }
    EXPECT_TRUE(box_.shown.empty());
}

TEST_F(SettingsDialogTest, ConfirmWithoutARateOfTheListAsksForOne) {
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"nothing picked", [] {}},
        {"rate of no entry typed", [this] { QTest::keyClicks(Rates()->lineEdit(), "1000"); }},
        {"a rate of no entry typed after a pick",
         [this] {
             Pick("1024");
             // Backspace turns "1024" into "102", and the 5 makes "1025", which no entry holds.
             QTest::keyClick(Rates()->lineEdit(), Qt::Key_Backspace);
             QTest::keyClicks(Rates()->lineEdit(), "5");
         }},
    };
    // A file code of no rate: the box opens empty.
    const AcquisitionSettings in_file = Settings(0, 1, 0, 7, 1, 1);
    for (const auto& [what, step] : cases) {
        SCOPED_TRACE(what);
        box_.shown.clear();
        OpenWith(in_file);
        ASSERT_NE(dialog_, nullptr);
        step();
        // A valid loop count leaves the rate as the only thing wrong.
        Type("Text1", "3");
        Click("Command1(0)");
        ASSERT_EQ(box_.shown.size(), 1u);
        EXPECT_EQ(box_.shown[0].message, kNoRate);
        EXPECT_EQ(box_.shown[0].title, kNoRateTitle);
        EXPECT_EQ(record_, in_file);
        EXPECT_EQ(ReadText(path_), SettingsFileText(in_file));
        // After the warning the dialog stays open for the user to pick a rate.
        EXPECT_FALSE(DialogGone());
        EXPECT_TRUE(dialog_->isVisible());
        delete dialog_.data();
    }
}

TEST_F(SettingsDialogTest, ARateOfTheListTypedOrKeptFromTheFileConfirms) {
    const struct {
        const char* what;
        std::function<void()> step;
        int16_t code;
    } cases[] = {
        {"file's rate kept", [] {}, 49},
        {"rate typed and confirmed with Enter",
         [this] {
             Rates()->lineEdit()->selectAll();
             QTest::keyClicks(Rates()->lineEdit(), "1024");
             QTest::keyClick(Rates()->lineEdit(), Qt::Key_Return);
         },
         17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenWith(Settings(49, 1, 0, 7, 1, 1));
        ASSERT_NE(dialog_, nullptr);
        c.step();
        // Enter in the rate text may already have finished the dialog; if not, the confirm button
        // is clicked. Either way the record must hold the code.
        if (!DialogGone()) Click("Command1(0)");
        EXPECT_TRUE(box_.shown.empty());
        EXPECT_EQ(record_, Settings(c.code, 1, 0, 7, 1, 1));
        EXPECT_TRUE(DialogGone());
    }
}

TEST_F(SettingsDialogTest, EscapeClosesWithoutStoring) {
    OpenWith(Settings(49, 1, 0, 7, 1, 1));
    ASSERT_NE(dialog_, nullptr);
    Type("Text1", "3");
    // Escape on a field ends the dialog, and the typed 3 never reaches the record.
    QTest::keyClick(Edit("Text1"), Qt::Key_Escape);
    EXPECT_TRUE(DialogGone());
    EXPECT_EQ(record_, Settings(49, 1, 0, 7, 1, 1));
}

TEST_F(SettingsDialogTest, PickingAfterTheWarningConfirms) {
    OpenWith(Settings(0, 1, 0, 7, 1, 1));
    ASSERT_NE(dialog_, nullptr);
    Click("Command1(0)");
    Pick("2.56");
    Click("Command1(0)");
    // Only the first confirm warned; after the pick, the second confirm stored code 51.
    EXPECT_EQ(box_.shown.size(), 1u);
    EXPECT_EQ(record_, Settings(51, 1, 0, 7, 1, 1));
    EXPECT_TRUE(DialogGone());
}

TEST_F(SettingsDialogTest, UnreadableSettingsFileEndsTheProgramWithoutADialog) {
    const std::pair<const char*, const char*> cases[] = {
        {"missing file", nullptr},
        {"heading as last line", "[LoopCount]\r\n 5\r\n[Channelin]\r\n"},
        {"value beyond 16 bits", "[LoopCount]\r\n 32768\r\n"},
    };
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        // Removed first, so no case sees the file of the one before.
        QFile::remove(QString::fromStdString(path_));
        if (content != nullptr) WriteText(path_, content);
        box_.shown.clear();
        ended_ = 0;
        Open();
        // No dialog is made; the end callback runs once instead.
        EXPECT_EQ(dialog_, nullptr);
        EXPECT_EQ(ended_, 1);
        ASSERT_EQ(box_.shown.size(), 1u);
        // The message names the file it tried.
        EXPECT_EQ(box_.shown[0].message, std::string(kReadFailed) + "\n" + path_);
        EXPECT_EQ(box_.shown[0].title, kReadTitle);
        DeleteClosedWindows();
        // After the flush, no top-level window carries the dialog's name.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            EXPECT_NE(window->objectName(), "Kelm_set");
        }
    }
}

TEST_F(SettingsDialogTest, FailedSaveStillClosesAndKeepsTheConfirmedValues) {
    ASSERT_TRUE(QDir(folder_.path()).mkdir("kelm"));
    // The file sits in a subfolder, so removing that folder after opening makes the save fail.
    path_ = (folder_.path() + "/kelm/KELM.ini").toStdString();
    OpenWith(Settings(49, 1, 0, 7, 1, 1));
    ASSERT_NE(dialog_, nullptr);
    ASSERT_TRUE(QDir(folder_.path() + "/kelm").removeRecursively());

    Pick("512");
    Type("Text2(0)", "2");
    Click("Command1(0)");
    ASSERT_EQ(box_.shown.size(), 1u);
    EXPECT_EQ(box_.shown[0].message, kWriteFailed);
    EXPECT_EQ(box_.shown[0].title, kWriteTitle);
    // The record still takes the confirmed values: code 18 for 512 and a block start of 2.
    EXPECT_EQ(record_, Settings(18, 1, 2, 7, 1, 1));
    EXPECT_TRUE(DialogGone());
    // A failed save only warns; the end callback is not called.
    EXPECT_EQ(ended_, 0);
}

}  // namespace
}  // namespace kelm
