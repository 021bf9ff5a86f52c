/*
 * Shows a recorded file: a results file with the output and channels A and B, or a one-column
 * waveform file with the output only. Load reads the samples and the rate code, keeps the counts
 * in channels_, and RefreshAll redraws the time plot, the spectrum tab, the measurement table and
 * the cursor table. Every shown value passes through ShownValue, which turns counts into volts
 * when a calibration is active or multiplies A and B by four when asked. A file watcher and a
 * single-shot timer reload the file after it is saved again, keeping the view and cursors when the
 * length and rate are unchanged. Mouse handlers on the time plot place, drag and reset the two
 * cursors.
 */
#include "control/results_window.h"

#include "control/spectrum_view.h"

#include <algorithm>
#include <cmath>

#include <qcustomplot.h>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "analysis/recording_figures.h"
#include "analysis/signal_measures.h"
#include "common/messages.h"
#include "control/measurement_table.h"
#include "control/units_switch.h"
#include "files/atomic_text_file.h"
#include "files/measurement_files.h"
#include "files/results_file.h"
#include "files/sample_rate_table.h"
#include "ui/recent_files.h"
#include "ui/window_placement.h"

namespace kelm {

namespace {

// Index 0 colours cursor 1, index 1 cursor 2, matching cursor_lines_ and cursor_ms_.
const QColor kCursorColours[2] = {QColor(200, 0, 200), QColor(0, 150, 150)};

// A click that moves less than this many pixels is a click, not a drag.
constexpr int kClickSlack = 3;
// A press this close to a cursor line grabs it.
constexpr double kGrabPixels = 5.0;
// The time axis never zooms in further than this many samples.
constexpr double kFewestSamplesShown = 8.0;

// The channels of a file as the viewer shows them: the output, and A and B from a results file.
struct Channels {
    std::optional<int16_t> rate_code;
    // A and B stay empty when the file came through the waveform reader.
    std::vector<int16_t> output, a, b;
};

// A results file through the results reader; a file whose data lines hold fewer values, a
// waveform file, through LOAD's reader (its first column). Empty when neither reads it whole: a
// settings file has no data section, so the results reader refuses it before LOAD's reader,
// which would take it for 8192 zeros, is asked.
std::optional<Channels> ReadChannels(const std::string& path) {
    ResultsRead results = ReadResultsFile(path);
    Channels channels;
    // Only too few columns sends the file on to the waveform reader; any other error of the
    // results reader ends in an empty result.
    if (results.result.error == ReadError::TooFewColumns) {
        const WaveformRead waveform = ReadWaveformFile(path);
        if (!waveform.result.ok()) return std::nullopt;
        channels.rate_code = waveform.rate_code;
        channels.output.assign(waveform.samples.begin(), waveform.samples.end());
        return channels;
    }
    if (!results.result.ok()) return std::nullopt;
    channels.rate_code = results.results.settings.SampleRateCode;
    channels.output = std::move(results.results.output);
    channels.a = std::move(results.results.a);
    channels.b = std::move(results.results.b);
    return channels;
}

QString Number(double value, int decimals) { return QString::number(value, 'f', decimals); }

// Every cell is created with a dash here, so SetCell can always change an existing item.
QTableWidget* Table(QWidget* parent, const QString& name, const QStringList& rows,
                    const QStringList& columns) {
    auto* table =
        new QTableWidget(static_cast<int>(rows.size()), static_cast<int>(columns.size()), parent);
    table->setObjectName(name);
    table->setVerticalHeaderLabels(rows);
    table->setHorizontalHeaderLabels(columns);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
            auto* item = new QTableWidgetItem(QStringLiteral("—"));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(r, c, item);
        }
    }
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    return table;
}

QPushButton* Button(QWidget* parent, const QString& name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

void SetCell(QTableWidget* table, int row, int column, const QString& text) {
    table->item(row, column)->setText(text);
}

// Any index other than the output and A is taken as B.
VoltsChannel ChannelOf(int channel) {
    return channel == ResultsWindow::kOutput ? VoltsChannel::Output
           : channel == ResultsWindow::kA    ? VoltsChannel::A
                                             : VoltsChannel::B;
}

}  // namespace

