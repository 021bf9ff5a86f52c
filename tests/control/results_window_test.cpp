#include "control/results_window.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qcustomplot.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "files/calibration_file.h"
#include "files/section_writer.h"
#include "support/home_variable.h"
#include "support/recording_message_box.h"
#include "ui/qt_dialogs.h"

namespace kelm {
namespace {

class ScriptedChooser : public FileChooser {
public:
    std::optional<std::string> Choose(const std::string& initial_name) override {
        offered.push_back(initial_name);
        if (script.empty()) return std::nullopt;
        auto next = script.front();
        script.pop_front();
        return next;
    }
    std::deque<std::optional<std::string>> script;
    std::vector<std::string> offered;
};

using Shown = testing::RecordingMessageBox::Shown;
const Shown kReadFailed{"データファイルの読込に失敗しました。", "ファイル読込エラー"};

constexpr double kRate = 10240.0;  // code 0x31
const Clock kFixedClock = [] { return CreationTime{2001, 2, 3, 4, 5, 6}; };

// A results file as SAVE writes it: a 1 kHz output of amplitude 8000, A its quarter, and B half
// of A shifted by a quarter period.
struct Recording {
    std::vector<int16_t> output, a, b;
    explicit Recording(double amplitude = 8000.0) : output(8192), a(8192), b(8192) {
        for (int i = 0; i < 8192; ++i) {
            const double phase = 2.0 * std::numbers::pi * 1000.0 * i / kRate;
            output[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(phase)));
            a[i] = static_cast<int16_t>(std::lround(amplitude / 4 * std::sin(phase)));
            b[i] = static_cast<int16_t>(
                std::lround(amplitude / 8 * std::sin(phase - std::numbers::pi / 2)));
        }
    }
};

class ResultsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // A home of the test's own: no calibration but the one a test writes.
        home_.emplace(QFile::encodeName(dir_.path()).constData());
        window_ = std::make_unique<ResultsWindow>(nullptr, box_, chooser_);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    std::string Path(const std::string& name) {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }
    std::string WriteResults(const std::string& name, const Recording& r, int16_t code = 0x31) {
        const std::span<const int16_t> rows[] = {r.output, r.a, r.b};
        EXPECT_EQ(WriteSectionFile(Path(name), {code, 1, 0, 8, 1, 1}, rows, kFixedClock),
                  WriteError::None);
        return Path(name);
    }
    std::string WriteBytes(const std::string& name, const std::string& bytes) {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }

