// Kelm_gen in the language its environment asks for, as the program starts it: a program of its
// own, since the language and the translators hold for the whole process. The build runs it with
// LANG=en_US.UTF-8 (at scale 1 and 2) and with LANG=C, which must give today's Japanese bytes.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/language.h"
#include "maker/maker_window.h"
#include "support/japanese_text.h"
#include "support/pick_from_list.h"
#include "support/recording_message_box.h"
#include "ui/qt_translations.h"
#include "ui/readable_texts.h"

namespace kelm {
namespace {

using testing::RecordingMessageBox;

using testing::HasJapanese;

// Every text a user can read in the window and its children.
std::vector<QString> VisibleTexts(const QWidget& window) {
    // Starts with the window's own title and tooltip; empty strings are collected too, and they
    // never count as Japanese.
    std::vector<QString> texts{window.windowTitle(), window.toolTip()};
    // findChildren searches recursively, so the options inside the frame are included as well as
    // the window's direct children.
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        texts.push_back(widget->toolTip());
        texts.push_back(widget->statusTip());
        texts.push_back(widget->whatsThis());
        if (auto* label = qobject_cast<const QLabel*>(widget)) texts.push_back(label->text());
        if (auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts.push_back(button->text());
        if (auto* frame = qobject_cast<const QGroupBox*>(widget)) texts.push_back(frame->title());
        if (auto* edit = qobject_cast<const QLineEdit*>(widget)) {
            texts.push_back(edit->text());
            texts.push_back(edit->placeholderText());
        }
        // Every item of the list counts, not only the current one, because the whole list can be
        // read once it is opened.
        if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i) texts.push_back(combo->itemText(i));
        }
        if (auto* status = qobject_cast<const QStatusBar*>(widget))
            texts.push_back(status->currentMessage());
    }
    return texts;
}

// What one language shows: the window's texts by widget, the boxes and the status line.
struct Texts {
    // Object names paired with the text each must show, checked in this order.
    std::vector<std::pair<const char*, QString>> widgets;
    RecordingMessageBox::Shown bad_frequency;
    RecordingMessageBox::Shown bad_amplitude;
    RecordingMessageBox::Shown rate_not_picked;
    RecordingMessageBox::Shown write_failed;
    // What the status line must say after wave.csv is made successfully.
    QString created;
};

const Texts& Expected(Language language) {
    static const Texts japanese{
        {{"Frame1", "波形種別"},
         {"Option1(0)", "正弦波"},
         {"Option1(1)", "方形波"},
         {"Option1(2)", "三角波"},
         {"Option1(3)", "スイープ波"},
         {"Option1(4)", "その他"},
         {"Label1(0)", "周波数(Hz）"},
         {"Label1(1)", "サンプリングレート(kHz）"},
         {"Label1(3)", "波高値（カウント）"},
         {"Label1(2)", "出力ファイル名"},
         {"Command1", "ファイル作成"}},
        {"周波数を正しく入力してください。", "入力エラー"},
        {"波高値は-32767から32767の範囲で入力してください。", "入力エラー"},
        {"サンプリングレートを一覧から選択してください。", "入力エラー"},
        {"結果ファイルの書込に失敗しました。", "ファイル書込エラー"},
        "wave.csv を作成しました",
    };
    static const Texts english{
        {{"Frame1", "Waveform"},
         {"Option1(0)", "Sine"},
         {"Option1(1)", "Square"},
         {"Option1(2)", "Triangle"},
         {"Option1(3)", "Sweep"},
         {"Option1(4)", "Other"},
         {"Label1(0)", "Frequency (Hz)"},
         {"Label1(1)", "Sample rate (kHz)"},
         {"Label1(3)", "Amplitude (counts)"},
         {"Label1(2)", "Output file"},
         {"Command1", "Make File"}},
        {"Enter a valid frequency.", "Input Error"},
        {"Enter an amplitude from -32767 to 32767.", "Input Error"},
        {"Pick a sample rate from the list.", "Input Error"},
        {"Could not write the results file.", "File Write Error"},
        "Created wave.csv",
    };
    // Any language other than English gets the Japanese table, which is what a LANG=C run must
    // show.
    return language == Language::English ? english : japanese;
}