ResultsWindow::ResultsWindow(QWidget* parent, MessageBox& message_box, FileChooser& chooser)
    : QWidget(parent, Qt::Window), message_box_(message_box, this), chooser_(chooser) {
    setObjectName(QStringLiteral("ResultsWindow"));
    setWindowTitle(tr("測定結果表示"));
    setAcceptDrops(true);

    views_ = new QTabWidget(this);
    views_->setObjectName(QStringLiteral("Views"));
    views_->addTab(BuildTimeView(), tr("時間波形"));
    views_->addTab(BuildSpectrumView(), tr("スペクトル"));

    // The views get three fifths of the width and the side panel two fifths.
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(views_);
    splitter->addWidget(BuildSidePanel());
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    // The same shares from the start, not only on a resize: the tables' values stay readable
    // whatever the width of their row names (longer in English).
    splitter->setSizes({3000, 2000});

    // The file and channel rows are built after the splitter but laid out above it; the side
    // panel's unit handler reaches scale_inputs_, which exists only once BuildChannelRow has run.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(BuildFileRow());
    layout->addLayout(BuildChannelRow());
    layout->addWidget(splitter, 1);
    layout->addLayout(BuildExportRow());
    // Creates watcher_ and reload_timer_, which Load, Watch and FileSaved rely on.
    WatchForSaves();
    WindowPlacement::Apply(*this, QSize(1000, 680), objectName());
}

QLayout* ResultsWindow::BuildFileRow() {
    file_name_ = new QLineEdit(this);
    file_name_->setObjectName(QStringLiteral("ResultsFileName"));
    file_name_->setReadOnly(true);
    QPushButton* choose = Button(this, QStringLiteral("ChooseResultsFile"), QStringLiteral("..."));
    connect(choose, &QPushButton::clicked, this, [this] { ChooseAndOpen(); });
    QPushButton* recent = Button(this, QStringLiteral("RecentFiles"), tr("最近のファイル"));
    auto* recent_menu = new QMenu(recent);
    recent->setMenu(recent_menu);
    // The recent list is kept under the window's object name and opens a chosen entry through
    // OpenFile, with messages shown.
    recent_files_ = new RecentFiles(
        objectName(), *recent_menu, [this](const std::string& path) { OpenFile(path); }, this);
    file_info_ = new QLabel(this);
    file_info_->setObjectName(QStringLiteral("FileInfo"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("ファイル"), this));
    row->addWidget(file_name_, 1);
    row->addWidget(choose);
    row->addWidget(recent);
    row->addWidget(file_info_, 1);
    return row;
}

QLayout* ResultsWindow::BuildChannelRow() {
    // One name per channel, in the order of kChannelLooks: output, A, B.
    const char* const switch_names[kChannels] = {"ShowOutput", "ShowA", "ShowB"};
    auto* row = new QHBoxLayout;
    for (int c = 0; c < kChannels; ++c) {
        auto* box = new QCheckBox(ChannelName(kChannelLooks[c]), this);
        box->setObjectName(QString::fromLatin1(switch_names[c]));
        box->setChecked(true);
        QPalette palette = box->palette();
        palette.setColor(QPalette::WindowText, kChannelLooks[c].colour);
        box->setPalette(palette);
        // A switch only changes visibility, so nothing is recomputed.
        connect(box, &QCheckBox::toggled, this, [this] { ApplyChannelSwitches(); });
        channels_[c].show = box;
        row->addWidget(box);
    }
    scale_inputs_ = new QCheckBox(QStringLiteral("A, B ×4"), this);
    scale_inputs_->setObjectName(QStringLiteral("ScaleInputs"));
    scale_inputs_->setToolTip(tr("A と B を出力と同じ目盛りで表示します"));
    // The ×4 switch changes every shown value, so every view and table is recomputed.
    connect(scale_inputs_, &QCheckBox::toggled, this, [this] { RefreshAll(); });
    row->addWidget(scale_inputs_);
    row->addStretch(1);
    // Nothing else on screen tells that clicks set the cursors.
    auto* hint = new QLabel(
        tr("左クリック: カーソル1、右クリック: カーソル2、ダブルクリック: 全体表示"), this);
    hint->setObjectName(QStringLiteral("CursorHint"));
    row->addWidget(hint);
    return row;
}

