// The Bode window's calibration, averaging and fit controls on the simulated card with a card
// model (DOVPCC_SIM_MODEL) and a HOME of its own: the thru calibration made by 校正 and the curve
// divided by it, calibration files that cannot be used, averaging and its cancel, and the margins
// and second-order fit of the summary against the circuit's formula.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <thread>

#include "card/dovpcc_library.h"
#include "common/messages.h"
#include "control/bode_window.h"
#include "files/calibration_file.h"
#include "main_window_test_support.h"
#include "support/held_low_pass.h"
#include "support/recording_message_box.h"

namespace kelm {
namespace {

constexpr double kPi = std::numbers::pi;

// Input paths that differ as a real card's may: B slower and lower than A.
const char* const kMismatchedThru =
    "dut = thru\na_filter_hz = 3000\nb_filter_hz = 2200\nb_gain = 0.96\n";

class BodeWindowCalibrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        unsetenv("DOVPCC_SIM_CARD");
        unsetenv("DOVPCC_SIM_MODEL");
        setenv("HOME", dir.path().toLocal8Bit().constData(), 1);
    }
    void TearDown() override { unsetenv("DOVPCC_SIM_MODEL"); }

    // The window, on a card with the model given (the card reads it at its first access).
    void Open(const char* model = nullptr) {
        if (model != nullptr) {
            std::ofstream(Path("card.model")) << model;
            setenv("DOVPCC_SIM_MODEL", Path("card.model").c_str(), 1);
        }
        window = std::make_unique<BodeWindow>(session, box, chooser);
        // The simulated card records at GO: no need to wait for it.
        window->SetRecordingWait(
            [](const std::atomic<bool>*) { return [](double) { return true; }; });
        window->show();
    }

    template <typename T>
    T* Find(const char* name) {
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString Text(const char* label) { return Find<QLabel>(label)->text(); }
    std::string Path(const char* name) { return QDir(dir.path()).filePath(name).toStdString(); }
    std::string ThruFile() { return Path(".kelm/calibration/thru-10.24kHz.txt"); }

    void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
    void RunToTheEnd() {
        QSignalSpy finished(window.get(), &BodeWindow::runFinished);
        Click("start");
        ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
    }

    QTemporaryDir dir;
    card::DovpccLibrary io;
    MeasurementSession session{io};
    testing::RecordingMessageBox box;
    testing::ScriptedFileChooser chooser;
    std::unique_ptr<BodeWindow> window;
};

// The worst |gain| in dB and |phase| in degrees of the curve shown: 0 for a perfect thru.
std::pair<double, double> WorstOffThru(const analysis::FrequencyResponse& response) {
    double worst_db = 0, worst_deg = 0;
    for (const analysis::ResponsePoint& p : response.points) {
        worst_db = std::max(worst_db, std::abs(p.gain_db));
        worst_deg = std::max(worst_deg, std::abs(std::remainder(p.phase_deg, 360.0)));
    }
    return {worst_db, worst_deg};
}

TEST_F(BodeWindowCalibrationTest, TheCalibrationButtonMakesTheThruThatFlattensMismatchedInputs) {
    Open(kMismatchedThru);
    EXPECT_TRUE(Find<QCheckBox>("useCalibration")->isChecked());
    EXPECT_EQ(Text("calibrationInUse"), "10.24 kHz の校正はありません（未校正で測定します）。");

    // No to the question: nothing is measured or written.
    QSignalSpy calibrated(window.get(), &BodeWindow::calibrationFinished);
    Click("calibrate");
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_NE(box.asked[0].message.find("チャンネル B を出力に直結してください。"),
              std::string::npos);
    EXPECT_FALSE(window->busy());
    EXPECT_FALSE(std::filesystem::exists(ThruFile()));

    box.answers = {true};
    Click("calibrate");
    ASSERT_TRUE(calibrated.count() > 0 || calibrated.wait(60000));
    EXPECT_TRUE(box.shown.empty());
    EXPECT_TRUE(Text("outcome").startsWith(QString::fromStdString("校正を " + ThruFile())))
        << Text("outcome").toStdString();
    const CalibrationRead<ThruCalibration> stored = ReadThruCalibration(ThruFile());
    ASSERT_TRUE(stored.calibration.has_value()) << stored.reason;
    EXPECT_EQ(Text("calibrationInUse"),
              QString("10.24 kHz の校正（%1 作成、平均 1 回）で割ります。")
                  .arg(QString::fromStdString(stored.calibration->made)));

    // Calibrated, the curve is the circuit's own: a thru.
    RunToTheEnd();
    ASSERT_EQ(window->response().points.size(), 40u);
    EXPECT_TRUE(window->calibrated());
    auto [worst_db, worst_deg] = WorstOffThru(window->response());
    EXPECT_LT(worst_db, 0.1);
    EXPECT_LT(worst_deg, 1.0);
    EXPECT_TRUE(Text("summary").contains("校正済み"));

    // Unticked, the same measurement shows the inputs' mismatch, and never reaches 0 dB.
    Find<QCheckBox>("useCalibration")->setChecked(false);
    EXPECT_FALSE(window->calibrated());
    std::tie(worst_db, worst_deg) = WorstOffThru(window->response());
    EXPECT_GT(worst_db, 1.0);
    EXPECT_GT(worst_deg, 5.0);
    EXPECT_EQ(Text("calibrationInUse"), "校正を使わずに測定します（未校正）。");
    const QString summary = Text("summary");
    EXPECT_TRUE(summary.contains("未校正")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("位相余裕: ゲインが 0 dB を横切りません"))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains("ゲイン余裕: 位相が -180° を横切りません"))
        << summary.toStdString();
    Find<QCheckBox>("useCalibration")->setChecked(true);
    EXPECT_TRUE(window->calibrated());
    EXPECT_LT(WorstOffThru(window->response()).first, 0.1);
}

