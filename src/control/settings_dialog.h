#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "common/acquisition_settings.h"
#include "files/section_writer.h"
#include "ui/message_box.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kelm {

// A derived value as the dialog shows it: plain decimal without a leading blank, rounded to 15
// significant digits with trailing zeros dropped (7168, 3.5, -3072). Magnitudes of 1e15 and more,
// or below 1e-4, take exponent form ("1e+15"); overflowed values show as "inf", "-inf" or "nan".
std::string DerivedValueText(double value);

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

private:
    SettingsDialog(AcquisitionSettings& settings, std::string settings_path, MessageBox& box,
                   Clock clock);

    void BuildControls();
    void ConnectControls();
    void ShowRecord();

    void Text1Changed();
    void Text2Changed();
    void Confirm();

    AcquisitionSettings& settings_;
    const std::string settings_path_;
    MessageBox& box_;
    const Clock clock_;

    QComboBox* combo1_1_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QLineEdit* text2_0_ = nullptr;
    QLineEdit* text2_1_ = nullptr;
    QLineEdit* text3_ = nullptr;
    QLineEdit* text4_ = nullptr;
    QCheckBox* check1_0_ = nullptr;
    QCheckBox* check1_1_ = nullptr;
    QPushButton* command1_0_ = nullptr;
    QPushButton* command1_1_ = nullptr;

    // The row of Combo1(1) the user picked from its list; -1 when nothing was picked since the
    // dialog opened or the field was typed into after the pick.
    int picked_rate_row_ = -1;
};

}  // namespace kelm