QWidget* ResultsWindow::BuildTimeView() {
    time_plot_ = new QCustomPlot(this);
    time_plot_->setObjectName(QStringLiteral("TimePlot"));
    time_plot_->xAxis->setLabel(tr("時間 (ms)"));
    // The unit stands above the axis, read without turning the head.
    time_plot_->plotLayout()->insertRow(0);
    time_unit_ = new QCPTextElement(time_plot_, tr("値 (カウント)"));
    time_unit_->setTextFlags(Qt::AlignLeft | Qt::AlignVCenter);
    time_unit_->setObjectName(QStringLiteral("TimeUnit"));
    time_plot_->plotLayout()->addElement(0, 0, time_unit_);
    time_plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Drag and zoom act on time only; RefreshTimeData sets the vertical range.
    time_plot_->axisRect()->setRangeDrag(Qt::Horizontal);
    time_plot_->axisRect()->setRangeZoom(Qt::Horizontal);
    time_plot_->setNotAntialiasedElements(QCP::aeAll);
    time_plot_->setPlottingHint(QCP::phFastPolylines, true);
    // Graph index equals channel index; RefreshTimeData and ApplyChannelSwitches address graph(c).
    for (int c = 0; c < kChannels; ++c) {
        QCPGraph* graph = time_plot_->addGraph();
        graph->setName(ChannelName(kChannelLooks[c]));
        graph->setPen(QPen(kChannelLooks[c].colour));
    }
    for (int i = 0; i < 2; ++i) {
        auto* line = new QCPItemStraightLine(time_plot_);
        line->setPen(QPen(kCursorColours[i], 1, Qt::DashLine));
        // A straight line through (t, 0) and (t, 1) is vertical at t; SetCursor moves both points
        // together.
        line->point1->setCoords(0, 0);
        line->point2->setCoords(0, 1);
        line->setVisible(false);
        cursor_lines_[i] = line;
    }
    // Every change of the time range, by drag, zoom or setRange, is pulled back inside the record.
    connect(time_plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this] { KeepTimeRangeInside(); });
    connect(time_plot_, &QCustomPlot::mousePress, this, &ResultsWindow::OnTimePress);
    connect(time_plot_, &QCustomPlot::mouseMove, this, &ResultsWindow::OnTimeMove);
    connect(time_plot_, &QCustomPlot::mouseRelease, this, &ResultsWindow::OnTimeRelease);
    connect(time_plot_, &QCustomPlot::mouseDoubleClick, this, [this] { OnTimeDoubleClick(); });
    return time_plot_;
}

QWidget* ResultsWindow::BuildSpectrumView() {
    spectrum_ = new SpectrumView(this);
    return spectrum_;
}

QWidget* ResultsWindow::BuildSidePanel() {
    QStringList channel_columns;
    for (const ChannelLook& look : kChannelLooks) channel_columns << ChannelName(look);
    // Rows are cursor 1, cursor 2 and their difference; column 0 is the time, then one column per
    // channel.
    cursor_table_ =
        Table(this, QStringLiteral("Cursors"), {tr("カーソル1"), tr("カーソル2"), tr("差 (2−1)")},
              QStringList{tr("時間 (ms)")} + channel_columns);
    cursor_frequency_ = new QLabel(QStringLiteral("Δt —   1/Δt —"), this);
    cursor_frequency_->setObjectName(QStringLiteral("CursorDelta"));
    measurements_ = Table(this, QStringLiteral("Measurements"),
                          MeasurementRowNames(LevelUnit::Counts), channel_columns);

    auto* side = new QWidget(this);
    auto* side_layout = new QVBoxLayout(side);
    side_layout->setContentsMargins(0, 0, 0, 0);
    // Above the tables whose values it turns into volts; its note wraps, so it widens nothing.
    units_ = new UnitsSwitch(side);
    connect(units_, &UnitsSwitch::unitChanged, this, [this] {
        // Volts take precedence over the ×4 scaling in ShownValue, so the switch is usable only
        // with A present and no calibration active.
        scale_inputs_->setEnabled(Present(kA) && units_->volts() == nullptr);
        RefreshAll();
    });
    side_layout->addWidget(units_);
    side_layout->addWidget(new QLabel(tr("カーソル"), side));
    side_layout->addWidget(cursor_table_);
    side_layout->addWidget(cursor_frequency_);
    side_layout->addWidget(new QLabel(tr("測定値"), side));
    side_layout->addWidget(measurements_);
    side_layout->addStretch(1);
    return side;
}

