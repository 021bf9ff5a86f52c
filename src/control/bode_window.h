#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/frequency_response.h"
#include "analysis/limit_mask.h"
#include "control/reference_curve.h"
#include "session/frequency_response_run.h"
#include "session/thru_calibration.h"
#include "ui/file_open_dialog.h"  // FileChooser
#include "ui/message_box.h"
#include "ui/worker_thread.h"

class QCheckBox;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace kelm {

class RecentFiles;

class BodePlot;
class BodeCurvesPanel;
class NyquistPlot;

// The Bode window of Kelm_run (実行 → 周波数応答): measures the frequency response of the
// circuit between the output and channel B through the program's session and draws gain and
// phase on one logarithmic frequency axis, with the -3 dB point, the fitted first-order corner,
// reference curves (earlier exports, or curves of this session kept before the next run), a
// limit mask judged on the curve, an impedance view and a Nyquist view, and exports to CSV and
// PNG. A results file saved earlier (SAVE) can be analysed instead of a new measurement. Every
// curve is divided by its rate's thru calibration unless the user unticks it, a 校正 button
// makes that calibration, each measurement can be an average of several recordings, and the
// summary gives the margins and a first- or second-order fit.
//
// The card work runs on a thread of its own, so the window answers while the card records; the
// run borrows the session, and the window reports busyChanged so that the main window keeps its
// card keys off meanwhile.
class BodeWindow : public QWidget {
    Q_OBJECT

public:
    // The session, box and chooser are borrowed and must outlive the window.
    BodeWindow(MeasurementSession& session, MessageBox& box, FileChooser& chooser,
               QWidget* parent = nullptr);
    ~BodeWindow() override;

    // How the run waits for a recording; tests pass one that does not sleep.
    using WaitMaker = std::function<RecordingWait(const CancelToken* cancel)>;
    void SetRecordingWait(WaitMaker make_wait) { make_wait_ = std::move(make_wait); }

    bool busy() const { return worker_.busy(); }
    const analysis::FrequencyResponse& response() const { return response_; }
    const std::vector<ReferenceCurve>& references() const;
    // The verdict of the loaded mask on the curve shown; none without a mask.
    const std::optional<analysis::MaskVerdict>& mask_verdict() const { return verdict_; }

    // The buttons' handlers.
    void Start();
    void Cancel();
    void LoadReference();
    // The curve of a results file: H = B / A at the frequencies where A holds a stimulus, at the
    // file's own sample rate. A recording not in steady state (one loop, part of the memory) is
    // analysed only when the user answers yes to the question.
    void AnalyzeResultsFile();
    void ExportCsv();
    void ExportPng();

    // The mask, the reference curves and the view (bode_window_curves.cpp). A mask file is read
    // as kelm bode --mask reads it, and a faulty one is refused with its line.
    void LoadMask();
    bool LoadMaskFile(const std::string& path);
    void ClearMask();
    // The curve shown becomes a reference curve, named after its run or its results file.
    void KeepCurve();

    // A file dropped on the window: an export of this window becomes a reference curve, a file
    // that starts with a limit mask's header the mask, any other file is analysed as a results
    // file.
    void OpenDroppedFile(const std::string& path);

    // What the cursor readout says for a frequency: the nearest measured point.
    QString ReadoutAt(double frequency_hz) const;

    // The calibration, averaging and fit controls (bode_window_calibration.cpp).
    // 校正: after the user confirms that channel B is wired to the output, measures the chosen
    // rate's thru calibration with the 平均回数 box's recordings and stores it.
    void Calibrate();
    // Whether the curve shown is divided by a thru calibration.
    bool calibrated() const { return response_calibrated_; }

signals:
    void busyChanged(bool busy);
    // The run ended (measured, failed or cancelled) and the window shows its outcome.
    void runFinished();
    // The thru calibration ended (stored, failed or cancelled) and the status line says how.
    void calibrationFinished();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool LoadReferenceFile(const std::string& path);
    void AnalyzeResults(const std::string& path);
    void BuildInputs();
    std::optional<FrequencyResponseRequest> ReadRequest();
    void Finish(FrequencyResponseRun run);
    // The progress bar, and for a stepped run the point being measured (n of N), its frequency
    // and the time left.
    void ShowProgress(int done, int total);
    void SetBusy(bool busy);
    // Draws the response and the reference, and sums the response up below the plot.
    void Redraw();
    void ShowSummary();
    void OnPlotMouseMove(QMouseEvent* event);
    // The tabs of the Bode and Nyquist plots beside the side panel.
    QWidget* BuildCurveViews();
    void DrawCurves();
    // The view the side panel asks for; an unfit resistor value is refused and the gain shown.
    void OnViewChanged();
    QString MaskSummary() const;
    // |Z| and its phase at a point, in the impedance view; nothing otherwise.
    QString ImpedanceReadout(const analysis::ResponsePoint& point) const;

