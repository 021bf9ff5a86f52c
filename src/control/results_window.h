#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "ui/file_open_dialog.h"
#include "ui/message_box.h"

class QCPItemStraightLine;
class QCPTextElement;
class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QCustomPlot;
class QFileSystemWatcher;
class QLabel;
class QLayout;
class QLineEdit;
class QMouseEvent;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace kelm {

class RecentFiles;
class SpectrumView;
class UnitsSwitch;

// "測定結果表示", the results viewer of Kelm_run: a results file (output, A, B) or a waveform
// file (output only) against time, its spectrum, two cursors and a table of measurements. It
// stays open beside the main window and reads the file again whenever it is written anew.
//
// Time view: the wheel zooms and a drag pans the time axis, a double click shows the whole
// record again. A click puts cursor 1 (left button) or cursor 2 (right button) on the nearest
// sample; a cursor line can be dragged.
class ResultsWindow : public QWidget {
    Q_OBJECT

public:
    enum ChannelIndex { kOutput = 0, kA = 1, kB = 2 };
    static constexpr int kChannels = 3;

    ResultsWindow(QWidget* parent, MessageBox& message_box, FileChooser& chooser);

    // Reads a results or waveform file and shows it. A file that cannot be read, has no complete
    // data section or carries a rate code outside the rate table shows the read-failure message;
    // what was shown before stays. True when the file is shown.
    bool OpenFile(const std::string& path);
    // Reads the shown file again, keeping the time range and the cursors where the record still
    // has the same length and rate. Quiet: a failure only says so in the window's status line.
    bool Reload();
    // Told by the main window after each successful SAVE: reads the file again at once when it
    // is the one shown (by whatever name), without waiting for the file watcher.
    void FileSaved(const std::string& path);
    // Asks for a file name and opens it; a cancel changes nothing.
    void ChooseAndOpen();

    const std::string& file_path() const { return path_; }
    double sample_rate_hz() const { return rate_hz_; }
    bool has_data() const { return samples_ > 0; }

    // A cursor (0 or 1) at the sample nearest time_ms, within the record.
    void SetCursor(int cursor, double time_ms);
    double CursorTime(int cursor) const;
    // The whole record on the time axis.
    void ResetTimeRange();
    // Draws the time view from the shown data: what a zoom, a pan or a channel switch costs.
    void ReplotTime();

    // The measurement table as tab-separated lines, with its column heads.
    QString MeasurementText() const;
    // The current view as a PNG file, and the table as a text file, each written whole or not
    // at all. False (and the write-failure message shown) when that failed.
    bool SaveViewPng(const std::string& path);
    bool SaveMeasurements(const std::string& path);

    QCustomPlot& time_plot() { return *time_plot_; }
    QCustomPlot& spectrum_plot();

protected:
    // A results or waveform file dropped on the window opens as OpenFile opens it.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Channel {
        std::vector<double> recorded;  // as the file holds it
        QCheckBox* show = nullptr;
    };

    // The window's parts, built once by the constructor.
    QLayout* BuildFileRow();
    QLayout* BuildChannelRow();
    QWidget* BuildTimeView();
    QWidget* BuildSpectrumView();
    QWidget* BuildSidePanel();
    QLayout* BuildExportRow();
    // Reads the shown file again when a SAVE (or anyone) writes it anew.
    void WatchForSaves();

    bool Load(const std::string& path, bool quiet);
    // Watches path alone (nothing when it is empty or missing).
    void Watch(const std::string& path);
    // The samples as shown: in volts while the units switch says so, else A and B times 4 while
    // "A, B ×4" is on.
    std::vector<double> Shown(int channel) const;
    double ShownValue(int channel, double counts) const;
    bool Present(int channel) const { return !channels_[channel].recorded.empty(); }
    double Duration() const;
    int NearestSample(double time_ms) const;

    void RefreshAll();
    void RefreshTimeData();
    void RefreshSpectrum();
    void RefreshMeasurements();
    void RefreshCursors();
    void ApplyChannelSwitches();
    void KeepTimeRangeInside();

    void OnTimePress(QMouseEvent* event);
    void OnTimeMove(QMouseEvent* event);
    void OnTimeRelease(QMouseEvent* event);
    void OnTimeDoubleClick();
    void OnFileChanged();
    void CopyViewImage();
    void CopyMeasurements();
    void AskAndSaveViewPng();
    void AskAndSaveMeasurements();
    QCustomPlot& CurrentPlot();

    WindowMessageBox message_box_;  // each box over this window
    FileChooser& chooser_;

    std::string path_;
    double rate_hz_ = 0.0;
    int samples_ = 0;
    std::array<Channel, kChannels> channels_;
    std::array<double, 2> cursor_ms_{0.0, 0.0};
    std::optional<int> dragged_cursor_;
    std::optional<double> cursor1_before_click_;  // where a double click's first click found it
    bool skip_release_ = false;                   // the release that ends a double click
    QPoint press_position_;

    QLineEdit* file_name_;
    QLabel* file_info_;
    QCheckBox* scale_inputs_;
    UnitsSwitch* units_;
    QCPTextElement* time_unit_;
    QTabWidget* views_;
    QCustomPlot* time_plot_;
    SpectrumView* spectrum_;
    RecentFiles* recent_files_ = nullptr;  // the files shown last, newest first
    std::array<QCPItemStraightLine*, 2> cursor_lines_{};
    QTableWidget* cursor_table_;
    QLabel* cursor_frequency_;
    QTableWidget* measurements_;
    QFileSystemWatcher* watcher_;
    QTimer* reload_timer_;
};

}  // namespace kelm
