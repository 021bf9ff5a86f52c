// Card commands on a slow card library: the command runs off the window's thread with exactly
// the port accesses of the session step, while the window stays alive, takes no other command,
// shows a progress line after half a second, and closes only once the command has ended.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "control/main_window.h"
#include "main_window_test_support.h"
#include "session/measurement_session.h"
#include "support/port_recorder.h"
#include "support/recording_message_box.h"

namespace kelm {
namespace {

using testing::Control;

CreationTime FixedTime() { return {1999, 6, 23, 15, 26, 10}; }

// A card library that takes its time over its port accesses, as a real card behind a slow bus:
// a pause of at least `pause` after every `every` accesses (fewer, longer pauses keep the test
// short while the sum stays certain).
class SlowRecorder : public testing::PortRecorder {
public:
    SlowRecorder(std::chrono::milliseconds pause, int every) : pause_(pause), every_(every) {
        AnswerCard(768, 784);
    }

    int16_t InPortByte(int16_t port) override {
        Wait();
        return PortRecorder::InPortByte(port);
    }
    int16_t OutPortByte(int16_t port, int16_t value) override {
        Wait();
        return PortRecorder::OutPortByte(port, value);
    }

private:
    void Wait() {
        if (++count_ % every_ == 0) std::this_thread::sleep_for(pause_);
    }

    std::chrono::milliseconds pause_;
    int every_;
    int count_ = 0;
};

// The same step straight through a session on a fast recorder: the accesses to expect.
std::vector<testing::PortAccess> Reference(
    const std::function<SessionResult(MeasurementSession&)>& step) {
    testing::PortRecorder io;
    io.AnswerCard(768, 784);
    SharedRecords records;
    MeasurementSession session(records, io, FixedTime);
    session.DetectCard();
    step(session);
    return io.accesses();
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

std::optional<Qt::CursorShape> OverrideShape() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    if (cursor == nullptr) return std::nullopt;
    return cursor->shape();
}

void SetText(MainWindow& window, const char* name, const std::string& text) {
    Control<QLineEdit>(window, name)->setText(QString::fromStdString(text));
}

TEST(MainWindowCardCommand, ASlowLoadKeepsTheWindowAliveAndItsAccessesExact) {
    QTemporaryDir dir;
    // LOAD of a file that is not there still downloads the (cleared) output row.
    const std::string missing = QDir(dir.path()).filePath("missing.csv").toStdString();
    SharedRecords records;
    // About 33000 accesses, a millisecond after every 32: the command lasts longer than a second,
    // past the last look at 600 ms.
    SlowRecorder io(std::chrono::milliseconds(1), 32);
    testing::RecordingMessageBox box;
    testing::ScriptedFileChooser chooser;
    MainWindow window(records, io, box, chooser, FixedTime);
    window.StartUp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SetText(window, "Text1(0)", missing);
    PaintCounter counter;
    window.centralWidget()->installEventFilter(&counter);

    struct Seen {
        bool running = false;
        std::optional<Qt::CursorShape> cursor;
        bool toolbar_enabled = true;
        QString early_status;
        bool still_running = false;
        QString late_status;
        int paints = 0;
    } seen;
    QTimer::singleShot(100, &window, [&] {
        seen.running = window.CommandRunning();
        seen.cursor = OverrideShape();
        seen.toolbar_enabled = testing::Toolbar(window)->isEnabled();
        seen.early_status = window.statusBar()->currentMessage();
        window.Dispatch("GO");  // refused while LOAD runs: no access of its own may appear
        window.Dispatch("SET");
        window.centralWidget()->update();
    });
    QTimer::singleShot(600, &window, [&] {
        seen.still_running = window.CommandRunning();
        seen.late_status = window.statusBar()->currentMessage();
        seen.paints = counter.paints;
    });
    counter.paints = 0;
    window.Dispatch("LOAD");

    EXPECT_TRUE(seen.running);
    EXPECT_EQ(seen.cursor, Qt::WaitCursor);
    EXPECT_FALSE(seen.toolbar_enabled);
    EXPECT_EQ(seen.early_status, "");
    ASSERT_TRUE(seen.still_running) << "the command ended too soon to see its progress line";
    EXPECT_EQ(seen.late_status, "LOAD 実行中…");
    EXPECT_GT(seen.paints, 0);  // the window repainted during the command

    EXPECT_EQ(io.accesses(), Reference([&](MeasurementSession& s) { return s.Load(missing); }));
    // Afterwards: the read failure is told, and the window is as before.
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].message, "データファイルの読込に失敗しました。");
    EXPECT_FALSE(window.CommandRunning());
    EXPECT_EQ(OverrideShape(), std::nullopt);
    EXPECT_TRUE(testing::Toolbar(window)->isEnabled());
    EXPECT_EQ(window.statusBar()->currentMessage(), "");
    for (QWidget* top : QApplication::topLevelWidgets())  // SET was refused too
        EXPECT_NE(top->objectName(), "Kelm_set");
}

TEST(MainWindowCardCommand, ClosingDuringACommandAsksAndClosesOnlyAfterIt) {
    for (const bool confirmed : {true, false}) {
        QTemporaryDir dir;
        const std::string missing = QDir(dir.path()).filePath("missing.csv").toStdString();
        SharedRecords records;
        SlowRecorder io(std::chrono::milliseconds(1), 128);  // at least a quarter second
        testing::RecordingMessageBox box;
        testing::ScriptedFileChooser chooser;
        MainWindow window(records, io, box, chooser, FixedTime);
        int asked = 0;
        window.SetCloseConfirmation([&] {
            ++asked;
            return confirmed;
        });
        window.StartUp();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        SetText(window, "Text1(0)", missing);

        bool visible_after_close = false;
        QTimer::singleShot(100, &window, [&] {
            window.close();
            if (confirmed) window.close();  // once confirmed, a second close asks no more
            visible_after_close = window.isVisible();
        });
        window.Dispatch("LOAD");

        EXPECT_EQ(asked, 1) << confirmed;
        EXPECT_TRUE(visible_after_close) << confirmed;
        EXPECT_EQ(window.isVisible(), !confirmed) << confirmed;
        // The whole step ran, its transfer to the end.
        EXPECT_EQ(io.accesses(), Reference([&](MeasurementSession& s) { return s.Load(missing); }))
            << confirmed;
        // A window that closes tells nothing more; one that stays tells the read failure.
        EXPECT_EQ(box.shown.size(), confirmed ? 0u : 1u) << confirmed;
    }
}

}  // namespace
}  // namespace kelm