TEST_F(BodeWindowCalibrationTest, ACalibrationThatCannotBeUsedIsNamedAndNeverSkipped) {
    Open();
    std::filesystem::create_directories(std::filesystem::path(ThruFile()).parent_path());
    // Valid files, one made at another rate, one covering 100 Hz to 1 kHz only.
    ThruCalibration other_rate;
    other_rate.rate_hz = 20480;
    other_rate.made = "2026-12-14 05:20:11";
    other_rate.frequency_hz = {100.0, 200.0, 1000.0};
    other_rate.response = {1.0, 1.0, 1.0};
    ThruCalibration narrow = other_rate;
    narrow.rate_hz = 10240;
    struct Case {
        const char* name;
        std::string text;
        const char* label;  // in the calibration label too, when the file itself is at fault
        const char* title;
    };
    const Case cases[] = {
        {"damaged", "format = kelm-calibration 1\nkind = thru\nrate_hz = x\n", "使えません",
         Message(MessageId::DataFileRead).title},
        {"another rate", FormatThruCalibration(other_rate), "made at 20480 Hz",
         Message(MessageId::DataFileRead).title},
        {"20 Hz to 4 kHz not covered", FormatThruCalibration(narrow), "平均 1 回",
         Message(MessageId::BadFrequency).title},
    };
    QSignalSpy busy(window.get(), &BodeWindow::busyChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(ThruFile(), std::ios::binary | std::ios::trunc) << c.text;
        Find<QComboBox>("sampleRate")->setCurrentText("20.48");
        Find<QComboBox>("sampleRate")->setCurrentText("10.24");  // reads the file again
        EXPECT_TRUE(Text("calibrationInUse").contains(c.label))
            << Text("calibrationInUse").toStdString();
        box.shown.clear();
        Click("start");
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_NE(box.shown[0].message.find(ThruFile()), std::string::npos) << box.shown[0].message;
        EXPECT_EQ(box.shown[0].title, c.title);
        EXPECT_EQ(busy.count(), 0);  // the card was not touched
    }
    // Measuring uncalibrated is the user's choice.
    box.shown.clear();
    Find<QCheckBox>("useCalibration")->setChecked(false);
    RunToTheEnd();
    EXPECT_TRUE(box.shown.empty());
    EXPECT_EQ(window->response().points.size(), 40u);
    EXPECT_FALSE(window->calibrated());
    EXPECT_TRUE(Text("summary").contains("未校正"));
}

TEST_F(BodeWindowCalibrationTest, EveryRecordingOfTheAverageReachesTheCard) {
    Open();
    auto recordings = std::make_shared<std::atomic<int>>(0);
    window->SetRecordingWait([recordings](const std::atomic<bool>*) {
        return [recordings](double) { return ++*recordings, true; };
    });
    Find<QSpinBox>("averages")->setValue(4);
    EXPECT_EQ(Find<QSpinBox>("averages")->maximum(), 256);
    RunToTheEnd();
    EXPECT_EQ(recordings->load(), 4);
    EXPECT_EQ(window->response().points.size(), 40u);
    EXPECT_EQ(Text("outcome"), "40 点を測定しました（平均 4 回）。");
    EXPECT_EQ(Find<QProgressBar>("progress")->value(), Find<QProgressBar>("progress")->maximum());
}

