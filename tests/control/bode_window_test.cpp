// The frequency-response window on the simulated card (the built libDOVPCC.so through the
// session): a run from the start button to the drawn curve, its exports and a reference curve,
// cancelling a stepped run, and the refusals.

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bode_window_test_fixture.h"
#include "common/messages.h"
#include "files/measurement_files.h"
#include "files/response_csv.h"

namespace kelm {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(BodeWindowTest, AStartDrawsTheMeasuredCurveWithItsMarks) {
    QSignalSpy busy(&window, &BodeWindow::busyChanged);
    RunToTheEnd();
    EXPECT_TRUE(box.shown.empty());
    EXPECT_EQ(busy.count(), 2);
    EXPECT_TRUE(Find<QPushButton>("start")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("cancel")->isEnabled());
    EXPECT_EQ(Find<QProgressBar>("progress")->value(), Find<QProgressBar>("progress")->maximum());

    const analysis::FrequencyResponse& response = window.response();
    ASSERT_EQ(response.points.size(), 40u);
    EXPECT_EQ(Gain().line->dataCount(), 40);   // the curve
    EXPECT_EQ(Gain().solid->dataCount(), 40);  // every point filled: none is flagged
    EXPECT_EQ(Gain().hollow->dataCount(), 0);
    EXPECT_EQ(Phase().line->dataCount(), 40);
    EXPECT_GT(Gain().fit->dataCount(), 100);  // the fit, drawn densely
    ASSERT_TRUE(response.fit.has_value());
    EXPECT_NEAR(response.fit->corner_hz, 1000.0, 10.0);
    // Both panes share one logarithmic frequency axis that holds the curve.
    QCPAxis* gain_x = Gain().line->keyAxis();
    QCPAxis* phase_x = Phase().line->keyAxis();
    EXPECT_EQ(gain_x->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(gain_x->range(), phase_x->range());
    EXPECT_LT(gain_x->range().lower, 20.0);
    EXPECT_GT(gain_x->range().upper, 4000.0);
    gain_x->setRange(100, 200);
    EXPECT_EQ(phase_x->range(), QCPRange(100, 200));

    // The -3 dB point and the fitted corner are marked and named.
    const QString summary = Find<QLabel>("summary")->text();
    EXPECT_TRUE(summary.contains("-3 dB: 10")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("遮断 100")) << summary.toStdString();
    int visible_marks = 0;
    for (int i = 0; i < Plot()->itemCount(); ++i) visible_marks += Plot()->item(i)->visible();
    EXPECT_EQ(visible_marks, 6);  // -3 dB and corner lines in each pane, and their names

    // The cursor readout names the nearest point.
    const QString readout = window.ReadoutAt(1010.0);
    EXPECT_TRUE(readout.startsWith("1028.75 Hz: ゲイン -2.99")) << readout.toStdString();
    EXPECT_TRUE(window.ReadoutAt(0.0).isEmpty());
}

TEST_F(BodeWindowTest, ExportsAndAReferenceCurveFromAnExport) {
    RunToTheEnd();
    const std::string csv = Path("curve.csv");
    const std::string png = Path("curve.png");
    chooser.answers = {csv, png, csv};
    QTest::mouseClick(Find<QPushButton>("exportCsv"), Qt::LeftButton);
    EXPECT_EQ(Find<QLabel>("outcome")->text(),
              QString::fromStdString("40 点を " + csv + " に書き出しました。"));
    QTest::mouseClick(Find<QPushButton>("exportPng"), Qt::LeftButton);
    EXPECT_EQ(Find<QLabel>("outcome")->text(),
              QString::fromStdString("図を " + png + " に書き出しました。"));
    EXPECT_TRUE(box.shown.empty());
    // Both through a save dialog with a proposed name, the second in the first's folder.
    ASSERT_EQ(chooser.proposed.size(), 2u);
    EXPECT_EQ(std::filesystem::path(chooser.proposed[0]).filename(), "bode.csv");
    EXPECT_EQ(chooser.proposed[1], Path("bode.png"));
    const std::string text = ReadAll(csv);
    EXPECT_EQ(text, FormatResponseCsv(window.response().points));
    EXPECT_EQ(text.rfind(kResponseCsvHeader, 0), 0u);
    EXPECT_EQ(ReadAll(png).substr(0, 8), "\x89PNG\r\n\x1a\n");

    QTest::mouseClick(Find<QPushButton>("loadReference"), Qt::LeftButton);
    ASSERT_EQ(window.references().size(), 1u);
    EXPECT_EQ(window.references()[0].points.size(), 40u);
    EXPECT_EQ(window.references()[0].name, "curve");
    ASSERT_EQ(Gain().references.size(), 1u);
    EXPECT_EQ(Gain().references[0]->dataCount(), 40);
    EXPECT_EQ(Phase().references[0]->dataCount(), 40);
    EXPECT_TRUE(box.shown.empty());

    // Dropped on the window, an export becomes a further reference; any other file is read as
    // a results file, and this one says why it is none.
    std::ofstream(Path("short.csv")) << "a,b\r\n";
    window.OpenDroppedFile(Path("short.csv"));
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].title, Message(MessageId::DataFileRead).title);
    EXPECT_EQ(window.references().size(), 1u);
    box.shown.clear();
    window.OpenDroppedFile(csv);
    EXPECT_TRUE(box.shown.empty());
    EXPECT_EQ(window.references().size(), 2u);
}

