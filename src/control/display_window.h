#pragma once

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
    // VScroll1: the vertical offset V moved.
    void OnOffsetChanged();
    // HScroll1: the first sample position H moved.
    void OnPositionChanged();
    // Command2(0) "→" and Command2(1) "←": the points per set N doubled or halved.
    void OnDoublePoints();
    void OnHalvePoints();
    // SSCommand1(0) and SSCommand1(1): the top T doubled or halved, the bottom its negation.
    void OnWidenRange();
    void OnNarrowRange();
    // T <- top where it stays finite and non-zero, B <- -T, then Redraw and ShowRange.
    void SetRangeTop(float top);
    // Text2(2) <- H, Text2(3) <- H + N.
    void ShowPositions();
    // Text2(0) <- T + V, Text2(1) <- B + V.
    void ShowRange();

    WindowMessageBox message_box_;  // each box over this window
    FileOpenDialog file_dialog_;    // CommonDialog1
    DisplayWave display_wave_;

    QLineEdit* list_name_box_;       // Text1(0)
    QLineEdit* range_top_box_;       // Text2(0)
    QLineEdit* range_bottom_box_;    // Text2(1)
    QLineEdit* first_position_box_;  // Text2(2)
    QLineEdit* end_position_box_;    // Text2(3)
    WaveChart* chart_;               // Graph1
    QScrollBar* offset_bar_;         // VScroll1
    QScrollBar* position_bar_;       // HScroll1
};

}  // namespace kelm
