#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "common/acquisition_settings.h"
#include "files/section_writer.h"
#include "ui/message_box.h"

class QCheckBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace kelm {

class RateComboBox;

// "Kelm_set", the modeless settings dialog of Kelm_run. It edits the process-wide acquisition
// settings: opening reads the settings file into the record, confirming stores all six fields
// and rewrites the file, cancelling or the close box stores nothing further.
//
// Lifetime: the dialog is a top-level window without a parent, so it lives on when the main
// window closes first; it deletes itself when it closes (confirm, cancel or close box). Callers
// keep a QPointer to it, which turns null once it is gone, so a later SET opens it afresh. The
// record, the message box and whatever end_program touches must outlive it.
class SettingsDialog : public QWidget {
    Q_OBJECT

public:
    // Called when the settings file could not be read at opening, after its message was shown
    // and the dialog destroyed. The program's version closes its windows and exits the event
    // loop; tests record the call.
    using EndProgram = std::function<void()>;

    // Builds the dialog, runs the opening steps and shows it. Returns null when the settings file
    // could not be read: its message was shown, end_program has been called and no dialog exists.
    static SettingsDialog* Open(AcquisitionSettings& settings, std::string settings_path,
                                MessageBox& box, Clock clock, EndProgram end_program);

    // Recomputes the number of samples (Text3) and the measurement time in ms (Text4) from the
    // rate, loop count and block texts.
    void cal_data();

signals:
    // After 設定完了 stored the six fields, just before the dialog closes; file_written is false
    // when the settings file could not be rewritten (its message has been shown).
    void confirmed(bool file_written);

protected:
    // Enter confirms (設定完了), Escape closes like キャンセル.
    void keyPressEvent(QKeyEvent* event) override;

private:
    SettingsDialog(AcquisitionSettings& settings, std::string settings_path, MessageBox& box,
                   Clock clock);

    void BuildControls();
    void ConnectControls();
    void ShowRecord();

    // The range rules of the loop count and the two block addresses, then cal_data.
    void OnLoopCountChanged();
    void OnBlockAddressChanged();
    // Stores the six fields and rewrites the settings file; without a rate picked from the list
    // it asks for one and stays open.
    void OnConfirm();

    AcquisitionSettings& settings_;
    const std::string settings_path_;
    WindowMessageBox box_;  // each box over this window
    const Clock clock_;

    RateComboBox* rate_box_ = nullptr;           // Combo1(1)
    QLineEdit* loop_count_box_ = nullptr;        // Text1
    QLineEdit* block_start_box_ = nullptr;       // Text2(0)
    QLineEdit* block_end_box_ = nullptr;         // Text2(1)
    QLineEdit* sample_count_box_ = nullptr;      // Text3
    QLineEdit* measurement_time_box_ = nullptr;  // Text4
    QCheckBox* channel_a_box_ = nullptr;         // Check1(0)
    QCheckBox* channel_b_box_ = nullptr;         // Check1(1)
    QPushButton* confirm_button_ = nullptr;      // Command1(0)
    QPushButton* cancel_button_ = nullptr;       // Command1(1)
};

}  // namespace kelm
