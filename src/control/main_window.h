#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>

#include "common/file_open_dialog.h"
#include "common/message_box.h"
#include "common/shared_records.h"
#include "files/section_writer.h"
#include "session/measurement_session.h"

class QAction;
class QLabel;
class QLineEdit;
class QToolBar;

namespace kelm {

class DisplayWindow;
class SettingsDialog;

namespace card {
class PortIo;
}

// "Kelm_cotrol", Kelm_run's main window: the two file names, the toolbar of measurement commands
// and the start-up search for the card. It keeps no data of its own beyond what its controls show;
// the settings and sample buffers are the program's shared records.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Everything is borrowed and must outlive the window: the program's records, the port
    // library, and the faces of the message box and file chooser (tests pass recorders).
    MainWindow(SharedRecords& records, card::PortIo& io, MessageBox& box, FileChooser& chooser,
               Clock clock, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up: looks for the card once, tells the user when there is none, then shows the
    // window. Without a card the four card keys are disabled, so no command reaches a port
    // through the zero port numbers. load_problem, asked after the search, names what the port
    // library binding could not load (empty when it loaded); it becomes a second message line.
    void StartUp(const std::function<std::string()>& load_problem = {});

    // The status line names the port library that answered (its path and what it says it is,
    // e.g. that it is the simulated card), so that no one takes simulated samples for a
    // measurement. Empty: no library loaded. The client area keeps its size.
    void ShowCardLibrary(const std::string& library);

    // The toolbar's click handler: the key is compared whole and case-sensitively with "SET",
    // "SAVE", "GO", "STOP" and "LOAD", in this order; any other key does nothing.
    void Dispatch(const QString& key);

private:
    void BuildMenus();
    void BuildToolbar(QWidget* client);
    void BuildControls(QWidget* client);
    void DisableCardKeys();
    void ChooseFile(int index);

    void LoadCommand();
    void SaveCommand();
    void GoCommand();
    void StopCommand();
    void OpenSettingsDialog();
    void OpenDisplayWindow();
    void OpenExportDialog();

    // Shows the step's message when it failed; true when it succeeded.
    bool Report(const SessionResult& result, MessageBox& box);

    SharedRecords& records_;
    MeasurementSession session_;  // LOAD, SAVE, GO, STOP and the card search run here
    MessageBox& box_;
    FileChooser& chooser_;
    FileOpenDialog common_dialog_;  // CommonDialog1: one remembered name for both "..." buttons
    bool started_ = false;

    QToolBar* toolbar_ = nullptr;
    QLabel* card_library_ = nullptr;  // in the status line, made with the first ShowCardLibrary
    QLineEdit* file_names_[2] = {};   // Text1(0): waveform to load; Text1(1): results to save

    // Kelm_set has no parent, so it outlives a closed main window; it deletes itself on closing.
    QPointer<SettingsDialog> settings_dialog_;
    // Kelm_disp is made at its first opening and kept, with its samples, for the whole run.
    DisplayWindow* display_window_ = nullptr;
};

}  // namespace kelm
