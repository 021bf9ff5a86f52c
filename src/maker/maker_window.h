#pragma once

#include <QWidget>
#include <optional>

#include "analysis/waveform_synthesis.h"
#include "common/acquisition_settings.h"
#include "files/section_writer.h"
#include "ui/file_open_dialog.h"
#include "ui/message_box.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace kelm {

class RateComboBox;

// The window of Kelm_gen: frequency, sample rate, amplitude, waveform kind and file name in,
// one waveform file out.
class MakerWindow : public QWidget {
    Q_OBJECT

public:
    MakerWindow(MessageBox& box, FileChooser& chooser, Clock clock, QWidget* parent = nullptr);

    // Writes the waveform file named in Text2(1) with the code of the rate entry picked from
    // the list. Failures have been shown when it returns; the old file is then untouched.
    WriteError SaveDatafile();

    const WaveBuffer& wave_buffer() const { return wave_; }

private:
    void MakeWaveform();
    void OnChooseFile();
    WaveKind SelectedKind() const;
    // Shows a box with the normal pointer, also while a make has the busy one up.
    void ShowMessage(MessageId id);

    MessageBox& box_;
    FileOpenDialog dialog_;
    Clock clock_;

    WaveBuffer wave_{};
    // Only SampleRateCode is ever set; the other fields are written as 0.
    AcquisitionSettings settings_;

    QGroupBox* kind_frame_ = nullptr;
    QRadioButton* other_button_ = nullptr;
    QButtonGroup* kind_group_ = nullptr;
    QButtonGroup* other_group_ = nullptr;
    QLineEdit* frequency_box_ = nullptr;
    RateComboBox* rate_box_ = nullptr;
    QLineEdit* amplitude_box_ = nullptr;
    QLineEdit* file_name_box_ = nullptr;
    QPushButton* choose_button_ = nullptr;
    QPushButton* make_button_ = nullptr;
    QStatusBar* status_line_ = nullptr;
};

}  // namespace kelm