QLayout* ResultsWindow::BuildExportRow() {
    auto* copy_image = Button(this, QStringLiteral("CopyViewImage"), tr("図をコピー"));
    connect(copy_image, &QPushButton::clicked, this, [this] { CopyViewImage(); });
    auto* save_image = Button(this, QStringLiteral("SaveViewPng"), tr("図を保存..."));
    connect(save_image, &QPushButton::clicked, this, [this] { AskAndSaveViewPng(); });
    auto* copy_table = Button(this, QStringLiteral("CopyMeasurements"), tr("表をコピー"));
    connect(copy_table, &QPushButton::clicked, this, [this] { CopyMeasurements(); });
    auto* save_table = Button(this, QStringLiteral("SaveMeasurements"), tr("表を保存..."));
    connect(save_table, &QPushButton::clicked, this, [this] { AskAndSaveMeasurements(); });
    auto* export_row = new QHBoxLayout;
    export_row->addWidget(copy_image);
    export_row->addWidget(save_image);
    export_row->addStretch(1);
    export_row->addWidget(copy_table);
    export_row->addWidget(save_table);
    return export_row;
}

void ResultsWindow::WatchForSaves() {
    // A SAVE replaces the file by renaming a new one over it; the watch then has to be set on
    // the new file, and a short pause lets a burst of changes end in one reading.
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] { OnFileChanged(); });
    reload_timer_ = new QTimer(this);
    reload_timer_->setSingleShot(true);
    // Changes closer together than 150 ms lead to one reload.
    reload_timer_->setInterval(150);
    connect(reload_timer_, &QTimer::timeout, this, [this] { Reload(); });
}

// Failures are reported in the message box.
bool ResultsWindow::OpenFile(const std::string& path) { return Load(path, false); }

// Failures are shown only in the file info label, with no box to dismiss.
bool ResultsWindow::Reload() {
    if (path_.empty()) return false;
    return Load(path_, true);
}

void ResultsWindow::FileSaved(const std::string& path) {
    if (path_.empty()) return;
    const QString saved = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    // Canonical paths match different spellings of one file; an empty canonical path, from a
    // missing file, never matches.
    if (!saved.isEmpty() && saved == QFileInfo(QString::fromStdString(path_)).canonicalFilePath()) {
        // The pending watcher reload is dropped so the file is read once, now.
        reload_timer_->stop();
        Reload();
    }
}

void ResultsWindow::ChooseAndOpen() {
    // A cancel leaves the window as it is.
    if (const std::optional<std::string> name = chooser_.Choose(path_)) OpenFile(*name);
}

void ResultsWindow::Watch(const std::string& path) {
    // At most one file is watched; all earlier paths are removed first.
    if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
    // A missing file is not added, so a failed read leaves nothing watched until the next load.
    if (!path.empty() && QFileInfo::exists(QString::fromStdString(path))) {
        watcher_->addPath(QString::fromStdString(path));
    }
}