    // The calibration, averaging and fit controls (bode_window_calibration.cpp).
    QWidget* BuildResponseOptions();
    // The label naming the calibration that the next run at the chosen rate divides by.
    void ShowCalibrationInUse();
    // Whether the run asked for can be calibrated as the box says: a calibration that cannot be
    // used is named in a message before the card is touched.
    bool CalibrationUsableFor(const FrequencyResponseRequest& request);
    // The measured curve divided by the thru calibration of its rate when the box is ticked and
    // the rate has one; empty, after a message naming the file, when that calibration cannot be
    // used (damaged, made at another rate, or not covering the curve's frequencies).
    std::optional<analysis::FrequencyResponse> CalibratedCurve(
        const analysis::FrequencyResponse& measured, int16_t rate_code, bool& calibrated);
    // Shows measured_response_ as CalibratedCurve makes it (uncalibrated when it cannot be).
    void ShowMeasuredResponse();
    // The recording under way of a measurement's average, on the progress bar and status line.
    void ShowAverageProgress(int average, int averages);
    void FinishCalibration(ThruCalibrationRun made);
    // The margins and the chosen fit, for the summary.
    QString ResponseFiguresText() const;

    MeasurementSession& session_;
    WindowMessageBox box_;  // each box over this window
    FileChooser& chooser_;
    WaitMaker make_wait_;

    QComboBox* rate_ = nullptr;
    QLineEdit* lower_ = nullptr;
    QLineEdit* upper_ = nullptr;
    QSpinBox* points_ = nullptr;
    QLineEdit* amplitude_ = nullptr;
    QComboBox* mode_ = nullptr;
    QSpinBox* loops_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* reference_button_ = nullptr;
    QPushButton* analyze_button_ = nullptr;
    QPushButton* export_csv_ = nullptr;
    QPushButton* export_png_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* readout_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* outcome_ = nullptr;  // what the last export did
    RecentFiles* recent_files_ = nullptr;

    BodePlot* plot_ = nullptr;
    NyquistPlot* nyquist_ = nullptr;
    QTabWidget* views_ = nullptr;
    BodeCurvesPanel* curves_ = nullptr;

    analysis::FrequencyResponse response_;
    double response_rate_hz_ = 0.0;
    QString response_name_;  // the run or the results file the curve shown comes from
    std::optional<analysis::LimitMask> mask_;
    std::optional<analysis::MaskVerdict> verdict_;
    std::optional<double> r_ref_ohm_;  // set in the impedance view
    std::optional<std::string> ChooseFile();
    // A save dialog proposing name in the folder of the last file chosen.
    std::optional<std::string> ChooseFileToSave(const std::string& name);
    void ShowOutcome(const QString& line);
    std::string last_path_;  // the file dialog opens with the last file chosen

    // The calibration, averaging and fit controls and what they work on.
    QCheckBox* use_calibration_ = nullptr;
    QLabel* calibration_label_ = nullptr;
    QPushButton* calibrate_ = nullptr;
    QSpinBox* averages_ = nullptr;
    QComboBox* fit_order_ = nullptr;
    analysis::FrequencyResponse measured_response_;  // as measured, before any calibration
    int16_t response_rate_code_ = 0;
    bool response_calibrated_ = false;
    bool stepped_run_ = false;
    int run_averages_ = 1;
    QString busy_line_;     // what the status line says while a whole-band measurement runs
    QString average_text_;  // the recording under way, after the status line

    std::vector<double> step_frequencies_;  // the run's points, in the order it measures them
    QElapsedTimer run_clock_;
    CancelToken cancel_requested_ = false;
    WorkerThread worker_{this};  // last: it waits for the run, which borrows the members above
};

}  // namespace kelm
