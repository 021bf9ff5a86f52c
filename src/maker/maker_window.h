#pragma once

#include <QWidget>
#include <optional>

#include "analysis/waveform_synthesis.h"
#include "common/acquisition_settings.h"
#include "files/section_writer.h"
#include "ui/file_open_dialog.h"
#include "ui/message_box.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace kelm {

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
    void ChooseFile();
    WaveKind SelectedKind() const;
    // Shows a box with the normal pointer, also while a make has the busy one up.
    void ShowMessage(const char* message, const char* title);

    MessageBox& box_;
    FileOpenDialog dialog_;
    Clock clock_;

    WaveBuffer wave_{};
    // Only SampleRateCode is ever set; the other fields are written as 0.
    AcquisitionSettings settings_;
    // The list entry the user picked; typing into the field drops it.
    std::optional<int> picked_rate_;

    QGroupBox* frame_ = nullptr;
    QRadioButton* options_[5] = {};
    QButtonGroup* kind_group_ = nullptr;
    QButtonGroup* other_group_ = nullptr;
    QLineEdit* frequency_ = nullptr;
    QComboBox* rate_ = nullptr;
    QLineEdit* amplitude_ = nullptr;
    QLineEdit* file_name_ = nullptr;
    QPushButton* choose_ = nullptr;
    QPushButton* make_ = nullptr;
    QStatusBar* status_ = nullptr;
};

}  // namespace kelm