bool ResultsWindow::Load(const std::string& path, bool quiet) {
    const std::optional<Channels> read = ReadChannels(path);
    const SampleRateEntry* rate = nullptr;
    std::optional<MessageId> problem;
    if (!read) {
        problem = MessageId::DataFileRead;
    } else if (rate = read->rate_code ? SampleRateByCode(*read->rate_code) : nullptr; !rate) {
        problem = MessageId::UnknownRateCode;
    }
    if (problem) {
        // The shown file stays watched, also when its new content failed: the next SAVE may
        // mend it.
        Watch(path_);
        if (quiet) {
            file_info_->setText(
                tr("再読込できませんでした: %1").arg(QString::fromUtf8(Message(*problem).text)));
        } else {
            ShowMessage(message_box_, *problem);
        }
        return false;
    }

    // Only files that read whole and have a known rate enter the recent list.
    recent_files_->Add(path);
    // A reload of the same file with the same rate and length keeps the view and cursors; anything
    // else starts fresh.
    const bool same_shape = path == path_ && rate->hertz == rate_hz_ &&
                            static_cast<int>(read->output.size()) == samples_;
    // Taken before the new data changes the plot.
    const QCPRange kept_range = time_plot_->xAxis->range();
    path_ = path;
    Watch(path_);
    rate_hz_ = rate->hertz;
    samples_ = static_cast<int>(read->output.size());
    const std::vector<int16_t>* rows[kChannels] = {&read->output, &read->a, &read->b};
    for (int c = 0; c < kChannels; ++c) {
        channels_[c].recorded.assign(rows[c]->begin(), rows[c]->end());
        channels_[c].show->setEnabled(Present(c));
    }
    // The calibration is looked up for the new rate before RefreshAll, so values come out in the
    // right unit.
    units_->FindCalibration(*rate);
    scale_inputs_->setEnabled(Present(kA) && units_->volts() == nullptr);

    file_name_->setText(QString::fromStdString(path));
    // Three channels when A is present, else only the output.
    file_info_->setText(tr("%1 チャンネル, %2 kHz, %3 点 (%4 ms)")
                            .arg(Present(kA) ? 3 : 1)
                            .arg(QString::number(rate_hz_ / 1000.0, 'g', 6))
                            .arg(samples_)
                            .arg(QString::number(Duration(), 'g', 6)));
    if (!same_shape) {
        cursor_ms_ = {0.0, 0.0};
        for (auto* line : cursor_lines_) line->setVisible(false);
    }
    RefreshAll();
    if (same_shape) {
        // setRange fires rangeChanged, so KeepTimeRangeInside clamps the kept range to the new
        // record.
        time_plot_->xAxis->setRange(kept_range);
    } else {
        ResetTimeRange();
    }
    time_plot_->replot();
    return true;
}

// A copy of the stored counts, each turned into the value shown.
std::vector<double> ResultsWindow::Shown(int channel) const {
    std::vector<double> values = channels_[channel].recorded;
    for (double& v : values) v = ShownValue(channel, v);
    return values;
}

// Volts come first; otherwise a count of 100 on A or B shows as 400 with the ×4 switch on.
double ResultsWindow::ShownValue(int channel, double counts) const {
    if (const VoltsScale* volts = units_->volts()) return volts->Volts(ChannelOf(channel), counts);
    return channel != kOutput && scale_inputs_->isChecked() ? 4.0 * counts : counts;
}

double ResultsWindow::Duration() const {
    // The time from the first to the last sample, at least one sample interval: 1001 samples at 10
    // kHz give 100 ms, 0 or 1 sample 0.1 ms, and no rate 1 ms.
    return rate_hz_ > 0.0 ? 1000.0 * std::max(samples_ - 1, 1) / rate_hz_ : 1.0;
}

int ResultsWindow::NearestSample(double time_ms) const {
    if (samples_ == 0) return 0;
    // Rounded to the nearest index and clamped: 0.26 ms at 10 kHz is 2.6, so sample 3.
    const double index = std::round(time_ms * rate_hz_ / 1000.0);
    return static_cast<int>(std::clamp(index, 0.0, static_cast<double>(samples_ - 1)));
}

void ResultsWindow::RefreshAll() {
    RefreshTimeData();
    RefreshSpectrum();
    RefreshMeasurements();
    RefreshCursors();
}

void ResultsWindow::RefreshTimeData() {
    QVector<double> keys(samples_);
    // Times in milliseconds, shared by all channels.
    for (int i = 0; i < samples_; ++i) keys[i] = 1000.0 * i / rate_hz_;
    double low = 0.0, high = 0.0;
    bool any = false;
    for (int c = 0; c < kChannels; ++c) {
        const std::vector<double> values = Shown(c);
        QVector<double> y(values.begin(), values.end());
        // A channel that is absent gets no keys.
        time_plot_->graph(c)->setData(Present(c) ? keys : QVector<double>(), y, true);
        // The vertical range covers every channel, hidden ones too, so switching a channel does
        // not rescale.
        for (double v : values) {
            low = any ? std::min(low, v) : v;
            high = any ? std::max(high, v) : v;
            any = true;
        }
    }
    // A little room above and below the highest and lowest sample of all channels, at least a
    // count (or a millivolt) where they are all the same.
    const bool volts = units_->volts() != nullptr;
    // Samples from -200 to 800 counts give a margin of 50 and a range of -250 to 850.
    const double margin = std::max((high - low) * 0.05, volts ? 1e-3 : 1.0);
    time_unit_->setText(volts ? tr("電圧 (V)") : tr("値 (カウント)"));
    time_plot_->yAxis->setRange(low - margin, high + margin);
    ApplyChannelSwitches();
}