TEST_F(BodeWindowCalibrationTest, ACancelKeepsWhatWasAveragedSoFar) {
    struct Case {
        int mode;  // 0 single, 1 stepped
        int points;
        int blocked_recording;  // the wait of this recording lasts until cancelled
        const char* line;       // the status line meanwhile
        const char* outcome;
        std::size_t kept;
    };
    const Case cases[] = {
        {0, 40, 3, "^一括で測定しています。（平均 3 / 4 回目）$",
         "中止しました（40 点を測定済み、平均 2 / 4 回）。", 40},
        {1, 3, 6, "^2 / 3 点目、.* Hz を測定しています。.*（平均 2 / 4 回目）$",
         "中止しました（2 点を測定済み、最後の点は平均 1 / 4 回）。", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        Open();
        auto recordings = std::make_shared<std::atomic<int>>(0);
        window->SetRecordingWait(
            [recordings, blocked = c.blocked_recording](const std::atomic<bool>* cancel) {
                return [recordings, blocked, cancel](double) {
                    if (++*recordings < blocked) return true;
                    while (!cancel->load())
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    return false;
                };
            });
        Find<QComboBox>("mode")->setCurrentIndex(c.mode);
        Find<QSpinBox>("points")->setValue(c.points);
        Find<QSpinBox>("averages")->setValue(4);
        QSignalSpy finished(window.get(), &BodeWindow::runFinished);
        Click("start");
        ASSERT_TRUE(QTest::qWaitFor([&] { return recordings->load() >= c.blocked_recording; }));
        QTest::qWait(50);  // the progress posted before that recording
        EXPECT_TRUE(QRegularExpression(c.line).match(Text("outcome")).hasMatch())
            << Text("outcome").toStdString();
        Click("cancel");
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_EQ(window->response().points.size(), c.kept);
        EXPECT_EQ(Text("outcome"), c.outcome);
        EXPECT_TRUE(box.shown.empty());
    }
}

// The first f in [low, high] where level(f) changes sign, by bisection.
template <typename Level>
double Crossing(Level level, double low, double high) {
    for (int i = 0; i < 60; ++i) {
        const double mid = std::sqrt(low * high);
        (level(low) > 0) == (level(mid) > 0) ? low = mid : high = mid;
    }
    return low;
}

double Number(const QString& text, const char* pattern) {
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
    EXPECT_TRUE(match.hasMatch()) << pattern << " in " << text.toStdString();
    return match.captured(1).toDouble();
}

TEST_F(BodeWindowCalibrationTest, TheSummaryGivesMarginsAndTheChosenFitOfTheCircuit) {
    // A resonant low-pass after a gain of 2, as a loop with gain to spare at low frequencies:
    // past -180 degrees behind the hold while still above 0 dB.
    Open("dut = lowpass2\ndut_hz = 1000\ndut_q = 5\nb_gain = 2\n");
    Find<QSpinBox>("points")->setValue(400);
    // Low enough that the peak's gain of 10 keeps B inside the 16 bits.
    Find<QLineEdit>("amplitude")->setText("3000");
    RunToTheEnd();
    ASSERT_EQ(window->response().points.size(), 400u);

    // The margins of the circuit's formula, with the phase unwrapped from 0 at low frequencies.
    const auto h = [](double f) { return 2.0 * testing::HeldLowPass2(1000, 5, f, 10240); };
    const auto phase_deg = [&](double f) {
        const double wrapped = std::arg(h(f)) * 180 / kPi;
        return wrapped > 0 ? wrapped - 360 : wrapped;  // below -180 past the crossing
    };
    const double gain_crossover =
        Crossing([&](double f) { return std::abs(h(f)) - 1; }, 1100, 3000);
    const double phase_crossover =
        Crossing([&](double f) { return phase_deg(f) + 180; }, 1001, 3000);
    const double phase_margin = 180 + phase_deg(gain_crossover);
    const double gain_margin = -20 * std::log10(std::abs(h(phase_crossover)));

    const QString summary = Text("summary");
    EXPECT_NEAR(Number(summary, "位相余裕 (-?[0-9.]+)°"), phase_margin, 1.0);
    EXPECT_NEAR(Number(summary, "位相余裕 [-0-9.]+° \\(([0-9.]+) Hz\\)"), gain_crossover,
                0.01 * gain_crossover);
    EXPECT_NEAR(Number(summary, "ゲイン余裕 (-?[0-9.]+) dB"), gain_margin, 0.2);
    EXPECT_NEAR(Number(summary, "ゲイン余裕 [-0-9.]+ dB \\(([0-9.]+) Hz\\)"), phase_crossover,
                0.01 * phase_crossover);
    EXPECT_TRUE(summary.contains("遮断")) << summary.toStdString();  // the first-order fit

    Find<QComboBox>("fitOrder")->setCurrentIndex(1);
    const QString second = Text("summary");
    EXPECT_FALSE(second.contains("遮断")) << second.toStdString();
    EXPECT_TRUE(second.contains("二次近似: 低域通過 (lowpass)")) << second.toStdString();
    EXPECT_NEAR(Number(second, "f0 ([0-9.]+) Hz"), 1000, 10);
    EXPECT_NEAR(Number(second, "Q ([0-9.]+)"), 5, 0.1);
}

}  // namespace
}  // namespace kelm
