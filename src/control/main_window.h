#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <utility>

#include "common/shared_records.h"
#include "files/section_writer.h"
#include "session/measurement_session.h"
#include "ui/file_open_dialog.h"
#include "ui/message_box.h"
#include "ui/worker_thread.h"

class QAction;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QTimer;
class QToolBar;

namespace kelm {

class BodeWindow;
class DisplayWindow;
class ElidedLabel;
class ResultsWindow;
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

    // Start-up, after StartUp: puts a first settings file at path when nothing is there, then
    // reads the file into the record, so that a GO straight away sends what the file says. The
    // status line says what happened; a file that cannot be read is a note there, not an end.
    void ReadSettingsAtStartUp(const std::string& path);

    // The status line names the port library that answered (its path and what it says it is,
    // e.g. that it is the simulated card), so that no one takes simulated samples for a
    // measurement. Empty: no library loaded.
    void ShowCardLibrary(const std::string& library);

    // The toolbar's click handler: the key is compared whole and case-sensitively with the
    // toolbar's keys ("LOAD", "SAVE", "GO", "STOP", "SET"); any other key does nothing, and so
    // does every key while a card command runs, and a card key without a card.
    //
    // A card command (LOAD, SAVE, GO, STOP) runs on a thread of its own, the very same session
    // step with the same port accesses in the same order, and Dispatch returns when it has
    // ended. Meanwhile the window keeps repainting under the busy pointer, takes no other
    // command, and shows a progress line once the command has taken half a second.
    void Dispatch(const QString& key);

    // True while a card command runs.
    bool CommandRunning() const { return command_running_; }

    // Asked when the window is closed while a card command runs; true: the window closes once
    // the command has ended (a transfer is never cut short). The default asks the user.
    void SetCloseConfirmation(std::function<bool()> confirm) {
        confirm_close_ = std::move(confirm);
    }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // One key of the toolbar, left to right; a row without a key stands for a separator. The
    // menu entry of the same command runs it through Dispatch too, with the same rules.
    struct ToolbarKey {
        const char* key;  // the action's objectName, which Dispatch is given
        const char* icon;
        const char* tooltip;
        bool needs_card;  // disabled without a card, and refused by Dispatch
        void (MainWindow::*command)();
        const char* menu_entry;  // the objectName of the command's menu entry
        const char* shortcut;    // the command's key combination, on its menu entry
    };
    static const ToolbarKey kToolbarKeys[];

    void BuildMenus();
    // Alt+F, Alt+R and Alt+S: the menus' mnemonics.
    void AddMenuMnemonics();
    // Gives the menu entries of the toolbar's commands their action and key combination.
    void ConnectMenuEntries();
    void BuildToolbar(QWidget* client);
    void BuildControls(QWidget* client);
    void DisableCardKeys();
    // A "..." button: puts the chosen name into its file name box.
    void OnChooseFile(QLineEdit* box);

    void LoadCommand();
    void SaveCommand();
    void GoCommand();
    // After GO: when the recording of the settings sent will have ended, then that it has.
    void AnnounceRecording();
    void StopCommand();
    void OpenSettingsDialog();
    void OpenDisplayWindow();
    // Controls that the client area's size hides take no focus, so Tab never lands on them.
    void KeepFocusOnVisibleControls();
    void OpenBodeWindow();
    void OpenExportDialog();
    // The results viewer, made at its first opening and kept: shows path, or when path is empty
    // and it shows nothing yet, the results file named in Text1(1) (or asks for a file).
    void OpenResultsWindow(const std::string& path = {});
    // After a SAVE: the viewer reads the file again if it shows it, and the status line offers
    // "表示" for the file just written.
    void OfferSavedResults(const std::string& path);
    // One line in the status line on what the last command did; empty after a failure, which a
    // message box has told. With offer_saved it ends in a link that shows the file saved.
    void ShowOutcome(const QString& line, bool offer_saved = false);
    void ShowWholeOutcome();

    // Shows the step's message when it failed; true when it succeeded.
    bool Report(const SessionResult& result, MessageBox& box);
    // Runs a card step off the window's thread and waits for it with the window alive (see
    // Dispatch); key names the command in the progress line.
    SessionResult RunCardCommand(const QString& key, const std::function<SessionResult()>& step);
    // After a card command: closes the window when that was asked for meanwhile, otherwise
    // shows the step's message when it failed. True when it succeeded and the window stays.
    bool Finish(const SessionResult& result);
    bool AskToCloseDuringCommand();

    SharedRecords& records_;
    MeasurementSession session_;  // LOAD, SAVE, GO, STOP and the card search run here
    MessageBox& box_;             // the program's: the start-up message, and the other windows' own
    WindowMessageBox own_box_;    // the commands' messages, over this window
    FileChooser& chooser_;
    FileOpenDialog file_dialog_;  // CommonDialog1: one remembered name for both "..." buttons
    bool started_ = false;
    bool command_running_ = false;
    bool close_pending_ = false;  // closing was confirmed during a card command
    WorkerThread worker_;         // the card commands run here
    std::function<bool()> confirm_close_;

    QToolBar* toolbar_ = nullptr;
    ElidedLabel* port_library_line_ = nullptr;  // in the status line
    QLineEdit* waveform_file_box_ = nullptr;    // Text1(0): the waveform file LOAD sends
    QLineEdit* results_file_box_ = nullptr;     // Text1(1): the results file SAVE writes

    // Kelm_set has no parent, so it outlives a closed main window; it deletes itself on closing.
    QPointer<SettingsDialog> settings_dialog_;
    // Kelm_disp is made at its first opening and kept, with its samples, for the whole run.
    DisplayWindow* display_window_ = nullptr;
    // The frequency-response window, made at its first opening and kept with its curves.
    BodeWindow* bode_window_ = nullptr;
    // The results viewer: modeless, beside this window, closed with it.
    ResultsWindow* results_window_ = nullptr;
    QLabel* outcome_line_ = nullptr;     // the last command's line; after a SAVE it offers "表示"
    QTimer* recording_timer_ = nullptr;  // ends the GO line with the end of the recording
    std::string offered_path_;           // the file it offers
};

}  // namespace kelm