void ResultsWindow::ApplyChannelSwitches() {
    for (int c = 0; c < kChannels; ++c) {
        const bool visible = Present(c) && channels_[c].show->isChecked();
        time_plot_->graph(c)->setVisible(visible);
        // The spectrum gets only the switch state; absent channels already get empty data in
        // RefreshSpectrum.
        spectrum_->SetChannelVisible(c, channels_[c].show->isChecked());
    }
    time_plot_->replot();
}

void ResultsWindow::RefreshSpectrum() {
    std::array<std::vector<double>, kChannels> shown;
    for (int c = 0; c < kChannels; ++c) {
        if (Present(c)) shown[c] = Shown(c);
    }
    spectrum_->SetChannels(std::move(shown), rate_hz_, units_->unit());
}

void ResultsWindow::RefreshMeasurements() {
    std::array<std::vector<double>, kChannels> shown;
    std::array<bool, kChannels> present{};
    for (int c = 0; c < kChannels; ++c) {
        present[c] = Present(c);
        if (present[c]) shown[c] = Shown(c);
    }
    // Absent channels go in as empty vectors, with present telling the table which columns to
    // fill.
    ShowRecordingFigures(*measurements_,
                         analysis::MeasureRecording(shown[kOutput], shown[kA], shown[kB], rate_hz_),
                         present, units_->unit());
}

void ResultsWindow::SetCursor(int cursor, double time_ms) {
    // Cursor indexes other than 0 and 1, and an empty record, are ignored.
    if (cursor < 0 || cursor > 1 || samples_ == 0) return;
    // The time snaps to the nearest sample: 0.26 ms at 10 kHz becomes 0.3 ms.
    cursor_ms_[cursor] = 1000.0 * NearestSample(time_ms) / rate_hz_;
    cursor_lines_[cursor]->point1->setCoords(cursor_ms_[cursor], 0);
    cursor_lines_[cursor]->point2->setCoords(cursor_ms_[cursor], 1);
    cursor_lines_[cursor]->setVisible(true);
    RefreshCursors();
    time_plot_->replot();
}

double ResultsWindow::CursorTime(int cursor) const {
    // Any other index reads as 0.
    return cursor >= 0 && cursor <= 1 ? cursor_ms_[cursor] : 0.0;
}

void ResultsWindow::RefreshCursors() {
    // A cursor line is visible exactly when the cursor has been placed in the current record.
    const bool placed[2] = {cursor_lines_[0]->visible(), cursor_lines_[1]->visible()};
    std::array<std::array<double, kChannels>, 2> values{};
    for (int i = 0; i < 2; ++i) {
        // NearestSample clamps, so the index is valid whenever the channel's data is read below.
        const int index = NearestSample(cursor_ms_[i]);
        SetCell(cursor_table_, i, 0, placed[i] ? Number(cursor_ms_[i], 3) : QStringLiteral("—"));
        for (int c = 0; c < kChannels; ++c) {
            const bool known = placed[i] && Present(c);
            if (known) values[i][c] = ShownValue(c, channels_[c].recorded[index]);
            SetCell(cursor_table_, i, c + 1,
                    known ? LevelText(values[i][c], units_->unit(), 0) : QStringLiteral("—"));
        }
    }
    const bool both = placed[0] && placed[1];
    // Signed, so the difference row shows direction; 1/Δt uses the magnitude, dt = -2.5 ms giving
    // 400 Hz.
    const double dt = cursor_ms_[1] - cursor_ms_[0];
    SetCell(cursor_table_, 2, 0, both ? Number(dt, 3) : QStringLiteral("—"));
    for (int c = 0; c < kChannels; ++c) {
        SetCell(cursor_table_, 2, c + 1,
                both && Present(c) ? LevelText(values[1][c] - values[0][c], units_->unit(), 0)
                                   : QStringLiteral("—"));
    }
    if (!both) {
        cursor_frequency_->setText(QStringLiteral("Δt —   1/Δt —"));
    } else if (dt == 0.0) {
        cursor_frequency_->setText(QStringLiteral("Δt = 0 ms   1/Δt —"));
    } else {
        cursor_frequency_->setText(QStringLiteral("Δt = %1 ms   1/Δt = %2 Hz")
                                       .arg(Number(dt, 3))
                                       .arg(Number(1000.0 / std::abs(dt), 2)));
    }
}

