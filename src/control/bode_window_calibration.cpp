// The Bode window's calibration, averaging and fit controls: the thru calibration every curve is
// divided by (and the 校正 button that makes it), the 平均回数 box, and the margins and the
// chosen fit in the summary.

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <cmath>
#include <memory>
#include <utility>

#include "analysis/calibration.h"
#include "analysis/recording_average.h"
#include "analysis/second_order_fit.h"
#include "analysis/stability_margins.h"
#include "common/messages.h"
#include "control/bode_window.h"
#include "session/session_messages.h"

namespace kelm {

namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Builds the row of calibration, averaging and fit controls. It must run after rate_ and summary_
// exist, because it connects rate_ and changes summary_. The 校正を使う box starts ticked, so curves
// are divided by a calibration unless the user unticks it.
QWidget* BodeWindow::BuildResponseOptions() {
    auto* options = new QWidget(this);
    options->setObjectName("responseOptions");
    auto* row = new QHBoxLayout(options);
    row->setContentsMargins(0, 0, 0, 0);

    use_calibration_ = new QCheckBox(tr("校正を使う"), options);
    use_calibration_->setObjectName("useCalibration");
    use_calibration_->setChecked(true);
    calibration_label_ = new QLabel(options);
    calibration_label_->setObjectName("calibrationInUse");
    calibration_label_->setWordWrap(true);
    calibrate_ = new QPushButton(tr("校正"), options);
    calibrate_->setObjectName("calibrate");
    averages_ = new QSpinBox(options);
    averages_->setObjectName("averages");
    // One recording is the least, and analysis::kMaxAverages is the most a measurement or a
    // calibration may average.
    averages_->setRange(1, analysis::kMaxAverages);
    averages_->setValue(1);
    fit_order_ = new QComboBox(options);
    fit_order_->setObjectName("fitOrder");
    // The items' order matters: ResponseFiguresText treats index 1 as the second-order fit.
    fit_order_->addItem(tr("一次"));
    fit_order_->addItem(tr("二次"));

    row->addWidget(use_calibration_);
    row->addWidget(calibration_label_, 1);
    row->addWidget(calibrate_);
    row->addWidget(new QLabel(tr("平均回数"), options));
    row->addWidget(averages_);
    row->addWidget(new QLabel(tr("近似"), options));
    row->addWidget(fit_order_);

    // A different rate can have a different calibration file, so the label is rebuilt whenever the
    // rate changes.
    connect(rate_, &QComboBox::currentIndexChanged, this, &BodeWindow::ShowCalibrationInUse);
    // Ticking or unticking re-divides the curve already measured (measured_response_) and redraws
    // it, so no new run is needed to compare calibrated and uncalibrated curves.
    connect(use_calibration_, &QCheckBox::toggled, this, [this] {
        ShowCalibrationInUse();
        ShowMeasuredResponse();
        Redraw();
    });
    connect(calibrate_, &QPushButton::clicked, this, &BodeWindow::Calibrate);
    connect(fit_order_, &QComboBox::currentIndexChanged, this, &BodeWindow::ShowSummary);
    // Margins and fits make the summary two lines long.
    summary_->setWordWrap(true);
    // Fills the label once at start-up, before any signal has fired.
    ShowCalibrationInUse();
    return options;
}

// The rate's code is stored as the combo item's data. An unticked box or an unknown code both read
// as uncalibrated. Otherwise there are three cases: the file has a problem, there is no file, or
// there is a usable calibration, named by when it was made and how many recordings it averaged.
void BodeWindow::ShowCalibrationInUse() {
    const SampleRateEntry* rate =
        SampleRateByCode(static_cast<int16_t>(rate_->currentData().toInt()));
    if (!use_calibration_->isChecked() || rate == nullptr) {
        calibration_label_->setText(tr("校正を使わずに測定します（未校正）。"));
        return;
    }
    const ThruCalibrationUse use = FindThruCalibration(*rate);
    if (!use.problem.empty()) {
        calibration_label_->setText(tr("%1 kHz の校正ファイル %2 は使えません: %3")
                                        .arg(Text(rate->text))
                                        .arg(QString::fromStdString(use.path))
                                        .arg(QString::fromStdString(use.problem)));
    } else if (!use.calibration) {
        calibration_label_->setText(
            tr("%1 kHz の校正はありません（未校正で測定します）。").arg(Text(rate->text)));
    } else {
        calibration_label_->setText(tr("%1 kHz の校正（%2 作成、平均 %3 回）で割ります。")
                                        .arg(Text(rate->text))
                                        .arg(QString::fromStdString(use.calibration->made))
                                        .arg(use.calibration->averages));
    }
}

std::optional<analysis::FrequencyResponse> BodeWindow::CalibratedCurve(
    const analysis::FrequencyResponse& measured, int16_t rate_code, bool& calibrated) {
    // Cleared first, so every early return leaves the caller's flag false.
    calibrated = false;
    const SampleRateEntry* rate = SampleRateByCode(rate_code);
    // An empty curve is returned unchanged, so no calibration message appears when nothing has
    // been measured.
    if (!use_calibration_->isChecked() || rate == nullptr || measured.points.empty()) {
        return measured;
    }
    const ThruCalibrationUse use = FindThruCalibration(*rate);
    const QString path = QString::fromStdString(use.path);
    if (!use.problem.empty()) {
        box_.Show(tr("校正ファイル %1 は使えません: %2\n%3 kHz で校正し直すか、「校正を使う」を"
                     "外して未校正で測定してください。")
                      .arg(path)
                      .arg(QString::fromStdString(use.problem))
                      .arg(Text(rate->text))
                      .toStdString(),
                  Message(MessageId::DataFileRead).title);
        // An empty result tells the caller to show no calibrated curve; the message has already
        // named the file.
        return std::nullopt;
    }
    // No calibration at this rate is not an error: the curve is returned as measured and stays
    // flagged uncalibrated.
    if (!use.calibration) return measured;
    const ThruCalibration& thru = *use.calibration;
    std::optional<analysis::FrequencyResponse> divided =
        analysis::DivideByReference(measured, thru.frequency_hz, thru.response, thru.rate_hz);
    // DivideByReference returns nothing here when the calibration cannot be used for the curve.
    // The message then names the file and the frequency span the calibration holds.
    if (!divided) {
        box_.Show(tr("校正ファイル %1 は %2 Hz から %3 Hz までしか含みません。周波数をその中に"
                     "収めるか、「校正を使う」を外して未校正で測定してください。")
                      .arg(path)
                      .arg(thru.frequency_hz.front(), 0, 'g', 6)
                      .arg(thru.frequency_hz.back(), 0, 'g', 6)
                      .toStdString(),
                  Message(MessageId::BadFrequency).title);
        return std::nullopt;
    }
    calibrated = true;
    return divided;
}

bool BodeWindow::CalibrationUsableFor(const FrequencyResponseRequest& request) {
    analysis::FrequencyResponse points;
    for (const int bin : analysis::StimulusBins(request.stimulus)) {
        points.points.push_back(
            {.frequency_hz = analysis::BinFrequencyHz(bin, request.stimulus.sample_rate_hz),
             .response = 1.0});
    }
    bool calibrated = false;
    return CalibratedCurve(points, request.rate_code, calibrated).has_value();
}

void BodeWindow::ShowMeasuredResponse() {
    std::optional<analysis::FrequencyResponse> shown =
        CalibratedCurve(measured_response_, response_rate_code_, response_calibrated_);
    // When the calibration cannot be used, the raw curve is shown. response_calibrated_ stays
    // false because CalibratedCurve cleared it.
    response_ = shown ? std::move(*shown) : measured_response_;
}

void BodeWindow::ShowAverageProgress(int average, int averages) {
    // A single recording has no average to report.
    if (averages <= 1) return;
    average_text_ = tr("（平均 %1 / %2 回目）").arg(average).arg(averages);
    if (stepped_run_) {
        // The point's line again, with the recording under way.
        ShowProgress(progress_->value(), progress_->maximum());
        return;
    }
    // In a whole-band run the bar counts recordings. average is the one under way, counted from 1,
    // so recording 2 of 3 shows the bar at 1 of 3.
    progress_->setRange(0, averages);
    progress_->setValue(average - 1);
    ShowOutcome(busy_line_ + average_text_);
}

void BodeWindow::Calibrate() {
    // A calibration never starts while a run or another calibration holds the session.
    if (busy()) return;
    const SampleRateEntry* rate =
        SampleRateByCode(static_cast<int16_t>(rate_->currentData().toInt()));
    if (rate == nullptr) return;
    if (!box_.Ask(tr("チャンネル B を出力に直結してください。\n%1 kHz の校正を測定し、これまでの"
                     "校正と置き換えます。よろしいですか？")
                      .arg(Text(rate->text))
                      .toStdString(),
                  tr("校正").toStdString())) {
        return;
    }
    const int averages = averages_->value();
    // Clearing these makes ShowAverageProgress take its whole-band path, which reports the
    // calibration's recordings.
    stepped_run_ = false;
    step_frequencies_.clear();
    busy_line_ = tr("%1 kHz の校正を測定しています。").arg(Text(rate->text));
    average_text_.clear();
    // Reset before the worker starts; otherwise a cancel left over from an earlier run would stop
    // this calibration at once.
    cancel_requested_ = false;
    progress_->setRange(0, averages);
    progress_->setValue(0);
    ShowOutcome(busy_line_);
    SetBusy(true);
    RecordingWait wait = make_wait_(&cancel_requested_);
    // Shared between the worker task, which fills it, and the finishing task, which moves it into
    // FinishCalibration.
    auto made = std::make_shared<ThruCalibrationRun>();
    worker_.Start(
        [this, made, rate, averages, wait = std::move(wait)] {
            *made = MeasureThruCalibration(
                session_, *rate, averages, wait,
                [this](int, int) { return !cancel_requested_.load(); }, &cancel_requested_,
                [this](int average, int averages) {
                    // This callback runs in the worker's task, so the progress display is handed
                    // to worker_.Post rather than drawn here. Returning false once a cancel is
                    // requested ends the measurement.
                    worker_.Post(
                        [this, average, averages] { ShowAverageProgress(average, averages); });
                    return !cancel_requested_.load();
                });
        },
        [this, made] { FinishCalibration(std::move(*made)); });
}

void BodeWindow::FinishCalibration(ThruCalibrationRun made) {
    // Busy is cleared before any message box opens, so the card keys come back even while the user
    // reads the message.
    SetBusy(false);
    const QString path = QString::fromStdString(made.path);
    ShowOutcome(QString());
    switch (made.error) {
        case ThruCalibrationError::None:
            progress_->setValue(progress_->maximum());
            ShowOutcome(tr("校正を %1 に保存しました（%2 点、%3 Hz から %4 Hz まで）。")
                            .arg(path)
                            .arg(made.calibration.frequency_hz.size())
                            .arg(made.calibration.frequency_hz.front(), 0, 'g', 6)
                            .arg(made.calibration.frequency_hz.back(), 0, 'g', 6));
            break;
        case ThruCalibrationError::Run:
            // A cancel is only noted on the status line. A session error shows its own message
            // when it has text; any other run error reports a bad frequency range.
            if (made.run.error == RunError::Cancelled) {
                ShowOutcome(tr("校正を中止しました。校正は変わっていません。"));
            } else if (made.run.error == RunError::Session) {
                const UserMessage message = MessageFor(made.run.session.error);
                if (message.text != nullptr) box_.Show(message.text, message.title);
            } else {
                ShowMessage(box_, MessageId::BadFrequencyRange);
            }
            break;
        case ThruCalibrationError::Unusable:
            // made.flagged counts the points whose signal-to-noise ratio fell below
            // analysis::kFlagBelowSnrDb.
            ShowOutcome(tr("校正に使えない測定でした（SN比 %1 dB 未満の点が %2 点）。チャンネル B "
                           "を出力に直結してください。校正は変わっていません。")
                            .arg(analysis::kFlagBelowSnrDb, 0, 'f', 0)
                            .arg(made.flagged));
            break;
        case ThruCalibrationError::Write:
            box_.Show(tr("校正ファイル %1 を書き込めませんでした: %2")
                          .arg(path)
                          .arg(QString::fromStdString(made.write_reason))
                          .toStdString(),
                      Message(MessageId::ResultsFileWrite).title);
            break;
    }
    // The label is rebuilt on every outcome, because a stored calibration changes what the next
    // run at this rate divides by.
    ShowCalibrationInUse();
    emit calibrationFinished();
}

QString BodeWindow::ResponseFiguresText() const {
    // With no curve, the summary gets no figures at all.
    if (response_.points.empty()) return {};
    QString text = response_calibrated_ ? tr("校正済み") : tr("未校正");
    const analysis::StabilityMargins margins = analysis::FindStabilityMargins(response_.points);
    // Each margin is shown only when both its value and its crossover frequency were found;
    // otherwise the text says which crossing is absent.
    if (margins.phase_margin_deg && margins.gain_crossover_hz) {
        text += tr("   位相余裕 %1° (%2 Hz)")
                    .arg(*margins.phase_margin_deg, 0, 'f', 1)
                    .arg(*margins.gain_crossover_hz, 0, 'f', 1);
    } else {
        text += tr("   位相余裕: ゲインが 0 dB を横切りません");
    }
    if (margins.gain_margin_db && margins.phase_crossover_hz) {
        text += tr("   ゲイン余裕 %1 dB (%2 Hz)")
                    .arg(*margins.gain_margin_db, 0, 'f', 2)
                    .arg(*margins.phase_crossover_hz, 0, 'f', 1);
    } else {
        text += tr("   ゲイン余裕: 位相が -180° を横切りません");
    }
    // Only the second-order choice adds a fit here.
    if (fit_order_->currentIndex() == 1) {
        const std::optional<analysis::SecondOrderFit> fit =
            analysis::FitSecondOrder(response_, response_rate_hz_);
        if (!fit) {
            text += tr("   二次近似: 当てはまりません");
        } else {
            const QString type = fit->type == analysis::SecondOrderType::LowPass ? tr("低域通過")
                                 : fit->type == analysis::SecondOrderType::HighPass
                                     ? tr("高域通過")
                                     : tr("帯域通過");
            // The residual is a fraction, so 0.0123 is shown as 1.23 %.
            text += tr("   二次近似: %1 (%2), f0 %3 Hz, Q %4, 残差 %5 %")
                        .arg(type)
                        .arg(QString::fromUtf8(analysis::SecondOrderTypeName(fit->type)))
                        .arg(fit->f0_hz, 0, 'f', 1)
                        .arg(fit->q, 0, 'f', 3)
                        .arg(100.0 * fit->residual, 0, 'f', 2);
        }
    }
    return text;
}

}  // namespace kelm
