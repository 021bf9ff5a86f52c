// Kelm_gen in English: a program of its own, since the language and the translators it installs
// hold for the whole process.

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
#include <vector>

#include "common/language.h"
#include "maker/maker_window.h"
#include "support/pick_from_list.h"
#include "support/recording_message_box.h"
#include "ui/qt_translations.h"
#include "ui/readable_texts.h"

namespace kelm {
namespace {

using testing::RecordingMessageBox;

// True when the text holds a character of the Japanese scripts, the CJK ideographs or the
// full-width forms.
bool HasJapanese(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) ||
            (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

// Every text a user can read in the window and its children.
std::vector<QString> VisibleTexts(const QWidget& window) {
    std::vector<QString> texts{window.windowTitle(), window.toolTip()};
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
        if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i) texts.push_back(combo->itemText(i));
        }
        if (auto* status = qobject_cast<const QStatusBar*>(widget))
            texts.push_back(status->currentMessage());
    }
    return texts;
}

class NoChooser : public FileChooser {
public:
    std::optional<std::string> Choose(const std::string&) override { return std::nullopt; }
};

class MakerWindowEnglishTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(setenv("KELM_LANGUAGE", "en", 1), 0);
        ASSERT_EQ(ProcessLanguage(), Language::English);
        ASSERT_TRUE(InstallTranslations(Language::English)) << "kelm_en.qm not found";
        UseApplicationFont();
    }

    MakerWindowEnglishTest() {
        window_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    template <typename T>
    T* Find(const char* name) {
        T* widget = window_.findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void SetText(const char* name, const QString& text) { Find<QLineEdit>(name)->setText(text); }
    void Make() { QTest::mouseClick(Find<QPushButton>("Command1"), Qt::LeftButton); }
    void ExpectNoJapanese() {
        for (const QString& text : VisibleTexts(window_))
            EXPECT_FALSE(HasJapanese(text)) << text.toStdString();
    }

    QTemporaryDir dir_;
    RecordingMessageBox box_;
    NoChooser chooser_;
    MakerWindow window_{box_, chooser_, [] { return CreationTime{}; }};
};

TEST_F(MakerWindowEnglishTest, EveryTextOfTheWindowIsEnglish) {
    ExpectNoJapanese();
    // The translation was read, not merely left empty.
    EXPECT_EQ(Find<QGroupBox>("Frame1")->title(), "Waveform");
    EXPECT_EQ(Find<QLabel>("Label1(0)")->text(), "Frequency (Hz)");
    EXPECT_EQ(Find<QLabel>("Label1(1)")->text(), "Sample rate (kHz)");
    EXPECT_EQ(Find<QLabel>("Label1(3)")->text(), "Amplitude (counts)");
    EXPECT_EQ(Find<QAbstractButton>("Option1(3)")->text(), "Sweep");
    EXPECT_EQ(Find<QPushButton>("Command1")->text(), "Make File");
    // Every English text shows whole, with the application's font, as the Japanese ones do.
    for (const QWidget* widget : window_.findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        EXPECT_EQ(MissingTextWidth(*widget), 0) << widget->objectName().toStdString();
    }
}

TEST_F(MakerWindowEnglishTest, RefusalsAndFailuresAreEnglish) {
    struct Case {
        const char* name;
        const char* field;
        const char* text;
        bool pick_rate;
        RecordingMessageBox::Shown expected;
    };
    const QString unwritable = dir_.filePath("no such folder/wave.csv");
    const Case cases[] = {
        {"bad frequency", "Text1", "1e400", true, {"Enter a valid frequency.", "Input Error"}},
        {"bad amplitude",
         "Text3",
         "40000",
         true,
         {"Enter an amplitude from -32767 to 32767.", "Input Error"}},
        {"no rate picked",
         "Text1",
         "100",
         false,
         {"Pick a sample rate from the list.", "Input Error"}},
        {"unwritable file",
         "Text1",
         "100",
         true,
         {"Could not write the results file.", "File Write Error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakerWindow window(box_, chooser_, [] { return CreationTime{}; });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.findChild<QLineEdit*>("Text2(1)")->setText(unwritable);
        window.findChild<QLineEdit*>(c.field)->setText(c.text);
        if (c.pick_rate) testing::PickFromList(window.findChild<QComboBox*>("Combo1(1)"), "10.24");
        box_.shown.clear();
        QTest::mouseClick(window.findChild<QPushButton*>("Command1"), Qt::LeftButton);
        EXPECT_EQ(box_.shown, std::vector<RecordingMessageBox::Shown>{c.expected});
    }
}

TEST_F(MakerWindowEnglishTest, TheStatusLineIsEnglish) {
    SetText("Text2(1)", dir_.filePath("wave.csv"));
    testing::PickFromList(Find<QComboBox>("Combo1(1)"), "10.24");
    Make();
    EXPECT_TRUE(box_.shown.empty());
    EXPECT_EQ(Find<QStatusBar>("statusLine")->currentMessage(), "Created wave.csv");
    ExpectNoJapanese();
}

}  // namespace
}  // namespace kelm
