/*
 * Runs a frequency-response measurement from the window's inputs and shows the result on the plot,
 * the cursor readout, the summary and the outcome line; it also takes reference curves, limit
 * masks and results files and exports the shown curve as CSV or the front plot as PNG. Start
 * validates the inputs in ReadRequest, clears the old curve and hands MeasureFrequencyResponse to
 * worker_, whose progress callbacks post ShowProgress and ShowAverageProgress back and stop the
 * run once cancel_requested_ is set. Finish then stores the curve in measured_response_, redraws
 * and emits runFinished. Files arrive through the chooser, the recent-files menu or a drop, and
 * OpenDroppedFile sorts them by their first line. last_path_ is shared by opening and saving, so a
 * save is proposed next to the last file chosen.
 */
#include "control/bode_window.h"

#include "control/bode_curves_panel.h"
#include "control/bode_plot.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTime>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <sstream>
#include <system_error>
#include <utility>

#include "files/atomic_text_file.h"
#include "files/response_csv.h"
#include "files/sample_rate_table.h"
#include "session/results_analysis.h"
#include "session/session_messages.h"
#include "ui/recent_files.h"
#include "ui/window_placement.h"

namespace kelm {

namespace {

// Only marked for translation here; the context must match the class so that tr(kTitle) in the
// constructor finds the translation.
constexpr const char* kTitle = QT_TRANSLATE_NOOP("kelm::BodeWindow", "周波数応答");
// A reference export larger than this is no export of this window (a few thousand points at most).
constexpr std::uintmax_t kMaxReferenceBytes = 16 * 1024 * 1024;

// The C locale keeps '.' as the decimal point whatever the system locale is; empty text, text that
// is not a number, and infinities or NaN all give nothing.
std::optional<double> ReadNumber(const QLineEdit* edit) {
    bool ok = false;
    const double value = QLocale::c().toDouble(edit->text().trimmed(), &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Reads a whole small regular file; empty with a reason otherwise (a folder or a device such
// as /dev/zero is refused before any read).
std::optional<std::string> ReadSmallFile(const std::string& path) {
    // The error_code overloads keep a missing or unreadable path from throwing: is_regular_file is
    // then false and the read is refused.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // The size is checked before the file is opened, so a file over 16 MiB is never read.
    if (ec || size > kMaxReferenceBytes) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    // Streams the whole file at once; an empty file gives an empty string, which the caller's
    // parser then judges.
    text << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return text.str();
}

}  // namespace

// make_wait_ is called once per run, in Start, with the address of cancel_requested_, so the wait
// given to the worker can see a cancel.
BodeWindow::BodeWindow(MeasurementSession& session, MessageBox& box, FileChooser& chooser,
                       QWidget* parent)
    : QWidget(parent, Qt::Window),
      session_(session),
      box_(box, this),
      chooser_(chooser),
      make_wait_([](const CancelToken* cancel) { return SleepingWait(cancel); }) {
    setObjectName("BodeWindow");
    setWindowTitle(tr(kTitle));
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    // BuildInputs must run first: it creates the "inputs" widget found on the next line, and also
    // readout_ and summary_, which are added below.
    BuildInputs();
    layout->addWidget(findChild<QWidget*>("inputs"));
    layout->addWidget(BuildResponseOptions());
    // Stretch 1 gives the curve views all the spare height.
    layout->addWidget(BuildCurveViews(), 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(readout_, 1);
    bottom->addWidget(summary_, 1);
    layout->addLayout(bottom);
    // What the last export did, in whole sentences.
    outcome_ = new QLabel(this);
    outcome_->setObjectName("outcome");
    outcome_->setWordWrap(true);
    layout->addWidget(outcome_);
    WindowPlacement::Apply(*this, QSize(900, 700), objectName());
    // Draws the empty state; every widget Redraw reads must exist by now.
    Redraw();
}

BodeWindow::~BodeWindow() {
    // The run borrows the session and posts to this window: end it before either goes (the
    // worker waits for it as it goes).
    cancel_requested_ = true;
}

void BodeWindow::BuildInputs() {
    auto* inputs = new QWidget(this);
    inputs->setObjectName("inputs");
    auto* grid = new QGridLayout(inputs);
    grid->setContentsMargins(0, 0, 0, 0);

    // Each entry carries its rate code as item data, which ReadRequest reads back with
    // currentData.
    rate_ = new QComboBox(inputs);
    rate_->setObjectName("sampleRate");
    for (const SampleRateEntry& entry : SampleRateTable) {
        rate_->addItem(QString::fromUtf8(entry.text.data(), static_cast<int>(entry.text.size())),
                       entry.code);
    }
    // Selects the entry whose text is exactly "10.24"; without such an entry the first item stays
    // selected.
    rate_->setCurrentText("10.24");
    lower_ = new QLineEdit("20", inputs);
    lower_->setObjectName("lowerFrequency");
    upper_ = new QLineEdit("4000", inputs);
    upper_->setObjectName("upperFrequency");
    points_ = new QSpinBox(inputs);
    points_->setObjectName("points");
    points_->setRange(1, 4095);
    points_->setValue(40);
    amplitude_ = new QLineEdit("20000", inputs);
    amplitude_->setObjectName("amplitude");
    mode_ = new QComboBox(inputs);
    mode_->setObjectName("mode");
    mode_->addItem(tr("一括 (マルチサイン)"), static_cast<int>(analysis::StimulusMode::Single));
    mode_->addItem(tr("ステップ (1点ずつ)"), static_cast<int>(analysis::StimulusMode::Stepped));
    loops_ = new QSpinBox(inputs);
    loops_->setObjectName("loopCount");
    loops_->setRange(2, 255);  // the first pass settles the circuit; a later one is kept
    loops_->setValue(2);

    // Labels are only marked here and translated in the loop below; the loop leaves column equal
    // to the number of fields, which the button row spans.
    const std::pair<const char*, QWidget*> fields[] = {
        {QT_TR_NOOP("サンプルレート (kHz)"), rate_},
        {QT_TR_NOOP("下限周波数 (Hz)"), lower_},
        {QT_TR_NOOP("上限周波数 (Hz)"), upper_},
        {QT_TR_NOOP("点数"), points_},
        {QT_TR_NOOP("振幅"), amplitude_},
        {QT_TR_NOOP("方式"), mode_},
        {QT_TR_NOOP("ループ回数"), loops_},
    };
    int column = 0;
    for (const auto& [label, field] : fields) {
        grid->addWidget(new QLabel(tr(label), inputs), 0, column);
        grid->addWidget(field, 1, column);
        ++column;
    }

    start_ = new QPushButton(tr("測定開始"), inputs);
    start_->setObjectName("start");
    cancel_ = new QPushButton(tr("中止"), inputs);
    cancel_->setObjectName("cancel");
    cancel_->setEnabled(false);
    reference_button_ = new QPushButton(tr("参照曲線読込み"), inputs);
    reference_button_->setObjectName("loadReference");
    analyze_button_ = new QPushButton(tr("結果ファイル解析"), inputs);
    analyze_button_->setObjectName("analyzeResults");
    export_csv_ = new QPushButton(tr("CSV出力"), inputs);
    export_csv_->setObjectName("exportCsv");
    export_png_ = new QPushButton(tr("PNG出力"), inputs);
    export_png_->setObjectName("exportPng");
    // Files read before: a results file to analyse, or an export as the reference.
    auto* recent = new QPushButton(tr("最近のファイル"), inputs);
    recent->setObjectName("recentFiles");
    auto* recent_menu = new QMenu(recent);
    recent->setMenu(recent_menu);
    // Keyed by objectName, set in the constructor before BuildInputs runs. A chosen entry goes
    // through OpenDroppedFile, so it is sorted by its first line just as a dropped file is.
    recent_files_ = new RecentFiles(
        objectName(), *recent_menu, [this](const std::string& path) { OpenDroppedFile(path); },
        this);
    progress_ = new QProgressBar(inputs);
    progress_->setObjectName("progress");
    // A range of 0 to 1 at value 0 shows an empty bar until Start sets the run's range.
    progress_->setRange(0, 1);
    progress_->setValue(0);

    auto* buttons = new QHBoxLayout;
    for (QWidget* w :
         std::initializer_list<QWidget*>{start_, cancel_, progress_, analyze_button_,
                                         reference_button_, recent, export_csv_, export_png_}) {
        // Only the progress bar stretches; the buttons keep their natural width.
        buttons->addWidget(w, w == progress_ ? 1 : 0);
    }
    grid->addLayout(buttons, 2, 0, 1, column);

    connect(start_, &QPushButton::clicked, this, &BodeWindow::Start);
    connect(cancel_, &QPushButton::clicked, this, &BodeWindow::Cancel);
    connect(reference_button_, &QPushButton::clicked, this, &BodeWindow::LoadReference);
    connect(analyze_button_, &QPushButton::clicked, this, &BodeWindow::AnalyzeResultsFile);
    connect(export_csv_, &QPushButton::clicked, this, &BodeWindow::ExportCsv);
    connect(export_png_, &QPushButton::clicked, this, &BodeWindow::ExportPng);

    readout_ = new QLabel(this);
    readout_->setObjectName("cursorReadout");
    summary_ = new QLabel(this);
    summary_->setObjectName("summary");
    summary_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// Shows a message and gives nothing on the first failing check: both frequencies first, then the
// amplitude, then CheckStimulusRequest on the whole stimulus. An unknown rate code gives a sample
// rate of 0, which is left for CheckStimulusRequest to reject. averages is left for the caller to
// set.
std::optional<FrequencyResponseRequest> BodeWindow::ReadRequest() {
    FrequencyResponseRequest request;
    request.rate_code = static_cast<int16_t>(rate_->currentData().toInt());
    request.loop_count = static_cast<int16_t>(loops_->value());
    const SampleRateEntry* rate = SampleRateByCode(request.rate_code);
    const std::optional<double> lower = ReadNumber(lower_);
    const std::optional<double> upper = ReadNumber(upper_);
    const std::optional<double> amplitude = ReadNumber(amplitude_);
    if (!lower || !upper) {
        ShowMessage(box_, MessageId::BadFrequencyRange);
        return std::nullopt;
    }
    if (!amplitude) {
        ShowMessage(box_, MessageId::BadPeakAmplitude);
        return std::nullopt;
    }
    request.stimulus = {.sample_rate_hz = rate != nullptr ? rate->hertz : 0.0,
                        .lower_hz = *lower,
                        .upper_hz = *upper,
                        .points = points_->value(),
                        .amplitude = *amplitude,
                        .mode = static_cast<analysis::StimulusMode>(mode_->currentData().toInt())};
    const analysis::StimulusProblem problem = analysis::CheckStimulusRequest(request.stimulus);
    if (problem == analysis::StimulusProblem::None) return request;
    ShowMessage(box_, analysis::MessageIdFor(problem));
    return std::nullopt;
}

void BodeWindow::Start() {
    if (busy()) return;
    std::optional<FrequencyResponseRequest> request = ReadRequest();
    if (!request) return;
    // Set after ReadRequest because the averages box is not one of the fields it reads.
    request->averages = averages_->value();
    if (!CalibrationUsableFor(*request)) return;
    stepped_run_ = request->stimulus.mode == analysis::StimulusMode::Stepped;
    run_averages_ = request->averages;
    busy_line_ = tr("一括で測定しています。");
    average_text_.clear();
    cancel_requested_ = false;
    // A multisine run is one step; a stepped run has one step per point, e.g. 40 points give a
    // progress range of 0 to 40.
    const int total =
        request->stimulus.mode == analysis::StimulusMode::Single ? 1 : request->stimulus.points;
    progress_->setRange(0, total);
    progress_->setValue(0);
    response_rate_hz_ = request->stimulus.sample_rate_hz;
    response_rate_code_ = request->rate_code;
    // The curve of the last run goes at once, so that no one reads it as the new one.
    response_ = {};
    measured_response_ = {};
    response_calibrated_ = false;
    Redraw();
    step_frequencies_.clear();
    // The frequency of each stimulus bin, so that ShowProgress can name the point being measured.
    for (const int bin : analysis::StimulusBins(request->stimulus)) {
        step_frequencies_.push_back(analysis::BinFrequencyHz(bin, response_rate_hz_));
    }
    run_clock_.start();
    ShowProgress(0, total);
    SetBusy(true);
    RecordingWait wait = make_wait_(&cancel_requested_);
    // Shared because the worker function fills the run and the completion function moves it out;
    // both hold the same object.
    auto run = std::make_shared<FrequencyResponseRun>();
    worker_.Start(
        [this, run, request = *request, wait = std::move(wait)] {
            *run = MeasureFrequencyResponse(
                session_, request, wait,
                [this](int done, int total) {
                    // The callbacks run inside the worker's function, so widgets are touched only
                    // through worker_.Post; returning false asks MeasureFrequencyResponse to stop.
                    worker_.Post([this, done, total] { ShowProgress(done, total); });
                    return !cancel_requested_.load();
                },
                &cancel_requested_,
                [this](int average, int averages) {
                    worker_.Post(
                        [this, average, averages] { ShowAverageProgress(average, averages); });
                    return !cancel_requested_.load();
                });
        },
        [this, run] { Finish(std::move(*run)); });
}

void BodeWindow::ShowProgress(int done, int total) {
    progress_->setValue(done);
    // A single-step run, or a frequency list that does not match the count, gets only the general
    // line, and the index below is never out of range. That line is cleared once done reaches
    // total.
    if (total <= 1 || step_frequencies_.size() != static_cast<std::size_t>(total)) {
        ShowOutcome(done < total ? tr("一括で測定しています。") : QString());
        return;
    }
    if (done >= total) return;
    QString line = tr("%1 / %2 点目、%3 Hz を測定しています。")
                       .arg(done + 1)
                       .arg(total)
                       .arg(step_frequencies_[static_cast<std::size_t>(done)], 0, 'f', 1);
    // The time left, from the pace of the points measured so far.
    if (done > 0) {
        // run_clock_ gives milliseconds. E.g. 10 of 40 points in 20 s give 2 s a point, so the 30
        // left read as about 60 s.
        const double seconds_per_point = run_clock_.elapsed() / 1000.0 / done;
        line +=
            tr("残り約 %1 秒です。").arg(std::ceil(seconds_per_point * (total - done)), 0, 'f', 0);
    }
    ShowOutcome(line + average_text_);
}

// Only sets the flag; the next callback returns false, the run ends as Cancelled, and Finish
// re-enables the inputs.
void BodeWindow::Cancel() { cancel_requested_ = true; }

// Runs with the finished run and turns the inputs back on before anything else. The point counts
// shown are read from response_ after ShowMeasuredResponse has run. Every outcome ends in Redraw
// and runFinished, failures included.
void BodeWindow::Finish(FrequencyResponseRun run) {
    SetBusy(false);
    ShowOutcome(QString());
    switch (run.error) {
        case RunError::None:
            measured_response_ = std::move(run.response);
            ShowMeasuredResponse();
            response_name_ = tr("測定 %1").arg(QTime::currentTime().toString("HH:mm:ss"));
            progress_->setValue(progress_->maximum());
            ShowOutcome(run_averages_ > 1
                            ? tr("%1 点を測定しました（平均 %2 回）。")
                                  .arg(response_.points.size())
                                  .arg(run.averaged)
                            : tr("%1 点を測定しました。").arg(response_.points.size()));
            break;
        case RunError::Cancelled:
            // What was averaged so far stays: the last point's mean of fewer recordings.
            measured_response_ = std::move(run.response);
            ShowMeasuredResponse();
            response_name_ = tr("測定 %1").arg(QTime::currentTime().toString("HH:mm:ss"));
            if (run_averages_ > 1 && run.averaged > 0) {
                ShowOutcome((stepped_run_
                                 ? tr("中止しました（%1 点を測定済み、最後の点は平均 %2 "
                                      "/ %3 回）。")
                                 : tr("中止しました（%1 点を測定済み、平均 %2 / %3 回）。"))
                                .arg(response_.points.size())
                                .arg(run.averaged)
                                .arg(run_averages_));
            } else {
                ShowOutcome(tr("中止しました（%1 点を測定済み）。").arg(response_.points.size()));
            }
            break;
        case RunError::Session: {
            const UserMessage message = MessageFor(run.session.error);
            // A session error with no text shows no box.
            if (message.text != nullptr) box_.Show(message.text, message.title);
            break;
        }
        case RunError::LoopCount:
            ShowMessage(box_, MessageId::BadLoopCount);
            break;
        case RunError::RateCode:
        // These three share one message, the frequency-range one.
        case RunError::Stimulus:
        case RunError::Averages:  // the 平均回数 box holds 1 to analysis::kMaxAverages
            ShowMessage(box_, MessageId::BadFrequencyRange);
            break;
    }
    Redraw();
    emit runFinished();
}

// Only the cancel button is enabled while busy; the reference, recent-files and export buttons
// stay usable during a run, while analysing a results file is blocked here and in OpenDroppedFile.
void BodeWindow::SetBusy(bool busy) {
    start_->setEnabled(!busy);
    cancel_->setEnabled(busy);
    for (QWidget* w : std::initializer_list<QWidget*>{rate_, lower_, upper_, points_, amplitude_,
                                                      mode_, loops_, analyze_button_,
                                                      use_calibration_, calibrate_, averages_}) {
        w->setEnabled(!busy);
    }
    emit busyChanged(busy);
}

void BodeWindow::Redraw() {
    DrawCurves();
    ShowSummary();
}

// Parts on one line are joined with three spaces; the response figures start a new line.
void BodeWindow::ShowSummary() {
    QString summary;
    if (response_.minus_3db_hz) {
        summary += QString("-3 dB: %1 Hz").arg(*response_.minus_3db_hz, 0, 'f', 1);
    }
    // The first-order fit unless the second is chosen (ResponseFiguresText).
    if (response_.fit && fit_order_->currentIndex() == 0) {
        if (!summary.isEmpty()) summary += "   ";
        summary += tr("近似: 遮断 %1 Hz, DCゲイン %2 dB, 残差 %3 %")
                       .arg(response_.fit->corner_hz, 0, 'f', 1)
                       .arg(20.0 * std::log10(std::abs(response_.fit->dc_gain)), 0, 'f', 2)
                       .arg(100.0 * response_.fit->residual, 0, 'f', 2);
    }
    int flagged = 0;
    for (const analysis::ResponsePoint& p : response_.points) flagged += p.flagged ? 1 : 0;
    if (flagged > 0)
        summary += QStringLiteral("   ") + tr("SN比20 dB未満: %1点 (白丸)").arg(flagged);
    if (const QString figures = ResponseFiguresText(); !figures.isEmpty()) {
        summary += (summary.isEmpty() ? "" : "\n") + figures;
    }
    if (const QString mask = MaskSummary(); !mask.isEmpty()) {
        summary += (summary.isEmpty() ? "" : "   ") + mask;
    }
    summary_->setText(summary);
}

QString BodeWindow::ReadoutAt(double frequency_hz) const {
    const auto& points = response_.points;
    // !(x > 0) also turns away NaN, whose logarithm below would not compare.
    if (points.empty() || !(frequency_hz > 0)) return {};
    // Nearest on the logarithmic axis.
    const auto nearest = std::min_element(
        points.begin(), points.end(),
        [frequency_hz](const analysis::ResponsePoint& a, const analysis::ResponsePoint& b) {
            // Compares log ratios, so at 145 Hz between points at 100 and 200 Hz the 200 Hz point
            // wins (0.32 against 0.37), while linear distance would pick 100 Hz. On a tie
            // min_element keeps the earlier point.
            return std::abs(std::log(a.frequency_hz / frequency_hz)) <
                   std::abs(std::log(b.frequency_hz / frequency_hz));
        });
    return tr("%1 Hz: ゲイン %2 dB, 位相 %3°, 群遅延 %4 ms, SN比 %5 dB%6")
               .arg(nearest->frequency_hz, 0, 'f', 2)
               .arg(nearest->gain_db, 0, 'f', 3)
               .arg(nearest->phase_deg, 0, 'f', 2)
               .arg(nearest->group_delay_s * 1e3, 0, 'f', 4)
               .arg(nearest->snr_db, 0, 'f', 1)
               .arg(nearest->flagged ? tr(" (SN比不足)") : QString()) +
           ImpedanceReadout(*nearest);
}

void BodeWindow::OnPlotMouseMove(QMouseEvent* event) {
    const double x = plot_->FrequencyAt(event->position().x());
    readout_->setText(ReadoutAt(x));
    // A frequency that is not positive removes the cursor, just as ReadoutAt gives an empty
    // readout for it.
    plot_->PlaceCursor(x > 0 ? std::optional(x) : std::nullopt);
}

// A cancelled chooser and an empty path both give nothing; last_path_ changes only for a non-empty
// choice.
std::optional<std::string> BodeWindow::ChooseFile() {
    std::optional<std::string> chosen = chooser_.Choose(last_path_);
    if (chosen && !chosen->empty()) last_path_ = *chosen;
    if (chosen && chosen->empty()) return std::nullopt;
    return chosen;
}

void BodeWindow::LoadReference() {
    if (const std::optional<std::string> chosen = ChooseFile()) LoadReferenceFile(*chosen);
}

// An unreadable file reports just the path, and a parse problem adds the parser's reason on a
// second line. The reference is named after the file's stem, e.g. "/data/ref.csv" gives "ref", and
// it enters the recent list only when loaded.
bool BodeWindow::LoadReferenceFile(const std::string& path) {
    const std::optional<std::string> text = ReadSmallFile(path);
    ResponseCsv csv;
    if (text) csv = ParseResponseCsv(*text);
    if (!text || !csv.problem.empty()) {
        ShowMessage(box_, MessageId::DataFileRead,
                    csv.problem.empty() ? path : path + "\n" + csv.problem);
        return false;  // the reference shown stays
    }
    recent_files_->Add(path);
    // Drawn at once: the panel says its curves changed.
    curves_->AddReference(QString::fromStdString(std::filesystem::path(path).stem().string()),
                          std::move(csv.points));
    return true;
}

void BodeWindow::AnalyzeResultsFile() {
    if (busy()) return;
    if (const std::optional<std::string> chosen = ChooseFile()) AnalyzeResults(*chosen);
}

// LoopCountOne and PartialMemory ask first; on yes the file is read again with transient_ok set
// and the rate left to the file, and that second result goes through the checks below.
void BodeWindow::AnalyzeResults(const std::string& path) {
    ResultsAnalysis analysis = kelm::AnalyzeResultsFile(path);
    // A recording not in steady state is the user's call: say what is off and go on on yes.
    if (analysis.error == ResultsAnalysisError::LoopCountOne ||
        analysis.error == ResultsAnalysisError::PartialMemory) {
        if (!AskMessage(box_, QuestionFor(analysis.error), FillValue(analysis))) return;
        analysis = kelm::AnalyzeResultsFile(path, {.rate_hz = std::nullopt, .transient_ok = true});
    }
    if (analysis.error == ResultsAnalysisError::Read) {
        ShowMessage(box_, MessageId::DataFileRead, path + "\n" + ReadDetail(analysis.read));
        return;  // the curve shown stays
    }
    if (!analysis.ok()) {
        ShowMessage(box_, MessageIdFor(analysis.error), path);
        return;
    }
    // The curve shown stays when the calibration of the file's rate cannot be used.
    bool calibrated = false;
    // Returns before any state changes, so the curve, rate and name shown all stay as they were.
    if (!CalibratedCurve(analysis.response, analysis.settings.SampleRateCode, calibrated)) return;
    measured_response_ = std::move(analysis.response);
    response_rate_hz_ = analysis.rate_hz;
    response_rate_code_ = analysis.settings.SampleRateCode;
    ShowMeasuredResponse();
    response_name_ = QString::fromStdString(std::filesystem::path(path).stem().string());
    recent_files_->Add(path);
    Redraw();
}

// E.g. a last path of "/data/run1.csv" proposes "/data/bode.csv"; with no last path the proposal
// is just the bare name.
std::optional<std::string> BodeWindow::ChooseFileToSave(const std::string& name) {
    // Proposed in the folder of the last file chosen, or in the current folder.
    const std::filesystem::path folder = std::filesystem::path(last_path_).parent_path();
    std::optional<std::string> chosen = chooser_.ChooseToSave((folder / name).string());
    if (!chosen || chosen->empty()) return std::nullopt;
    last_path_ = *chosen;
    return chosen;
}

void BodeWindow::ShowOutcome(const QString& line) { outcome_->setText(line); }

// rfind(header, 0) == 0 tests for the header at the very start. The response header is tried
// before the mask header. A file that cannot be read also goes to AnalyzeResults, and during a run
// such a file is ignored without a message.
void BodeWindow::OpenDroppedFile(const std::string& path) {
    // A curve exported from this window (its header line) is a reference; anything else is
    // taken for a results file to analyse, whose reader says why it is not one.
    const std::optional<std::string> text = ReadSmallFile(path);
    if (text && text->rfind(kResponseCsvHeader, 0) == 0) {
        LoadReferenceFile(path);
    } else if (text && text->rfind(analysis::kLimitMaskHeader, 0) == 0) {
        LoadMaskFile(path);
    } else if (!busy()) {
        AnalyzeResults(path);
    }
}

void BodeWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Anything but exactly one local file is left unaccepted, so no drop is offered.
    if (urls.size() == 1 && urls.front().isLocalFile()) event->acceptProposedAction();
}

void BodeWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return;
    event->acceptProposedAction();
    // encodeName gives the path in the file system's 8-bit encoding, which the std::string file
    // functions expect.
    OpenDroppedFile(QFile::encodeName(urls.front().toLocalFile()).toStdString());
}

void BodeWindow::ExportCsv() {
    const std::optional<std::string> chosen = ChooseFileToSave("bode.csv");
    if (!chosen) return;
    const std::string& path = *chosen;
    // Writes the points of response_, the curve shown, so an export taken mid-run holds what is
    // drawn at that moment. On failure the outcome line is cleared before the message so no
    // earlier success stays shown.
    if (!WriteWholeFile(path, FormatResponseCsv(response_.points)).ok()) {
        ShowOutcome(QString());
        ShowMessage(box_, MessageId::MeasurementsFileWrite, path);
        return;
    }
    ShowOutcome(tr("%1 点を %2 に書き出しました。")
                    .arg(response_.points.size())
                    .arg(QString::fromStdString(path)));
}

void BodeWindow::ExportPng() {
    const std::optional<std::string> chosen = ChooseFileToSave("bode.png");
    if (!chosen) return;
    const std::string& path = *chosen;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The image is first encoded into memory and then written by the same WriteWholeFile as the
    // CSV export; a failed encode or a failed write gives the same message.
    buffer.open(QIODevice::WriteOnly);
    // The plot in front: the Bode or the Nyquist plot.
    auto* shown = static_cast<QCustomPlot*>(views_->currentWidget());
    // Rendered at the widget's current size in pixels.
    const bool drawn = shown->toPixmap(shown->width(), shown->height()).save(&buffer, "PNG");
    if (!drawn || !WriteWholeFile(path, std::string_view(bytes.constData(), bytes.size())).ok()) {
        ShowOutcome(QString());
        ShowMessage(box_, MessageId::ImageFileWrite, path);
        return;
    }
    ShowOutcome(tr("図を %1 に書き出しました。").arg(QString::fromStdString(path)));
}

}  // namespace kelm
