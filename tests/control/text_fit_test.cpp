// Every text of the windows fits the room its widget gives it, with the application's font. The
// suite runs at scale 1 and with QT_SCALE_FACTOR=2, each in Japanese and in English
// (KELM_LANGUAGE=en).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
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
#include "maker/maker_window.h"
#include "session/measurement_session.h"
#include "support/port_recorder.h"
#include "support/recording_message_box.h"
#include "ui/qt_translations.h"
#include "ui/readable_texts.h"

namespace kelm {
namespace {

CreationTime FixedTime() { return {2024, 5, 6, 7, 8, 9}; }

// The room a widget's contents rectangle leaves its text, less what the style draws beside it.
int Room(const QWidget& widget) {
    const QStyle* style = widget.style();
    int room = widget.contentsRect().width();
    if (qobject_cast<const QCheckBox*>(&widget) != nullptr)
        room -= style->pixelMetric(QStyle::PM_IndicatorWidth) +
                style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    if (qobject_cast<const QRadioButton*>(&widget) != nullptr)
        room -= style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
    if (qobject_cast<const QLineEdit*>(&widget) != nullptr)
        room -= 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4;
    return room;
}

QString PlainText(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        if (label->textFormat() == Qt::RichText || label->wordWrap()) return {};
        return label->text();
    }
    // A toolbar key shows its picture; its text is the tooltip.
    if (const auto* key = qobject_cast<const QToolButton*>(&widget)) {
        if (key->toolButtonStyle() == Qt::ToolButtonIconOnly) return {};
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) return edit->text();
    return {};
}

// Fails on every visible label, button, check box, option button and text box of the window
// whose text is wider than its room; returns how many it checked.
int ExpectTextsFit(QWidget& window) {
    int checked = 0;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        const QString text = PlainText(*widget);
        if (text.isEmpty()) continue;
        ++checked;
        EXPECT_LE(widget->fontMetrics().horizontalAdvance(text), Room(*widget))
            << window.objectName().toStdString() << " / " << widget->objectName().toStdString()
            << " shows \"" << text.toStdString() << "\" cut";
    }
    return checked;
}

class TextFitTest : public ::testing::Test {
protected:
    // The windows in the language of the environment, as the programs install it.
    static void SetUpTestSuite() {
        if (const char* wanted = std::getenv("KELM_TEST_LANGUAGE")) {
            ASSERT_EQ(LanguageCode(ProcessLanguage()), wanted);
        }
        ASSERT_TRUE(InstallTranslations(ProcessLanguage())) << "a translation was not found";
    }
    void SetUp() override { UseApplicationFont(); }
    void Show(QWidget& window) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    testing::RecordingMessageBox box_;
    testing::ScriptedFileChooser chooser_;
};

TEST_F(TextFitTest, MainWindow) {
    SharedRecords records;
    testing::PortRecorder io;
    io.AnswerCard(768, 784);
    MainWindow window(records, io, box_, chooser_, FixedTime);
    window.StartUp();
    window.ShowCardLibrary("libDOVPCC.so");
    Show(window);
    EXPECT_GT(ExpectTextsFit(window), 5);
}

TEST_F(TextFitTest, SettingsDialog) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("settings.ini").toStdString();
    ASSERT_TRUE(WriteSettingsFile(path, {0x31, 1, 0, 7, 1, 1}, FixedTime).ok());
    AcquisitionSettings record{};
    SettingsDialog* dialog = SettingsDialog::Open(record, path, box_, FixedTime, [] {});
    ASSERT_NE(dialog, nullptr);
    std::unique_ptr<SettingsDialog> owner(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_GT(ExpectTextsFit(*dialog), 10);
}

TEST_F(TextFitTest, DisplayWindow) {
    DisplayWindow window(nullptr, box_, chooser_);
    Show(window);
    EXPECT_GT(ExpectTextsFit(window), 5);
}

TEST_F(TextFitTest, ResultsWindow) {
    // Opened by a name without folders, as from the working folder: the name box shows the path
    // it was given, and a temporary folder's path is longer than any the test means to measure.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const std::vector<int16_t> samples(8192, 100);
    const std::span<const int16_t> rows[] = {samples, samples, samples};
    ASSERT_EQ(WriteSectionFile("default.csv", {0x31, 1, 0, 8, 1, 1}, rows, FixedTime),
              WriteError::None);
    ResultsWindow window(nullptr, box_, chooser_);
    const bool opened = window.OpenFile("default.csv");
    QDir::setCurrent(working);
    ASSERT_TRUE(opened);
    Show(window);
    EXPECT_GT(ExpectTextsFit(window), 10);
}

TEST_F(TextFitTest, BodeWindow) {
    testing::PortRecorder io;
    MeasurementSession session(io);
    BodeWindow window(session, box_, chooser_);
    Show(window);
    EXPECT_GT(ExpectTextsFit(window), 10);
}

TEST_F(TextFitTest, ExportDialog) {
    ExportDialog dialog(box_, chooser_, QStringLiteral("default.csv"));
    Show(dialog);
    EXPECT_GT(ExpectTextsFit(dialog), 5);
}

TEST_F(TextFitTest, KelmGen) {
    MakerWindow window(box_, chooser_, FixedTime);
    Show(window);
    EXPECT_GT(ExpectTextsFit(window), 10);
}

}  // namespace
}  // namespace kelm