void ResultsWindow::ResetTimeRange() { time_plot_->xAxis->setRange(0.0, Duration()); }

void ResultsWindow::ReplotTime() { time_plot_->replot(QCustomPlot::rpImmediateRefresh); }

void ResultsWindow::KeepTimeRangeInside() {
    if (samples_ == 0) return;
    const double whole = Duration();
    // At 10 kHz the narrowest range is 0.8 ms; a shorter record caps it at its own length so both
    // clamps stay valid.
    const double narrowest = std::min(kFewestSamplesShown * 1000.0 / rate_hz_, whole);
    QCPRange range = time_plot_->xAxis->range();
    double size = std::clamp(range.size(), narrowest, whole);
    // The size is kept and the centre moved: [-10, 30] in a 100 ms record becomes [0, 40].
    double lower = std::clamp(range.center() - size / 2.0, 0.0, whole - size);
    const QCPRange inside(lower, lower + size);
    // setRange fires rangeChanged again; setting only on a change ends that round trip.
    if (inside.lower != range.lower || inside.upper != range.upper) {
        time_plot_->xAxis->setRange(inside);
    }
}

void ResultsWindow::OnTimePress(QMouseEvent* event) {
    // Kept for every button, so the release can tell a click from a drag.
    press_position_ = event->pos();
    dragged_cursor_.reset();
    // Only a left press can grab a cursor.
    if (event->button() != Qt::LeftButton || samples_ == 0) return;
    for (int i = 0; i < 2; ++i) {
        if (!cursor_lines_[i]->visible()) continue;
        const double x = time_plot_->xAxis->coordToPixel(cursor_ms_[i]);
        if (std::abs(x - event->pos().x()) <= kGrabPixels) {
            dragged_cursor_ = i;
            // The drag moves the cursor, not the time axis.
            time_plot_->axisRect()->setRangeDrag(Qt::Orientations());
            return;
        }
    }
}

void ResultsWindow::OnTimeMove(QMouseEvent* event) {
    if (!dragged_cursor_) return;
    SetCursor(*dragged_cursor_, time_plot_->xAxis->pixelToCoord(event->pos().x()));
}

void ResultsWindow::OnTimeRelease(QMouseEvent* event) {
    if (dragged_cursor_) {
        dragged_cursor_.reset();
        // Range drag, cut off while a cursor moved, is given back to the time axis.
        time_plot_->axisRect()->setRangeDrag(Qt::Horizontal);
        return;
    }
    if (skip_release_) {
        // The release that ends a double click places no cursor.
        skip_release_ = false;
        return;
    }
    // More than three pixels of movement was a drag of the view, so no cursor is placed.
    if ((event->pos() - press_position_).manhattanLength() > kClickSlack) return;
    const double t = time_plot_->xAxis->pixelToCoord(event->pos().x());
    if (event->button() == Qt::LeftButton) {
        // Remembers cursor 1 so a double click can undo the move made by its first click.
        cursor1_before_click_ =
            cursor_lines_[0]->visible() ? std::optional(cursor_ms_[0]) : std::nullopt;
        SetCursor(0, t);
    }
    if (event->button() == Qt::RightButton) SetCursor(1, t);
}