TEST_F(BodeWindowTest, UnreadableReferencesAndUnwritableExportsSayWhyAndChangeNothing) {
    RunToTheEnd();
    const std::string good = Path("good.csv");
    chooser.answers = {good};
    QTest::mouseClick(Find<QPushButton>("exportCsv"), Qt::LeftButton);
    chooser.answers = {good};
    QTest::mouseClick(Find<QPushButton>("loadReference"), Qt::LeftButton);
    ASSERT_EQ(window.references().size(), 1u);

    std::ofstream(Path("wrong_header.csv")) << "a,b\r\n1,2\r\n";
    const std::string unreadable[] = {Path("missing.csv"), dir.path().toStdString(), "/dev/zero",
                                      Path("wrong_header.csv")};
    for (const std::string& path : unreadable) {
        box.shown.clear();
        chooser.answers = {path};
        QTest::mouseClick(Find<QPushButton>("loadReference"), Qt::LeftButton);
        ASSERT_EQ(box.shown.size(), 1u) << path;
        EXPECT_EQ(box.shown[0].title, Message(MessageId::DataFileRead).title);
        EXPECT_EQ(window.references().size(), 1u) << path;
    }

    const std::string nowhere = Path("no/such/folder/out.csv");
    box.shown.clear();
    chooser.answers = {nowhere, nowhere};
    QTest::mouseClick(Find<QPushButton>("exportCsv"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>("exportPng"), Qt::LeftButton);
    ASSERT_EQ(box.shown.size(), 2u);
    EXPECT_EQ(box.shown[0].title, Message(MessageId::ResultsFileWrite).title);
    EXPECT_EQ(box.shown[1].title, Message(MessageId::ResultsFileWrite).title);
    // A cancelled dialog does nothing.
    chooser.answers = {std::nullopt};
    QTest::mouseClick(Find<QPushButton>("exportCsv"), Qt::LeftButton);
    EXPECT_EQ(box.shown.size(), 2u);
}

TEST_F(BodeWindowTest, UnfitInputsAreRefusedBeforeTheCardIsTouched) {
    struct Case {
        const char* lower;
        const char* upper;
        int points;
        const char* amplitude;
        const char* message;
    };
    const Case cases[] = {
        {"abc", "4000", 40, "20000", Message(MessageId::BadFrequencyRange).text},
        {"500", "400", 40, "20000", Message(MessageId::BadFrequencyRange).text},
        {"6000", "7000", 40, "20000", Message(MessageId::BadFrequencyRange).text},
        {"100", "110", 10, "20000", Message(MessageId::TooManyPoints).text},
        {"20", "4000", 40, "40000", Message(MessageId::BadPeakAmplitude).text},
        {"20", "4000", 40, "1,5", Message(MessageId::BadPeakAmplitude).text},
    };
    QSignalSpy busy(&window, &BodeWindow::busyChanged);
    for (const Case& c : cases) {
        box.shown.clear();
        Find<QLineEdit>("lowerFrequency")->setText(c.lower);
        Find<QLineEdit>("upperFrequency")->setText(c.upper);
        Find<QSpinBox>("points")->setValue(c.points);
        Find<QLineEdit>("amplitude")->setText(c.amplitude);
        QTest::mouseClick(Find<QPushButton>("start"), Qt::LeftButton);
        ASSERT_EQ(box.shown.size(), 1u) << c.lower << " " << c.upper;
        EXPECT_EQ(box.shown[0].message, c.message);
        EXPECT_EQ(box.shown[0].title, Message(MessageId::BadFrequency).title);
    }
    EXPECT_EQ(busy.count(), 0);
    EXPECT_TRUE(window.response().points.empty());
}

TEST_F(BodeWindowTest, ASteppedRunShowsProgressAndCancelsWhileTheWindowAnswers) {
    RunToTheEnd();
    ASSERT_EQ(Gain().line->dataCount(), 40);
    // A wait that lasts until cancelled: the run stays on its first point.
    window.SetRecordingWait([](const std::atomic<bool>* cancel) { return SleepingWait(cancel); });
    Find<QComboBox>("mode")->setCurrentIndex(1);
    Find<QSpinBox>("points")->setValue(10);
    QSignalSpy finished(&window, &BodeWindow::runFinished);
    QTest::mouseClick(Find<QPushButton>("start"), Qt::LeftButton);
    EXPECT_TRUE(window.busy());
    EXPECT_EQ(Find<QProgressBar>("progress")->maximum(), 10);
    EXPECT_FALSE(Find<QPushButton>("start")->isEnabled());
    // The last run's curve is gone, and the line names the point being measured.
    EXPECT_EQ(Gain().line->dataCount(), 0);
    const QString line = Find<QLabel>("outcome")->text();
    EXPECT_TRUE(line.startsWith("1 / 10 点目、") && line.endsWith(" Hz を測定しています。"))
        << line.toStdString();
    // The window handles events while the card works.
    QTest::qWait(100);
    Find<QLineEdit>("lowerFrequency")->setText("30");
    QTest::mouseClick(Find<QPushButton>("cancel"), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(window.busy());
    EXPECT_TRUE(window.response().points.empty());
    EXPECT_EQ(Find<QLabel>("outcome")->text(), "中止しました（0 点を測定済み）。");
    EXPECT_TRUE(box.shown.empty());
    int16_t control = -1;
    session.card().ReadRegister(8, control);
    EXPECT_EQ(control, 0);  // stopped
}

TEST_F(BodeWindowTest, PointsUnderTwentyDecibelsAreDrawnHollowAndKept) {
    // At a peak of 20 counts the upper tones, cut by the low-pass, sink into the card's noise.
    Find<QLineEdit>("amplitude")->setText("20");
    RunToTheEnd();
    int flagged = 0;
    for (const auto& p : window.response().points) flagged += p.flagged;
    ASSERT_GT(flagged, 0);
    ASSERT_LT(flagged, 40);
    EXPECT_EQ(Gain().line->dataCount(), 40);
    EXPECT_EQ(Gain().hollow->dataCount(), flagged);
    EXPECT_EQ(Gain().solid->dataCount(), 40 - flagged);
    EXPECT_EQ(Phase().hollow->dataCount(), flagged);
}

TEST_F(BodeWindowTest, AResultsFileGivesTheCurveOfItsRecordingAtItsOwnRate) {
    Find<QSpinBox>("loopCount")->setValue(3);
    RunToTheEnd();
    int16_t loops = 0;
    session.card().ReadRegister(13, loops);
    EXPECT_EQ(loops, 3);  // the run played the memory as often as asked
    const analysis::FrequencyResponse measured = window.response();
    ASSERT_EQ(measured.points.size(), 40u);

    // SAVE of the run's recording with the settings it was made with, analysed with another
    // rate in the window's box.
    session.records().settings = {0x31, 3, 0, 8, 1, 1};
    const std::string results = Path("results.csv");
    ASSERT_TRUE(session.Save(results).ok());
    Find<QComboBox>("sampleRate")->setCurrentText("20.48");
    chooser.answers = {results};
    QTest::mouseClick(Find<QPushButton>("analyzeResults"), Qt::LeftButton);
    EXPECT_TRUE(box.shown.empty());
    const analysis::FrequencyResponse& analysed = window.response();
    ASSERT_EQ(analysed.points.size(), measured.points.size());
    for (std::size_t i = 0; i < analysed.points.size(); ++i) {
        EXPECT_DOUBLE_EQ(analysed.points[i].frequency_hz, measured.points[i].frequency_hz);
        EXPECT_NEAR(analysed.points[i].gain_db, measured.points[i].gain_db, 0.01);
        EXPECT_NEAR(analysed.points[i].phase_deg, measured.points[i].phase_deg, 0.1);
    }
    EXPECT_EQ(Gain().line->dataCount(), 40);

    // Files that give no curve say why and leave the curve shown.
    session.records().settings.SampleRateCode = 7;
    ASSERT_TRUE(session.Save(Path("no_rate.csv")).ok());
    const AcquisitionSettings settings{0x31, 2, 0, 8, 1, 1};
    const MeasuredWave silent{};
    ASSERT_TRUE(WriteResultsFile(Path("silent.csv"), settings, silent, session.clock()).ok());
    struct Case {
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {Path("missing.csv"), Message(MessageId::DataFileRead).text},
        {Path("no_rate.csv"), Message(MessageId::UnknownRateCode).text},
        {Path("silent.csv"), Message(MessageId::NoStimulusInResults).text},
    };
    for (const Case& c : cases) {
        box.shown.clear();
        chooser.answers = {c.path};
        QTest::mouseClick(Find<QPushButton>("analyzeResults"), Qt::LeftButton);
        ASSERT_EQ(box.shown.size(), 1u) << c.path;
        EXPECT_EQ(box.shown[0].message.rfind(std::string(c.message) + "\n" + c.path, 0), 0u)
            << box.shown[0].message;
        EXPECT_EQ(box.shown[0].title, Message(MessageId::DataFileRead).title);
        EXPECT_EQ(window.response().points.size(), 40u) << c.path;
    }
}

TEST_F(BodeWindowTest, AResultsFileNotInSteadyStateIsAnalysedOnlyOnYes) {
    RunToTheEnd();
    const std::size_t measured = window.response().points.size();
    ASSERT_EQ(measured, 40u);
    // The run's recording saved as made at 20.48 kHz: its curve, at twice the frequencies, tells
    // a drawn file from the run's curve.
    const double first_hz = window.response().points.front().frequency_hz;
    double shown_hz = first_hz;
    struct Case {
        const char* name;
        AcquisitionSettings head;
        std::string question;
    };
    const Case cases[] = {
        {"one_loop.csv", {0x30, 1, 0, 8, 1, 1}, Message(MessageId::AskAnalyzeLoopCountOne).text},
        {"blocks_0_to_7.csv",
         {0x30, 2, 0, 7, 1, 1},
         FillIn(Message(MessageId::AskAnalyzePartialMemory).text, "0〜7")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.records().settings = c.head;
        ASSERT_TRUE(session.Save(Path(c.name)).ok());
        box.asked.clear();
        box.answers = {false};
        chooser.answers = {Path(c.name)};
        QTest::mouseClick(Find<QPushButton>("analyzeResults"), Qt::LeftButton);
        ASSERT_EQ(box.asked.size(), 1u);
        EXPECT_EQ(box.asked[0].message, c.question);
        EXPECT_EQ(box.asked[0].title, Message(MessageId::AskAnalyzeLoopCountOne).title);
        EXPECT_TRUE(box.shown.empty());
        // No: the curve shown stays.
        EXPECT_DOUBLE_EQ(window.response().points.front().frequency_hz, shown_hz);

        box.answers = {true};
        chooser.answers = {Path(c.name)};
        QTest::mouseClick(Find<QPushButton>("analyzeResults"), Qt::LeftButton);
        EXPECT_EQ(box.asked.size(), 2u);
        EXPECT_TRUE(box.shown.empty());
        ASSERT_EQ(window.response().points.size(), measured);  // yes: the file's curve
        EXPECT_DOUBLE_EQ(window.response().points.front().frequency_hz, 2 * first_hz);
        shown_hz = 2 * first_hz;
    }
}

}  // namespace
}  // namespace kelm
