#include "control/bode_window.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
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

namespace kelm {

namespace {

constexpr const char* kTitle = "周波数応答";
// A reference export larger than this is no export of this window (a few thousand points at most).
constexpr std::uintmax_t kMaxReferenceBytes = 16 * 1024 * 1024;

const QColor kMeasuredColor(0, 90, 200);
const QColor kReferenceColor(120, 120, 120);
const QColor kFitColor(210, 110, 0);
const QColor kMarkerColor(200, 0, 0);

std::optional<double> ReadNumber(const QLineEdit* edit) {
    bool ok = false;
    const double value = QLocale::c().toDouble(edit->text().trimmed(), &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QCPGraph* AddGraph(QCustomPlot* plot, QCPAxisRect* rect) {
    return plot->addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
}

QCPItemStraightLine* AddVerticalLine(QCustomPlot* plot, QCPAxisRect* rect, const QPen& pen) {
    auto* line = new QCPItemStraightLine(plot);
    line->setClipAxisRect(rect);
    for (QCPItemPosition* p : {line->point1, line->point2}) {
        p->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    }
    line->setPen(pen);
    line->setVisible(false);
    return line;
}

void PlaceVerticalLine(QCPItemStraightLine* line, std::optional<double> frequency_hz) {
    line->setVisible(frequency_hz.has_value());
    if (!frequency_hz) return;
    line->point1->setCoords(*frequency_hz, 0);
    line->point2->setCoords(*frequency_hz, 1);
}

// Reads a whole small regular file; empty with a reason otherwise (a folder or a device such
// as /dev/zero is refused before any read).
std::optional<std::string> ReadSmallFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxReferenceBytes) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return text.str();
}

}  // namespace

BodeWindow::BodeWindow(MeasurementSession& session, MessageBox& box, FileChooser& chooser,
                       QWidget* parent)
    : QWidget(parent, Qt::Window),
      session_(session),
      box_(box),
      chooser_(chooser),
      make_wait_([](const CancelToken* cancel) { return SleepingWait(cancel); }) {
    setObjectName("BodeWindow");
    setWindowTitle(kTitle);
    auto* layout = new QVBoxLayout(this);
    BuildInputs();
    BuildPlot();
    layout->addWidget(findChild<QWidget*>("inputs"));
    layout->addWidget(plot_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(readout_, 1);
    bottom->addWidget(summary_, 1);
    layout->addLayout(bottom);
    resize(900, 700);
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

    rate_ = new QComboBox(inputs);
    rate_->setObjectName("sampleRate");
    for (const SampleRateEntry& entry : SampleRateTable) {
        rate_->addItem(QString::fromUtf8(entry.text.data(), static_cast<int>(entry.text.size())),
                       entry.code);
    }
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
    mode_->addItem("一括 (マルチサイン)", static_cast<int>(analysis::StimulusMode::Single));
    mode_->addItem("ステップ (1点ずつ)", static_cast<int>(analysis::StimulusMode::Stepped));
    loops_ = new QSpinBox(inputs);
    loops_->setObjectName("loopCount");
    loops_->setRange(2, 255);  // the first pass settles the circuit; a later one is kept
    loops_->setValue(2);

    const std::pair<const char*, QWidget*> fields[] = {
        {"サンプルレート (kHz)", rate_},
        {"下限周波数 (Hz)", lower_},
        {"上限周波数 (Hz)", upper_},
        {"点数", points_},
        {"振幅", amplitude_},
        {"方式", mode_},
        {"ループ回数", loops_},
    };
    int column = 0;
    for (const auto& [label, field] : fields) {
        grid->addWidget(new QLabel(label, inputs), 0, column);
        grid->addWidget(field, 1, column);
        ++column;
    }

    start_ = new QPushButton("測定開始", inputs);
    start_->setObjectName("start");
    cancel_ = new QPushButton("中止", inputs);
    cancel_->setObjectName("cancel");
    cancel_->setEnabled(false);
    reference_button_ = new QPushButton("参照曲線読込み", inputs);
    reference_button_->setObjectName("loadReference");
    analyze_button_ = new QPushButton("結果ファイル解析", inputs);
    analyze_button_->setObjectName("analyzeResults");
    export_csv_ = new QPushButton("CSV出力", inputs);
    export_csv_->setObjectName("exportCsv");
    export_png_ = new QPushButton("PNG出力", inputs);
    export_png_->setObjectName("exportPng");
    progress_ = new QProgressBar(inputs);
    progress_->setObjectName("progress");
    progress_->setRange(0, 1);
    progress_->setValue(0);

    auto* buttons = new QHBoxLayout;
    for (QWidget* w :
         std::initializer_list<QWidget*>{start_, cancel_, progress_, analyze_button_,
                                         reference_button_, export_csv_, export_png_}) {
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

void BodeWindow::BuildPlot() {
    plot_ = new QCustomPlot(this);
    plot_->setObjectName("bodePlot");
    plot_->plotLayout()->clear();
    gain_rect_ = new QCPAxisRect(plot_);
    phase_rect_ = new QCPAxisRect(plot_);
    plot_->plotLayout()->addElement(0, 0, gain_rect_);
    plot_->plotLayout()->addElement(1, 0, phase_rect_);
    // One left margin for both panes, so their frequency axes line up.
    auto* margins = new QCPMarginGroup(plot_);
    gain_rect_->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    phase_rect_->setMarginGroup(QCP::msLeft | QCP::msRight, margins);

    for (QCPAxisRect* rect : {gain_rect_, phase_rect_}) {
        QCPAxis* x = rect->axis(QCPAxis::atBottom);
        x->setScaleType(QCPAxis::stLogarithmic);
        x->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
        x->setNumberFormat("g");
        x->setNumberPrecision(6);
        x->grid()->setSubGridVisible(true);
        x->setLabel("周波数 (Hz)");
    }
    // The shared frequency axis: either pane's range moves the other's.
    QCPAxis* gain_x = gain_rect_->axis(QCPAxis::atBottom);
    QCPAxis* phase_x = phase_rect_->axis(QCPAxis::atBottom);
    connect(gain_x, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), phase_x,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    connect(phase_x, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), gain_x,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    gain_rect_->axis(QCPAxis::atLeft)->setLabel("ゲイン (dB)");
    phase_rect_->axis(QCPAxis::atLeft)->setLabel("位相 (°)");

    for (auto [pane, rect] : {std::pair{&gain_, gain_rect_}, std::pair{&phase_, phase_rect_}}) {
        pane->reference = AddGraph(plot_, rect);
        pane->reference->setPen(QPen(kReferenceColor, 1.5, Qt::DashLine));
        pane->fit = AddGraph(plot_, rect);
        pane->fit->setPen(QPen(kFitColor, 1.5, Qt::DotLine));
        pane->line = AddGraph(plot_, rect);
        pane->line->setPen(QPen(kMeasuredColor, 1.5));
        pane->solid = AddGraph(plot_, rect);
        pane->solid->setLineStyle(QCPGraph::lsNone);
        pane->solid->setScatterStyle(
            QCPScatterStyle(QCPScatterStyle::ssCircle, kMeasuredColor, kMeasuredColor, 6));
        pane->hollow = AddGraph(plot_, rect);
        pane->hollow->setLineStyle(QCPGraph::lsNone);
        pane->hollow->setScatterStyle(
            QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(kMeasuredColor, 1.5), Qt::white, 8));
        pane->minus_3db = AddVerticalLine(plot_, rect, QPen(kMarkerColor, 1, Qt::DashLine));
        pane->corner = AddVerticalLine(plot_, rect, QPen(kFitColor, 1.5, Qt::DashDotLine));
        pane->cursor = AddVerticalLine(plot_, rect, QPen(Qt::black, 1, Qt::DotLine));
    }
    // The marks' names, at the top of the gain pane beside their lines.
    for (auto [label, color] :
         {std::pair{&minus_3db_label_, kMarkerColor}, std::pair{&corner_label_, kFitColor}}) {
        *label = new QCPItemText(plot_);
        (*label)->setClipAxisRect(gain_rect_);
        (*label)->position->setAxes(gain_rect_->axis(QCPAxis::atBottom),
                                    gain_rect_->axis(QCPAxis::atLeft));
        (*label)->position->setAxisRect(gain_rect_);
        (*label)->position->setTypeX(QCPItemPosition::ptPlotCoords);
        (*label)->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        (*label)->setColor(color);
        (*label)->setVisible(false);
    }
    minus_3db_label_->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    corner_label_->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    gain_.line->setName("測定");
    gain_.reference->setName("参照");
    gain_.fit->setName("1次ローパス近似");
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    for (QCPAxisRect* rect : {gain_rect_, phase_rect_}) {
        rect->setRangeDrag(Qt::Horizontal);
        rect->setRangeZoom(Qt::Horizontal);
    }
    connect(plot_, &QCustomPlot::mouseMove, this, &BodeWindow::OnPlotMouseMove);
}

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
    const std::optional<FrequencyResponseRequest> request = ReadRequest();
    if (!request) return;
    cancel_requested_ = false;
    const int total =
        request->stimulus.mode == analysis::StimulusMode::Single ? 1 : request->stimulus.points;
    progress_->setRange(0, total);
    progress_->setValue(0);
    response_rate_hz_ = request->stimulus.sample_rate_hz;
    SetBusy(true);
    RecordingWait wait = make_wait_(&cancel_requested_);
    auto run = std::make_shared<FrequencyResponseRun>();
    worker_.Start(
        [this, run, request = *request, wait = std::move(wait)] {
            *run = MeasureFrequencyResponse(
                session_, request, wait,
                [this](int done, int) {
                    worker_.Post([this, done] { progress_->setValue(done); });
                    return !cancel_requested_.load();
                },
                &cancel_requested_);
        },
        [this, run] { Finish(std::move(*run)); });
}

void BodeWindow::Cancel() { cancel_requested_ = true; }

void BodeWindow::Finish(FrequencyResponseRun run) {
    SetBusy(false);
    switch (run.error) {
        case RunError::None:
        case RunError::Cancelled:
            response_ = std::move(run.response);
            break;
        case RunError::Session: {
            const UserMessage message = MessageFor(run.session.error);
            if (message.text != nullptr) box_.Show(message.text, message.title);
            break;
        }
        case RunError::LoopCount:
            ShowMessage(box_, MessageId::BadLoopCount);
            break;
        case RunError::RateCode:
        case RunError::Stimulus:
            ShowMessage(box_, MessageId::BadFrequencyRange);
            break;
    }
    Redraw();
    emit runFinished();
}

void BodeWindow::SetBusy(bool busy) {
    start_->setEnabled(!busy);
    cancel_->setEnabled(busy);
    for (QWidget* w : std::initializer_list<QWidget*>{rate_, lower_, upper_, points_, amplitude_,
                                                      mode_, loops_, analyze_button_}) {
        w->setEnabled(!busy);
    }
    emit busyChanged(busy);
}

void BodeWindow::Redraw() {
    const auto& points = response_.points;
    QVector<double> f, gain, phase, solid_f, solid_gain, solid_phase, hollow_f, hollow_gain,
        hollow_phase;
    for (const analysis::ResponsePoint& p : points) {
        f << p.frequency_hz;
        gain << p.gain_db;
        phase << p.phase_unwrapped_deg;
        QVector<double>& to_f = p.flagged ? hollow_f : solid_f;
        to_f << p.frequency_hz;
        (p.flagged ? hollow_gain : solid_gain) << p.gain_db;
        (p.flagged ? hollow_phase : solid_phase) << p.phase_unwrapped_deg;
    }
    gain_.line->setData(f, gain, true);
    phase_.line->setData(f, phase, true);
    gain_.solid->setData(solid_f, solid_gain, true);
    phase_.solid->setData(solid_f, solid_phase, true);
    gain_.hollow->setData(hollow_f, hollow_gain, true);
    phase_.hollow->setData(hollow_f, hollow_phase, true);

    QVector<double> ref_f, ref_gain, ref_phase;
    for (const analysis::ResponsePoint& p : reference_) {
        ref_f << p.frequency_hz;
        ref_gain << p.gain_db;
        ref_phase << p.phase_unwrapped_deg;
    }
    gain_.reference->setData(ref_f, ref_gain, true);
    phase_.reference->setData(ref_f, ref_phase, true);

    // The fitted low-pass, drawn densely over the measured range; its phase follows the
    // measured unwrapping at the first point.
    QVector<double> fit_f, fit_gain, fit_phase;
    if (response_.fit && !points.empty()) {
        const double from = points.front().frequency_hz, to = points.back().frequency_hz;
        const double offset =
            points.front().phase_unwrapped_deg -
            std::arg(analysis::FirstOrderLowPassResponse(*response_.fit, from, response_rate_hz_)) *
                180.0 / std::numbers::pi;
        const double turns = 360.0 * std::round(offset / 360.0);
        double previous = 0.0, unwrap = 0.0;
        for (int i = 0; i <= 200; ++i) {
            const double x = from * std::pow(to / from, i / 200.0);
            const std::complex<double> h =
                analysis::FirstOrderLowPassResponse(*response_.fit, x, response_rate_hz_);
            const double deg = std::arg(h) * 180.0 / std::numbers::pi;
            if (i > 0) unwrap -= 360.0 * std::round((deg - previous) / 360.0);
            previous = deg;
            fit_f << x;
            fit_gain << 20.0 * std::log10(std::abs(h));
            fit_phase << deg + unwrap + turns;
        }
    }
    gain_.fit->setData(fit_f, fit_gain, true);
    phase_.fit->setData(fit_f, fit_phase, true);

    const std::optional<double> corner =
        response_.fit ? std::optional<double>(response_.fit->corner_hz) : std::nullopt;
    for (Pane* pane : {&gain_, &phase_}) {
        PlaceVerticalLine(pane->minus_3db, response_.minus_3db_hz);
        PlaceVerticalLine(pane->corner, corner);
    }
    minus_3db_label_->setVisible(response_.minus_3db_hz.has_value());
    if (response_.minus_3db_hz) {
        minus_3db_label_->setText(QString(" -3 dB %1 Hz").arg(*response_.minus_3db_hz, 0, 'f', 1));
        minus_3db_label_->position->setCoords(*response_.minus_3db_hz, 0.55);
    }
    corner_label_->setVisible(corner.has_value());
    if (corner) {
        corner_label_->setText(QString("近似の遮断 %1 Hz ").arg(*corner, 0, 'f', 1));
        corner_label_->position->setCoords(*corner, 0.45);
    }

    // Ranges: the measured and the reference curves together.
    bool any = false;
    QCPRange x_range(10, 10000);
    for (QCPGraph* g : {gain_.line, gain_.reference}) {
        bool found = false;
        const QCPRange r = g->getKeyRange(found, QCP::sdPositive);
        if (!found) continue;
        x_range =
            any ? QCPRange(std::min(x_range.lower, r.lower), std::max(x_range.upper, r.upper)) : r;
        any = true;
    }
    if (x_range.upper <= x_range.lower) x_range = QCPRange(x_range.lower / 2, x_range.lower * 2);
    gain_rect_->axis(QCPAxis::atBottom)->setRange(x_range.lower / 1.2, x_range.upper * 1.2);
    gain_rect_->axis(QCPAxis::atLeft)->rescale();
    phase_rect_->axis(QCPAxis::atLeft)->rescale();
    for (QCPAxisRect* rect : {gain_rect_, phase_rect_}) {
        QCPAxis* y = rect->axis(QCPAxis::atLeft);
        if (y->range().size() < 1) y->setRange(y->range().center() - 1, y->range().center() + 1);
        y->scaleRange(1.1, y->range().center());
    }

    QString summary;
    if (response_.minus_3db_hz) {
        summary += QString("-3 dB: %1 Hz").arg(*response_.minus_3db_hz, 0, 'f', 1);
    }
    if (response_.fit) {
        if (!summary.isEmpty()) summary += "   ";
        summary += QString("近似: 遮断 %1 Hz, DCゲイン %2 dB, 残差 %3 %")
                       .arg(response_.fit->corner_hz, 0, 'f', 1)
                       .arg(20.0 * std::log10(std::abs(response_.fit->dc_gain)), 0, 'f', 2)
                       .arg(100.0 * response_.fit->residual, 0, 'f', 2);
    }
    int flagged = 0;
    for (const analysis::ResponsePoint& p : points) flagged += p.flagged ? 1 : 0;
    if (flagged > 0) summary += QString("   SN比20 dB未満: %1点 (白丸)").arg(flagged);
    summary_->setText(summary);
    plot_->replot();
}

QString BodeWindow::ReadoutAt(double frequency_hz) const {
    const auto& points = response_.points;
    if (points.empty() || !(frequency_hz > 0)) return {};
    // Nearest on the logarithmic axis.
    const auto nearest = std::min_element(
        points.begin(), points.end(),
        [frequency_hz](const analysis::ResponsePoint& a, const analysis::ResponsePoint& b) {
            return std::abs(std::log(a.frequency_hz / frequency_hz)) <
                   std::abs(std::log(b.frequency_hz / frequency_hz));
        });
    return QString("%1 Hz: ゲイン %2 dB, 位相 %3°, 群遅延 %4 ms, SN比 %5 dB%6")
        .arg(nearest->frequency_hz, 0, 'f', 2)
        .arg(nearest->gain_db, 0, 'f', 3)
        .arg(nearest->phase_deg, 0, 'f', 2)
        .arg(nearest->group_delay_s * 1e3, 0, 'f', 4)
        .arg(nearest->snr_db, 0, 'f', 1)
        .arg(nearest->flagged ? " (SN比不足)" : "");
}

void BodeWindow::OnPlotMouseMove(QMouseEvent* event) {
    const double x = gain_rect_->axis(QCPAxis::atBottom)->pixelToCoord(event->position().x());
    readout_->setText(ReadoutAt(x));
    for (Pane* pane : {&gain_, &phase_})
        PlaceVerticalLine(pane->cursor, x > 0 ? std::optional(x) : std::nullopt);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

std::optional<std::string> BodeWindow::ChooseFile() {
    std::optional<std::string> chosen = chooser_.Choose(last_path_);
    if (chosen && !chosen->empty()) last_path_ = *chosen;
    if (chosen && chosen->empty()) return std::nullopt;
    return chosen;
}

void BodeWindow::LoadReference() {
    const std::optional<std::string> chosen = ChooseFile();
    if (!chosen) return;
    const std::string& path = *chosen;
    const std::optional<std::string> text = ReadSmallFile(path);
    ResponseCsv csv;
    if (text) csv = ParseResponseCsv(*text);
    if (!text || !csv.problem.empty()) {
        ShowMessage(box_, MessageId::DataFileRead,
                    csv.problem.empty() ? path : path + "\n" + csv.problem);
        return;  // the reference shown stays
    }
    reference_ = std::move(csv.points);
    Redraw();
}

void BodeWindow::AnalyzeResultsFile() {
    if (busy()) return;
    const std::optional<std::string> chosen = ChooseFile();
    if (!chosen) return;
    const std::string& path = *chosen;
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
    response_ = std::move(analysis.response);
    response_rate_hz_ = analysis.rate_hz;
    Redraw();
}

void BodeWindow::ExportCsv() {
    const std::optional<std::string> chosen = ChooseFile();
    if (!chosen) return;
    const std::string& path = *chosen;
    if (!WriteWholeFile(path, FormatResponseCsv(response_.points)).ok()) {
        ShowMessage(box_, MessageId::MeasurementsFileWrite, path);
    }
}

void BodeWindow::ExportPng() {
    const std::optional<std::string> chosen = ChooseFile();
    if (!chosen) return;
    const std::string& path = *chosen;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const bool drawn = plot_->toPixmap(plot_->width(), plot_->height()).save(&buffer, "PNG");
    if (!drawn || !WriteWholeFile(path, std::string_view(bytes.constData(), bytes.size())).ok()) {
        ShowMessage(box_, MessageId::ImageFileWrite, path);
    }
}

}  // namespace kelm