// Reads only the three widget kinds named in the tables; any other widget gives an empty string,
// so its comparison fails.
QString ShownText(const QWidget& widget) {
    if (auto* label = qobject_cast<const QLabel*>(&widget)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->text();
    if (auto* frame = qobject_cast<const QGroupBox*>(&widget)) return frame->title();
    return {};
}

// Cancels every file dialog; no test in this file opens one.
class NoChooser : public FileChooser {
public:
    std::optional<std::string> Choose(const std::string&) override { return std::nullopt; }
};

class MakerWindowLanguageTest : public ::testing::Test {
protected:
    // As Kelm_gen's main function does.
    static void SetUpTestSuite() {
        // The build's runs name the language their environment must give, so that a run meant
        // for English can never pass in Japanese.
        if (const char* wanted = std::getenv("KELM_TEST_LANGUAGE")) {
            // A mismatch stops the suite before any window is built.
            ASSERT_EQ(LanguageCode(ProcessLanguage()), wanted);
        }
        // The translations are installed here, before any fixture constructs its window.
        ASSERT_TRUE(InstallTranslations(ProcessLanguage())) << "a translation was not found";
        UseApplicationFont();
    }

    // The window is shown and exposed because the text-width check only looks at visible widgets.
    MakerWindowLanguageTest() {
        window_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    // Declared before the window, so the expected texts are chosen before the window's own texts
    // are set.
    const Texts& expected_ = Expected(ProcessLanguage());
    QTemporaryDir dir_;
    RecordingMessageBox box_;
    NoChooser chooser_;
    // A zero CreationTime serves as the clock, because no check in these tests reads a time stamp.
    MakerWindow window_{box_, chooser_, [] { return CreationTime{}; }};
};

TEST_F(MakerWindowLanguageTest, EveryTextOfTheWindowIsInTheLanguage) {
    for (const auto& [name, text] : expected_.widgets) {
        const QWidget* widget = window_.findChild<QWidget*>(name);
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_EQ(ShownText(*widget).toStdString(), text.toStdString()) << name;
    }
    // Only an English run is searched for Japanese; a Japanese run shows it by design.
    if (ProcessLanguage() == Language::English) {
        for (const QString& text : VisibleTexts(window_))
            EXPECT_FALSE(HasJapanese(text)) << text.toStdString();
    }
    // Every text shows whole with the application's font, in either language.
    for (const QWidget* widget : window_.findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        // Each visible widget must have a MissingTextWidth of 0, meaning no text of that widget is
        // cut off with the application's font.
        EXPECT_EQ(MissingTextWidth(*widget), 0) << widget->objectName().toStdString();
    }
}

TEST_F(MakerWindowLanguageTest, RefusalsAndFailuresAreInTheLanguage) {
    struct Case {
        const char* name;
        const char* field;
        const char* text;
        bool pick_rate;
        RecordingMessageBox::Shown expected;
    };
    const QString unwritable = dir_.filePath("no such folder/wave.csv");
    // Each case breaks one input: 1e400 overflows a double, 40000 is above 32767, or the rate is
    // left unpicked. Every case sets the output to a missing folder, so the first three show that
    // refusal comes before the write and the last actually reaches the write.
    const Case cases[] = {
        {"bad frequency", "Text1", "1e400", true, expected_.bad_frequency},
        {"bad amplitude", "Text3", "40000", true, expected_.bad_amplitude},
        {"no rate picked", "Text1", "100", false, expected_.rate_not_picked},
        {"unwritable file", "Text1", "100", true, expected_.write_failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case, so no field value or pick from an earlier case carries
        // over.
        MakerWindow window(box_, chooser_, [] { return CreationTime{}; });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.findChild<QLineEdit*>("Text2(1)")->setText(unwritable);
        window.findChild<QLineEdit*>(c.field)->setText(c.text);
        // The rate field shows "10.24" from the start, which counts as picked; "10.240" is the
        // same rate but no text of the list.
        auto* rate = window.findChild<QComboBox*>("Combo1(1)");
        if (c.pick_rate)
            testing::PickFromList(rate, "10.24");
        else
            rate->setEditText("10.240");
        // Cleared just before the click, so exactly one box, from this click, must be recorded.
        box_.shown.clear();
        QTest::mouseClick(window.findChild<QPushButton*>("Command1"), Qt::LeftButton);
        EXPECT_EQ(box_.shown, std::vector<RecordingMessageBox::Shown>{c.expected});
    }
}

TEST_F(MakerWindowLanguageTest, TheStatusLineIsInTheLanguage) {
    // A valid target, with every other field left as it opened, so the make succeeds and no box is
    // expected.
    window_.findChild<QLineEdit*>("Text2(1)")->setText(dir_.filePath("wave.csv"));
    testing::PickFromList(window_.findChild<QComboBox*>("Combo1(1)"), "10.24");
    QTest::mouseClick(window_.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    EXPECT_TRUE(box_.shown.empty());
    EXPECT_EQ(window_.findChild<QStatusBar*>("statusLine")->currentMessage().toStdString(),
              expected_.created.toStdString());
}

}  // namespace
}  // namespace kelm
