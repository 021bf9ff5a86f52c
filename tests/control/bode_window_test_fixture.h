#pragma once

// The Bode window's tests share one fixture: the window on the simulated card (the built
// libDOVPCC.so through the session), a recording message box and a scripted file chooser.

#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <string>

#include "card/dovpcc_library.h"
#include "control/bode_plot.h"
#include "control/bode_window.h"
#include "main_window_test_support.h"
#include "support/recording_message_box.h"

namespace kelm {

class BodeWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Nothing a window keeps between runs reaches the user's own folder.
        setenv("HOME", dir.path().toLocal8Bit().constData(), 1);
        unsetenv("DOVPCC_SIM_CARD");
        // The simulated card records at GO: no need to wait for it.
        window.SetRecordingWait(
            [](const std::atomic<bool>*) { return [](double) { return true; }; });
        window.show();
    }

    template <typename T>
    T* Find(const char* name) {
        T* found = window.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    BodePlot* Plot() { return Find<BodePlot>("bodePlot"); }
    const BodePlot::Pane& Gain() { return Plot()->gain_pane(); }
    const BodePlot::Pane& Phase() { return Plot()->phase_pane(); }

    std::string Path(const char* name) { return QDir(dir.path()).filePath(name).toStdString(); }

    // Clicks the start button and waits for the run's end.
    void RunToTheEnd() {
        QSignalSpy finished(&window, &BodeWindow::runFinished);
        QTest::mouseClick(Find<QPushButton>("start"), Qt::LeftButton);
        ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
    }

    QTemporaryDir dir;
    card::DovpccLibrary io;
    MeasurementSession session{io};
    testing::RecordingMessageBox box;
    testing::ScriptedFileChooser chooser;
    BodeWindow window{session, box, chooser};
};

}  // namespace kelm
