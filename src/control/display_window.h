#pragma once

#include <array>

#include <QDialog>

#include "common/sample_buffers.h"
#include "ui/file_open_dialog.h"
#include "ui/message_box.h"

class QLineEdit;
class QScrollBar;

namespace kelm {

class WaveChart;

// The sample array of the display window: row 0 holds each value read, row 1 its negation and
// row 2 the value plus 10000. Only the display window reads or writes it.
struct DisplayWave : SampleBuffer {};

// Kelm_disp, the wave display window: reads a sample list into its own DisplayWave and draws
// three traces of it in Graph1. The main window keeps one instance for the whole run and shows
// it modal, so the samples, the chart's range and points, and the scroll bars survive closing.
class DisplayWindow : public QDialog {
    Q_OBJECT

public:
    DisplayWindow(QWidget* parent, MessageBox& message_box, FileChooser& chooser);

    // Feeds N samples of each row from position H, offset by V, into Graph1 and draws it.
    void Redraw();
    // Asks for a file name, then reads the sample list named in Text1(0) into DisplayWave.
    void LoadSampleList();

    const DisplayWave& display_wave() const { return display_wave_; }

protected:
    // Escape does not close the window: only its close box does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnVScroll1Change();
    void OnHScroll1Change();
    void OnCommand2Click(int index);
    void OnSSCommand1Click(int index);
    // Text2(2) <- H, Text2(3) <- H + N.
    void ShowColumns();
    // Text2(0) <- T + V, Text2(1) <- B + V.
    void ShowRange();

    MessageBox& message_box_;
    FileOpenDialog common_dialog1_;
    DisplayWave display_wave_;

    QLineEdit* text1_0_;
    std::array<QLineEdit*, 4> text2_{};
    WaveChart* graph1_;
    QScrollBar* vscroll1_;
    QScrollBar* hscroll1_;
};

}  // namespace kelm