void ResultsWindow::OnTimeDoubleClick() {
    // The first click of the two moved cursor 1; a double click only shows the whole record.
    skip_release_ = true;
    // Cursor 1 returns to where it was, or hides again if it was not placed.
    if (cursor1_before_click_) {
        SetCursor(0, *cursor1_before_click_);
    } else {
        cursor_lines_[0]->setVisible(false);
        RefreshCursors();
    }
    ResetTimeRange();
    time_plot_->replot();
}

void ResultsWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only a single local file is accepted.
    if (urls.size() == 1 && urls.front().isLocalFile()) event->acceptProposedAction();
}

void ResultsWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return;
    event->acceptProposedAction();
    // The path is passed in the system's file name encoding.
    OpenFile(QFile::encodeName(urls.front().toLocalFile()).toStdString());
}

// Each change restarts the timer, so a burst of changes gives one Reload.
void ResultsWindow::OnFileChanged() { reload_timer_->start(); }

// The measurement table as tab-separated text: a header line with the column names, then one line
// per row.
QString ResultsWindow::MeasurementText() const {
    QString text = tr("測定値");
    for (int c = 0; c < measurements_->columnCount(); ++c) {
        text += QLatin1Char('\t') + measurements_->horizontalHeaderItem(c)->text();
    }
    text += QLatin1Char('\n');
    for (int r = 0; r < measurements_->rowCount(); ++r) {
        text += measurements_->verticalHeaderItem(r)->text();
        for (int c = 0; c < measurements_->columnCount(); ++c) {
            text += QLatin1Char('\t') + measurements_->item(r, c)->text();
        }
        text += QLatin1Char('\n');
    }
    return text;
}

QCustomPlot& ResultsWindow::spectrum_plot() { return spectrum_->plot(); }

QCustomPlot& ResultsWindow::CurrentPlot() {
    // Tab 1 is the spectrum; any other index gives the time plot.
    return views_->currentIndex() == 1 ? spectrum_->plot() : *time_plot_;
}

void ResultsWindow::CopyViewImage() {
    QApplication::clipboard()->setPixmap(CurrentPlot().toPixmap());
}

void ResultsWindow::CopyMeasurements() { QApplication::clipboard()->setText(MeasurementText()); }

bool ResultsWindow::SaveViewPng(const std::string& path) {
    // Written as every other file is (files/atomic_text_file.h): whole or not at all, through a
    // link only where the link rules allow.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The image is encoded to PNG in memory first, so WriteWholeFile can write it in one piece.
    const bool drawn = CurrentPlot().toPixmap().save(&buffer, "PNG");
    // An empty path, a failed encoding and a failed write all give the same message.
    if (path.empty() || !drawn ||
        !WriteWholeFile(path, std::string_view(bytes.constData(), bytes.size())).ok()) {
        ShowMessage(message_box_, MessageId::ImageFileWrite);
        return false;
    }
    return true;
}

bool ResultsWindow::SaveMeasurements(const std::string& path) {
    const QByteArray bytes = MeasurementText().toUtf8();
    if (path.empty() ||
        !WriteWholeFile(path, std::string_view(bytes.constData(), bytes.size())).ok()) {
        ShowMessage(message_box_, MessageId::MeasurementsFileWrite);
        return false;
    }
    return true;
}

void ResultsWindow::AskAndSaveViewPng() {
    const QString base = QFileInfo(QString::fromStdString(path_)).completeBaseName();
    // The suggestion follows the shown file's base name, so a file named run.csv suggests
    // run_time.png or run_spectrum.png.
    const std::string suggested = (base.isEmpty() ? QStringLiteral("view") : base).toStdString() +
                                  (views_->currentIndex() == 1 ? "_spectrum.png" : "_time.png");
    if (const std::optional<std::string> name = chooser_.ChooseToSave(suggested)) {
        SaveViewPng(*name);
    }
}

void ResultsWindow::AskAndSaveMeasurements() {
    const QString base = QFileInfo(QString::fromStdString(path_)).completeBaseName();
    // A file named run.csv suggests run_measures.txt; with no file open the base is measurements.
    const std::string suggested =
        (base.isEmpty() ? QStringLiteral("measurements") : base).toStdString() + "_measures.txt";
    if (const std::optional<std::string> name = chooser_.ChooseToSave(suggested)) {
        SaveMeasurements(*name);
    }
}

}  // namespace kelm
