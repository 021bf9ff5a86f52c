// Every window of both programs opens inside the available area of its screen and at least at
// the size its controls need. The suite runs on the offscreen platform's own screen and on
// screens of 1920 x 1080 (scale 1, 1.5 and 2) and 1366 x 768 (scale 1); see CMakeLists.txt.
#include <gtest/gtest.h>

#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "card/port_io.h"
#include "control/bode_window.h"
#include "control/display_window.h"
#include "control/main_window.h"
#include "control/results_window.h"
#include "control/settings_dialog.h"
#include "files/settings_store.h"
#include "main_window_test_support.h"
#include "maker/maker_window.h"
#include "support/port_recorder.h"
#include "support/recording_message_box.h"
#include "ui/readable_texts.h"
#include "ui/window_placement.h"

namespace kelm {
namespace {

CreationTime FixedTime() { return {2024, 5, 6, 7, 8, 9}; }

void ExpectInsideItsScreen(QWidget& window) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const std::string name = window.objectName().toStdString();
    ASSERT_NE(window.screen(), nullptr) << name;
    const QRect area = window.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(window.frameGeometry()))
        << name << " at " << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
        << window.frameGeometry().width() << "x" << window.frameGeometry().height() << " on "
        << area.width() << "x" << area.height();
    // Usable: never smaller than its controls need.
    const QSize needed = window.minimumSizeHint();
    EXPECT_GE(window.width(), needed.width()) << name;
    EXPECT_GE(window.height(), needed.height()) << name;
}

class WindowGeometryTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseApplicationFont();
        io_.AnswerCard(768, 784);
    }

    testing::PortRecorder io_;
    testing::RecordingMessageBox box_;
    testing::ScriptedFileChooser chooser_;
};

TEST_F(WindowGeometryTest, KelmRunWindows) {
    SharedRecords records;
    MainWindow main(records, io_, box_, chooser_, FixedTime);
    main.StartUp();
    ExpectInsideItsScreen(main);

    ResultsWindow results(&main, box_, chooser_);
    ExpectInsideItsScreen(results);

    MeasurementSession session(io_);
    BodeWindow bode(session, box_, chooser_, &main);
    ExpectInsideItsScreen(bode);

    DisplayWindow display(&main, box_, chooser_);
    display.show();
    WindowPlacement::KeepInside(display);  // as the main window opens it
    ExpectInsideItsScreen(display);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("settings.ini").toStdString();
    ASSERT_TRUE(WriteSettingsFile(path, {0x31, 1, 0, 7, 1, 1}, FixedTime).ok());
    AcquisitionSettings record{};
    std::unique_ptr<SettingsDialog> dialog(
        SettingsDialog::Open(record, path, box_, FixedTime, [] {}));
    ASSERT_NE(dialog, nullptr);
    ExpectInsideItsScreen(*dialog);
}

TEST_F(WindowGeometryTest, KelmGen) {
    MakerWindow window(box_, chooser_, FixedTime);
    ExpectInsideItsScreen(window);
}

// A size and place are remembered between runs, and one that lies on no screen any more is
// brought back inside.
TEST_F(WindowGeometryTest, ResultsViewerRemembersWhereItWasOnlyWhileThatIsOnScreen) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WindowPlacement::SetStore(
        std::make_unique<QSettings>(dir.filePath("windows.conf"), QSettings::IniFormat));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Larger than the least the viewer's controls need, smaller than the screen.
    const QRect kept(area.left() + 30, area.top() + 40, area.width() * 4 / 5,
                     area.height() * 4 / 5);
    {
        ResultsWindow first(nullptr, box_, chooser_);
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        first.setGeometry(kept);
        first.close();
    }
    {
        ResultsWindow again(nullptr, box_, chooser_);
        EXPECT_EQ(again.geometry().size(), kept.size());
        EXPECT_EQ(again.geometry().topLeft(), kept.topLeft());
        // Now far off every screen.
        again.move(area.right() + 5000, area.bottom() + 5000);
        again.close();
    }
    {
        ResultsWindow back(nullptr, box_, chooser_);
        ExpectInsideItsScreen(back);
    }
    WindowPlacement::SetStore(nullptr);
}

}  // namespace
}  // namespace kelm