    template <typename T = QWidget>
    T& Find(const char* name) {
        T* found = window_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    QString Cell(const char* table, int row, int column) {
        return Find<QTableWidget>(table).item(row, column)->text();
    }
    double Number(const char* table, int row, int column) {
        return Cell(table, row, column).toDouble();
    }
    QCPRange TimeRange() { return window_->time_plot().xAxis->range(); }
    QPoint TimePixel(double time_ms) {
        QCustomPlot& plot = window_->time_plot();
        return QPoint(static_cast<int>(std::lround(plot.xAxis->coordToPixel(time_ms))),
                      plot.axisRect()->center().y());
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QWidget& plot = window_->time_plot();
        QMouseEvent event(type, QPointF(at), plot.mapToGlobal(QPointF(at)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(&plot, &event);
    }
    void Drag(QPoint from, QPoint to) {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    void Wheel(QPoint at, int delta) {
        QWidget& plot = window_->time_plot();
        QWheelEvent event(QPointF(at), plot.mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&plot, &event);
    }
    int Points(QCustomPlot& plot, int graph) { return plot.graph(graph)->data()->size(); }

    QString TimeUnit() {
        auto* unit =
            qobject_cast<QCPTextElement*>(window_->time_plot().plotLayout()->element(0, 0));
        return unit != nullptr ? unit->text() : QString();
    }
    QString RowName(int row) {
        return Find<QTableWidget>("Measurements").verticalHeaderItem(row)->text();
    }

    QTemporaryDir dir_;
    std::optional<testing::HomeVariable> home_;
    testing::RecordingMessageBox box_;
    ScriptedChooser chooser_;
    std::unique_ptr<ResultsWindow> window_;
};

TEST_F(ResultsWindowTest, OpensResultsFileWithItsChannelsSpectrumAndMeasurements) {
    EXPECT_EQ(window_->windowTitle(), "測定結果表示");
    const Recording r;
    chooser_.script.push_back(WriteResults("default.csv", r));
    QTest::mouseClick(&Find("ChooseResultsFile"), Qt::LeftButton);
    EXPECT_TRUE(box_.shown.empty());
    EXPECT_EQ(window_->file_path(), Path("default.csv"));
    EXPECT_DOUBLE_EQ(window_->sample_rate_hz(), kRate);

    // Time in ms from the rate: sample 8191 at 799.9 ms; the whole record in view.
    QCustomPlot& time = window_->time_plot();
    for (int c = 0; c < 3; ++c) ASSERT_EQ(Points(time, c), 8192);
    EXPECT_DOUBLE_EQ((time.graph(0)->data()->constEnd() - 1)->key, 8191 * 1000.0 / kRate);
    EXPECT_DOUBLE_EQ((time.graph(2)->data()->constBegin() + 7)->value, r.b[7]);
    EXPECT_DOUBLE_EQ(TimeRange().lower, 0.0);
    EXPECT_DOUBLE_EQ(TimeRange().upper, 8191 * 1000.0 / kRate);

    // Spectrum: 4097 bins per channel, each peak marked at 1 kHz.
    QCustomPlot& spectrum = window_->spectrum_plot();
    EXPECT_EQ(Points(spectrum, 0), 4097);
    for (int c = 0; c < 3; ++c) {
        auto* tracer = qobject_cast<QCPItemTracer*>(spectrum.item(2 * c));
        ASSERT_NE(tracer, nullptr);
        EXPECT_DOUBLE_EQ(tracer->graphKey(), 1000.0);
    }

    // Measurements, column per channel: output RMS 8000 / sqrt 2, p-p 16000, 1 kHz; B against
    // A: half (-6.02 dB), a quarter period late (-90 degrees).
    EXPECT_NEAR(Number("Measurements", 0, 0), 0.0, 0.5);
    EXPECT_NEAR(Number("Measurements", 1, 0), 8000 / std::sqrt(2.0), 0.5);
    EXPECT_NEAR(Number("Measurements", 2, 0), 16000, 1);
    EXPECT_NEAR(Number("Measurements", 1, 1), 2000 / std::sqrt(2.0), 0.5);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Cell("Measurements", 3, c), "1000.00");
    EXPECT_NEAR(Number("Measurements", 4, 2), -6.02, 0.02);
    EXPECT_NEAR(Number("Measurements", 5, 2), -90.0, 0.2);
    EXPECT_EQ(Cell("Measurements", 4, 0), "—");
}

TEST_F(ResultsWindowTest, ChannelSwitchesAndInputScaling) {
    const Recording r;
    ASSERT_TRUE(window_->OpenFile(WriteResults("default.csv", r)));
    QCustomPlot& time = window_->time_plot();
    QCustomPlot& spectrum = window_->spectrum_plot();

    QTest::mouseClick(&Find("ShowA"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(time.graph(0)->visible());
    EXPECT_FALSE(time.graph(1)->visible());
    EXPECT_FALSE(spectrum.graph(1)->visible());
    EXPECT_TRUE(time.graph(2)->visible());
    Find<QCheckBox>("ShowA").setChecked(true);
    Find<QCheckBox>("ShowOutput").setChecked(false);
    EXPECT_FALSE(time.graph(0)->visible());
    EXPECT_TRUE(time.graph(1)->visible());

    // ×4 puts A on the output's scale, in the view, the cursors and the table alike; the gain of
    // B against A does not change.
    const QString gain = Cell("Measurements", 4, 2);
    Find<QCheckBox>("ScaleInputs").setChecked(true);
    EXPECT_DOUBLE_EQ((time.graph(1)->data()->constBegin() + 3)->value, 4.0 * r.a[3]);
    EXPECT_DOUBLE_EQ((time.graph(0)->data()->constBegin() + 3)->value, r.output[3]);
    EXPECT_NEAR(Number("Measurements", 2, 1), 16000, 4);
    EXPECT_EQ(Cell("Measurements", 4, 2), gain);
    window_->SetCursor(0, 3 * 1000.0 / kRate);
    EXPECT_EQ(Cell("Cursors", 0, 2), QString::number(4 * r.a[3]));
}

TEST_F(ResultsWindowTest, WheelZoomsDragPansAndDoubleClickResets) {
    ASSERT_TRUE(window_->OpenFile(WriteResults("default.csv", Recording())));
    const QCPRange whole = TimeRange();
    const QPoint middle = window_->time_plot().axisRect()->center();

    Wheel(middle, 120 * 3);
    const QCPRange zoomed = TimeRange();
    EXPECT_LT(zoomed.size(), whole.size() * 0.9);
    EXPECT_GT(zoomed.lower, whole.lower);
    const double y_before = window_->time_plot().yAxis->range().size();

    Drag(middle, middle + QPoint(100, 0));  // pull the signal right: earlier times come in
    EXPECT_LT(TimeRange().lower, zoomed.lower);
    EXPECT_NEAR(TimeRange().size(), zoomed.size(), 1e-9);
    EXPECT_DOUBLE_EQ(window_->time_plot().yAxis->range().size(), y_before);  // time axis only

    // Neither zoom nor pan leaves the record.
    Drag(middle, middle + QPoint(5000, 0));
    EXPECT_DOUBLE_EQ(TimeRange().lower, 0.0);
    for (int i = 0; i < 40; ++i) Wheel(middle, -120);
    EXPECT_DOUBLE_EQ(TimeRange().lower, whole.lower);
    EXPECT_DOUBLE_EQ(TimeRange().upper, whole.upper);
    for (int i = 0; i < 60; ++i) Wheel(middle, 120);
    EXPECT_NEAR(TimeRange().size(), 8 * 1000.0 / kRate, 1e-9);

    // The double click shows the whole record and leaves cursor 1 where it was.
    window_->SetCursor(0, 1.0);
    const double cursor = window_->CursorTime(0);
    QTest::mouseDClick(&window_->time_plot(), Qt::LeftButton, {}, middle);
    EXPECT_DOUBLE_EQ(TimeRange().lower, whole.lower);
    EXPECT_DOUBLE_EQ(TimeRange().upper, whole.upper);
    EXPECT_DOUBLE_EQ(window_->CursorTime(0), cursor);
    // A hint says what the clicks do.
    EXPECT_TRUE(Find<QLabel>("CursorHint").text().contains("カーソル1"));
}

TEST_F(ResultsWindowTest, ADroppedFileOpens) {
    const std::string path = WriteResults("dropped.csv", Recording());
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Straight to the window, as the drag manager hands it over at the end of a drag (the
    // application passes a drop only to a widget that accepted the drag's entry).
    static_cast<QObject*>(window_.get())->event(&drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(window_->file_path(), path);
    EXPECT_TRUE(window_->has_data());
}

TEST_F(ResultsWindowTest, RecentFilesListTheFilesShownNewestFirstAndOpenThem) {
    const std::string first = WriteResults("first.csv", Recording());
    const std::string second = WriteResults("second.csv", Recording(4000));
    ASSERT_TRUE(window_->OpenFile(first));
    ASSERT_TRUE(window_->OpenFile(second));
    ASSERT_TRUE(window_->OpenFile(first));
    QMenu* menu = Find<QPushButton>("RecentFiles").menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->data().toString().toStdString(), first);
    EXPECT_EQ(menu->actions()[1]->data().toString().toStdString(), second);
    menu->actions()[1]->trigger();
    QTRY_COMPARE(window_->file_path(), second);
}

TEST_F(ResultsWindowTest, ASilentChannelHasNoPeakMark) {
    Recording r;
    std::fill(r.b.begin(), r.b.end(), int16_t{0});
    ASSERT_TRUE(window_->OpenFile(WriteResults("silent_b.csv", r)));
    QCustomPlot& spectrum = window_->spectrum_plot();
    for (int c = 0; c < 3; ++c) {
        // Each channel has a tracer and a label, in that order.
        EXPECT_EQ(spectrum.item(2 * c)->visible(), c != 2) << c;
        EXPECT_EQ(spectrum.item(2 * c + 1)->visible(), c != 2) << c;
    }
}

TEST_F(ResultsWindowTest, CursorsShowTimesValuesAndDelta) {
    const Recording r;
    ASSERT_TRUE(window_->OpenFile(WriteResults("default.csv", r)));
    EXPECT_EQ(Find<QLabel>("CursorDelta").text(), "Δt —   1/Δt —");

    // A left click puts cursor 1 on the sample nearest the pointer, a right click cursor 2.
    Mouse(QEvent::MouseButtonPress, TimePixel(100.0), Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, TimePixel(100.0), Qt::LeftButton, Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, TimePixel(300.0), Qt::RightButton, Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, TimePixel(300.0), Qt::RightButton, Qt::NoButton);
    const double pixel_ms = TimeRange().size() / window_->time_plot().axisRect()->width();
    for (int i = 0; i < 2; ++i) {
        const double t = window_->CursorTime(i);
        EXPECT_NEAR(t, i == 0 ? 100.0 : 300.0, pixel_ms);
        const auto index = static_cast<std::size_t>(std::lround(t * kRate / 1000.0));
        EXPECT_NEAR(t, index * 1000.0 / kRate, 1e-9);  // on a sample
        EXPECT_EQ(Cell("Cursors", i, 0), QString::number(t, 'f', 3));
        EXPECT_EQ(Cell("Cursors", i, 1), QString::number(r.output[index]));
        EXPECT_EQ(Cell("Cursors", i, 2), QString::number(r.a[index]));
        EXPECT_EQ(Cell("Cursors", i, 3), QString::number(r.b[index]));
    }

    // Samples 1024 and 2048: 100 ms apart, 10 Hz.
    window_->SetCursor(0, 100.0);
    window_->SetCursor(1, 200.0);
    EXPECT_EQ(Cell("Cursors", 2, 0), "100.000");
    EXPECT_EQ(Cell("Cursors", 2, 1), QString::number(r.output[2048] - r.output[1024]));
    EXPECT_EQ(Find<QLabel>("CursorDelta").text(), "Δt = 100.000 ms   1/Δt = 10.00 Hz");

    // Dragging a cursor line moves the cursor, not the time axis.
    const QCPRange range = TimeRange();
    Drag(TimePixel(100.0), TimePixel(150.0));
    EXPECT_NEAR(window_->CursorTime(0), 150.0, pixel_ms);
    EXPECT_DOUBLE_EQ(TimeRange().lower, range.lower);
    EXPECT_DOUBLE_EQ(TimeRange().upper, range.upper);

    // Past the end of the record a cursor stays on the last sample.
    window_->SetCursor(1, 5000.0);
    EXPECT_DOUBLE_EQ(window_->CursorTime(1), 8191 * 1000.0 / kRate);
}

TEST_F(ResultsWindowTest, BadInputShowsReadFailureAndKeepsWhatWasShown) {
    const Recording r;
    const std::string good = WriteResults("default.csv", r);
    ASSERT_TRUE(window_->OpenFile(good));

    std::string short_file = "Kelm Output file \r\n[SampleRate]\r\n 49\r\n[Data]\r\n";
    for (int i = 0; i < 8191; ++i) short_file += " 1, 2, 3\r\n";
    const Shown unknown_rate{"ファイルのサンプルレートのコードがレート表にありません。",
                             "ファイル読込エラー"};
    struct Case {
        std::string name;
        std::string path;
        Shown message;
    };
    const Case cases[] = {
        {"8191 data lines", WriteBytes("short.csv", short_file), kReadFailed},
        {"unknown rate code", WriteResults("rate.csv", r, 0x34), unknown_rate},
        {"no rate at all", WriteResults("zero.csv", r, 0), unknown_rate},
        {"settings file", WriteBytes("KELM.ini", short_file.substr(0, 36)), kReadFailed},
        {"missing file", Path("missing.csv"), kReadFailed},
        {"a folder", dir_.path().toStdString(), kReadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box_.shown.clear();
        EXPECT_FALSE(window_->OpenFile(c.path));
        EXPECT_EQ(box_.shown, std::vector<Shown>{c.message});
        EXPECT_EQ(window_->file_path(), good);
        EXPECT_EQ(Points(window_->time_plot(), 2), 8192);
        EXPECT_EQ(Cell("Measurements", 3, 0), "1000.00");
    }

    // Still usable: a fresh window refuses the same way, shows nothing, and opens a good file.
    ResultsWindow fresh(nullptr, box_, chooser_);
    EXPECT_FALSE(fresh.OpenFile(Path("short.csv")));
    EXPECT_FALSE(fresh.has_data());
    fresh.SetCursor(0, 1.0);  // no data: nothing to point at, nothing breaks
    fresh.ResetTimeRange();
    EXPECT_TRUE(fresh.OpenFile(good));
}

TEST_F(ResultsWindowTest, WaveformFileShowsTheOutputAlone) {
    const Recording r;
    const std::span<const int16_t> one[] = {r.output};
    ASSERT_EQ(WriteSectionFile(Path("input.csv"), {0x33, 0, 0, 0, 0, 0}, one, kFixedClock),
              WriteError::None);
    ASSERT_TRUE(window_->OpenFile(Path("input.csv")));
    EXPECT_DOUBLE_EQ(window_->sample_rate_hz(), 2560.0);
    EXPECT_EQ(Points(window_->time_plot(), 0), 8192);
    EXPECT_EQ(Points(window_->time_plot(), 1), 0);
    EXPECT_FALSE(Find<QCheckBox>("ShowA").isEnabled());
    EXPECT_EQ(Cell("Measurements", 1, 1), "—");
    EXPECT_EQ(Cell("Measurements", 4, 2), "—");
    // 1000 Hz written at 10.24 kHz and read at 2.56 kHz is 250 Hz.
    EXPECT_EQ(Cell("Measurements", 3, 0), "250.00");
}

// The distortion figures under the first six rows: a sine of whole cycles (800 in the record)
// rounded to counts, whose only flaw is the rounding: SINAD near 6.02 x bits + 1.76 dB for a full
// scale of 2 x amplitude, by the rectangular window. The rounding repeats every 256 samples, so
// its power lies on 128 bins, nine of which are harmonics. A channel absent reads "—".
TEST_F(ResultsWindowTest, MeasurementsHoldTheDistortionFigures) {
    ASSERT_TRUE(window_->OpenFile(WriteResults("default.csv", Recording(8000))));
    const auto table = Find<QTableWidget>("Measurements").model();
    auto row = [&](const char* name) {
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->headerData(r, Qt::Vertical).toString() == QString::fromUtf8(name)) return r;
        ADD_FAILURE() << name;
        return 0;
    };
    const double bits[] = {std::log2(16000.0), std::log2(4000.0), std::log2(2000.0)};
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const double sinad = Number("Measurements", row("SINAD (dB)"), c);
        EXPECT_NEAR(sinad, 6.02 * bits[c] + 1.76, 1.0);
        EXPECT_NEAR(Number("Measurements", row("ENOB (bit)"), c), bits[c], 0.1);
        EXPECT_NEAR(Number("Measurements", row("THD+N (dB)"), c),
                    -Number("Measurements", row("SINAD (dB)"), c), 0.011);
        EXPECT_LT(Number("Measurements", row("THD (dBc)"), c), -sinad - 8.0);
        EXPECT_EQ(Cell("Measurements", row("窓"), c), "矩形窓");
    }
    const Recording r;
    const std::span<const int16_t> one[] = {r.output};
    ASSERT_EQ(WriteSectionFile(Path("input.csv"), {0x31, 0, 0, 0, 0, 0}, one, kFixedClock),
              WriteError::None);
    ASSERT_TRUE(window_->OpenFile(Path("input.csv")));
    EXPECT_EQ(Cell("Measurements", row("SINAD (dB)"), 1), "—");
    EXPECT_EQ(Cell("Measurements", row("窓"), 2), "—");
    EXPECT_NE(Cell("Measurements", row("SINAD (dB)"), 0), "—");
}

TEST_F(ResultsWindowTest, ReloadsWhenTheFileIsWrittenAgain) {
    const std::string path = WriteResults("default.csv", Recording(8000));
    ASSERT_TRUE(window_->OpenFile(path));
    QTest::mouseDClick(&window_->time_plot(), Qt::LeftButton);
    window_->time_plot().xAxis->setRange(100.0, 200.0);
    window_->SetCursor(0, 150.0);

    // SAVE writes a new file and renames it over the old one.
    WriteResults("default.csv", Recording(4000));
    QTRY_COMPARE_WITH_TIMEOUT(Cell("Measurements", 2, 0), QString("8000"), 5000);
    EXPECT_DOUBLE_EQ(TimeRange().lower, 100.0);  // the view stays where it was
    EXPECT_DOUBLE_EQ(TimeRange().upper, 200.0);
    EXPECT_DOUBLE_EQ(window_->CursorTime(0), 1536 * 1000.0 / kRate);
    EXPECT_TRUE(box_.shown.empty());

    // Told of the SAVE by the main window, by a name of its own: read at once.
    WriteResults("default.csv", Recording(1000));
    window_->FileSaved(dir_.path().toStdString() + "/./default.csv");
    EXPECT_EQ(Cell("Measurements", 2, 0), "2000");
    window_->FileSaved(Path("other.csv"));  // another file: nothing happens
    EXPECT_EQ(Cell("Measurements", 2, 0), "2000");

    // And again: the watch follows the renamed file. A broken file read quietly keeps the view.
    WriteResults("default.csv", Recording(2000));
    QTRY_COMPARE_WITH_TIMEOUT(Cell("Measurements", 2, 0), QString("4000"), 5000);
    WriteBytes("default.csv", "[Data]\r\n 1\r\n");
    EXPECT_FALSE(window_->Reload());
    EXPECT_TRUE(box_.shown.empty());
    EXPECT_EQ(Cell("Measurements", 2, 0), "4000");
    EXPECT_TRUE(Find<QLabel>("FileInfo").text().contains("再読込"));
}

TEST_F(ResultsWindowTest, ExportsViewAsPngAndTableAsText) {
    ASSERT_TRUE(window_->OpenFile(WriteResults("default.csv", Recording())));

    const QString text = window_->MeasurementText();
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    // The heading, then the six measures and the eight lines of distortion figures.
    ASSERT_EQ(lines.size(), 15);
    EXPECT_EQ(lines[0], "測定値\t出力\tA\tB");
    EXPECT_EQ(lines[14], "窓\t矩形窓\t矩形窓\t矩形窓");
    EXPECT_EQ(lines[4], "主周波数 (Hz)\t1000.00\t1000.00\t1000.00");

    chooser_.script.push_back(Path("view.png"));
    QTest::mouseClick(&Find("SaveViewPng"), Qt::LeftButton);
    EXPECT_EQ(chooser_.offered.back(), "default_time.png");
    QImage image(QString::fromStdString(Path("view.png")));
    EXPECT_EQ(image.size(), window_->time_plot().size());

    Find<QTabWidget>("Views").setCurrentIndex(1);
    chooser_.script.push_back(Path("spectrum.png"));
    QTest::mouseClick(&Find("SaveViewPng"), Qt::LeftButton);
    EXPECT_EQ(QImage(QString::fromStdString(Path("spectrum.png"))).size(),
              window_->spectrum_plot().size());

    chooser_.script.push_back(Path("table.txt"));
    QTest::mouseClick(&Find("SaveMeasurements"), Qt::LeftButton);
    QFile saved(QString::fromStdString(Path("table.txt")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), text);

    QTest::mouseClick(&Find("CopyMeasurements"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), text);

    // A target in a missing folder: the write-failure message and no file.
    EXPECT_FALSE(window_->SaveMeasurements(Path("no/such/table.txt")));
    EXPECT_FALSE(window_->SaveViewPng(Path("no/such/view.png")));
    EXPECT_EQ(box_.shown,
              (std::vector<Shown>{{"測定値ファイルの書込に失敗しました。", "ファイル書込エラー"},
                                  {"画像ファイルの書込に失敗しました。", "ファイル書込エラー"}}));
}

TEST_F(ResultsWindowTest, SpectrumWindowAndLogAxis) {
    ASSERT_TRUE(window_->OpenFile(WriteResults("default.csv", Recording())));
    QCustomPlot& spectrum = window_->spectrum_plot();
    // 1 kHz falls on a bin: both windows read 20 log10(8000) there.
    auto peak_db = [&] {
        auto* tracer = qobject_cast<QCPItemTracer*>(spectrum.item(0));
        tracer->updatePosition();
        return tracer->position->value();
    };
    EXPECT_NEAR(peak_db(), 20 * std::log10(8000.0), 0.01);
    Find<QComboBox>("SpectrumWindow").setCurrentIndex(1);
    EXPECT_NEAR(peak_db(), 20 * std::log10(8000.0), 0.01);

    Find<QCheckBox>("LogFrequency").setChecked(true);
    EXPECT_EQ(spectrum.xAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(Points(spectrum, 0), 4096);  // no 0 Hz on a logarithmic axis
    EXPECT_GT(spectrum.xAxis->range().lower, 0.0);
    Find<QCheckBox>("LogFrequency").setChecked(false);
    EXPECT_EQ(spectrum.xAxis->scaleType(), QCPAxis::stLinear);
    EXPECT_EQ(Points(spectrum, 0), 4097);
}

// Volts = gain x counts + offset: the output 10 V at code 32767, A and B each their own.
constexpr double kOutputVolts = 10.0;
const InputsCalibration kInputs{.rate_hz = kRate,
                                .made = "2026-12-14 09:00:00",
                                .a_gain = 0.002,
                                .a_offset = -0.25,
                                .b_gain = 0.004,
                                .b_offset = 0.5};

TEST_F(ResultsWindowTest, ShowsVoltsWhenCalibratedAndCountsAtTheSwitch) {
    ASSERT_EQ(WriteOutputCalibration(OutputCalibrationPath(), {kOutputVolts, "2026-12-14"}), "");
    ASSERT_EQ(WriteInputsCalibration(InputsCalibrationPath("10.24"), kInputs), "");
    const Recording r;
    ASSERT_TRUE(window_->OpenFile(WriteResults("default.csv", r)));
    auto& volts = Find<QCheckBox>("ShowVolts");
    EXPECT_TRUE(volts.isEnabled());
    EXPECT_TRUE(volts.isChecked());
    EXPECT_TRUE(Find<QLabel>("CalibrationNote").text().contains("2026-12-14 09:00:00"));
    // ×4 has no meaning in volts: every channel is on one scale already.
    EXPECT_FALSE(Find<QCheckBox>("ScaleInputs").isEnabled());

    QCustomPlot& time = window_->time_plot();
    auto sample = [&](int graph, int i) {
        return (time.graph(graph)->data()->constBegin() + i)->value;
    };
    EXPECT_DOUBLE_EQ(sample(0, 3), r.output[3] * kOutputVolts / 32767);
    EXPECT_DOUBLE_EQ(sample(1, 3), 0.002 * r.a[3] - 0.25);
    EXPECT_DOUBLE_EQ(sample(2, 3), 0.004 * r.b[3] + 0.5);
    EXPECT_EQ(TimeUnit(), "電圧 (V)");
    EXPECT_LT(time.yAxis->range().upper, 20.0);  // the axis spans the volts, not the counts

    // The levels in volts: A's mean is its offset, the output's p-p 16000 codes.
    for (int row = 0; row < 3; ++row) EXPECT_TRUE(RowName(row).endsWith("(V)")) << row;
    EXPECT_NEAR(Number("Measurements", 0, 1), -0.25, 1e-5);
    EXPECT_NEAR(Number("Measurements", 2, 0), 16000 * kOutputVolts / 32767, 2e-3);
    // B against A in volts: B is half of A in counts, but each of its counts twice the volts.
    EXPECT_NEAR(Number("Measurements", 4, 2), 0.0, 0.02);
    EXPECT_TRUE(window_->MeasurementText().contains("\n平均 (V)\t"));
    window_->SetCursor(0, 3 * 1000.0 / kRate);
    EXPECT_NEAR(Number("Cursors", 0, 3), 0.004 * r.b[3] + 0.5, 1e-5);
    EXPECT_TRUE(window_->spectrum_plot().yAxis->label().contains("dBV"));

    // Back to counts, kept when the file is read again.
    volts.setChecked(false);
    EXPECT_DOUBLE_EQ(sample(1, 3), r.a[3]);
    EXPECT_EQ(TimeUnit(), "値 (カウント)");
    EXPECT_EQ(RowName(0), "平均 (カウント)");
    EXPECT_EQ(Cell("Cursors", 0, 3), QString::number(r.b[3]));
    EXPECT_TRUE(Find<QCheckBox>("ScaleInputs").isEnabled());
    ASSERT_TRUE(window_->Reload());
    EXPECT_FALSE(volts.isChecked());
    EXPECT_TRUE(box_.shown.empty());
}

TEST_F(ResultsWindowTest, WithoutAUsableCalibrationCountsAndTheNoteSaysWhy) {
    const std::string path = WriteResults("default.csv", Recording());
    ASSERT_TRUE(window_->OpenFile(path));
    auto& volts = Find<QCheckBox>("ShowVolts");
    EXPECT_FALSE(volts.isEnabled());
    EXPECT_FALSE(volts.isChecked());
    EXPECT_EQ(TimeUnit(), "値 (カウント)");
    EXPECT_EQ(RowName(2), "p-p (カウント)");
    EXPECT_TRUE(Find<QLabel>("CalibrationNote").text().contains("校正がない"));

    // A calibration of another rate never applies; a damaged file is named with its fault.
    ASSERT_EQ(WriteOutputCalibration(OutputCalibrationPath(), {kOutputVolts, "2026-12-14"}), "");
    InputsCalibration other = kInputs;
    other.rate_hz = 20480;
    ASSERT_EQ(WriteInputsCalibration(InputsCalibrationPath("10.24"), other), "");
    ASSERT_TRUE(window_->OpenFile(path));
    EXPECT_FALSE(volts.isEnabled());
    const QString note = Find<QLabel>("CalibrationNote").text();
    EXPECT_TRUE(note.contains("inputs-10.24kHz.txt") && note.contains("20480"))
        << note.toStdString();
    std::ofstream(OutputCalibrationPath(), std::ios::binary | std::ios::trunc)
        << "format = kelm-calibration 1\n";
    ASSERT_TRUE(window_->OpenFile(path));
    EXPECT_TRUE(Find<QLabel>("CalibrationNote").text().contains("output.txt"));
    EXPECT_EQ(TimeUnit(), "値 (カウント)");
    EXPECT_TRUE(box_.shown.empty());
}

// The program's box has no parent of its own: a window's box stands over that window, not over
// whichever window is in use when the message comes.
TEST_F(ResultsWindowTest, AMessageStandsOverItsOwnWindowWhicheverIsInUse) {
    ASSERT_FALSE(window_->OpenFile(Path("missing.csv")));
    EXPECT_EQ(box_.over, std::vector<QWidget*>{window_.get()});

    QtMessageBox program_box;
    ResultsWindow window(nullptr, program_box, chooser_);
    window.show();
    QWidget other;
    other.show();
    other.activateWindow();
    QWidget* parent = nullptr;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&parent] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            parent = box->parentWidget();
            box->close();
        }
    });
    poll.start(20);
    EXPECT_FALSE(window.OpenFile(Path("missing.csv")));
    EXPECT_EQ(parent, &window);
}

}  // namespace
}  // namespace kelm
