#include "maker/maker_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <span>
#include <string>
#include <utility>

#include "files/measurement_files.h"
#include "files/number_text.h"
#include "ui/busy_cursor.h"
#include "ui/rate_combo_box.h"
#include "ui/readable_texts.h"
#include "ui/twips.h"

namespace kelm {

namespace {

void Place(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(TwipsRect(left, top, width, height));
}

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

}  // namespace

MakerWindow::MakerWindow(MessageBox& box, FileChooser& chooser, Clock clock, QWidget* parent)
    : QWidget(parent), box_(box), dialog_(chooser), clock_(std::move(clock)) {
    setObjectName("Kelm_gen");
    setWindowTitle("Kelm File Make Program");
    move(TwipsToPixels(780), TwipsToPixels(2160));
    resize(TwipsToPixels(5565), TwipsToPixels(2580));

    kind_frame_ = new QGroupBox(tr("波形種別"), this);
    kind_frame_->setObjectName("Frame1");
    Place(kind_frame_, 120, 120, 1815, 2295);

    // One option button per waveform kind, Option1(0) onward, sharing the frame and one group;
    // a button's id is its kind's place in the table. Each stands 360 twips below the one
    // before; the fourth and later are as wide as "スイープ波" needs. The labels are in the
    // translations under this window's context.
    kind_group_ = new QButtonGroup(this);
    const std::span<const WaveKindEntry> kinds = WaveKinds();
    for (int i = 0; i < static_cast<int>(kinds.size()); ++i) {
        auto* button = new QRadioButton(tr(kinds[i].label), kind_frame_);
        button->setObjectName(QString("Option1(%1)").arg(i));
        Place(button, 360, 360 + 360 * i, i < 3 ? 975 : 1215, 375);
        kind_group_->addButton(button, i);
    }
    kind_group_->button(0)->setChecked(true);

    // Option1(4), その他, stands over the frame but belongs to the window, in a group of its
    // own; synthesis never looks at it.
    other_button_ = new QRadioButton(tr("その他"), this);
    other_button_->setObjectName("Option1(4)");
    Place(other_button_, 480, 1920, 975, 375);
    other_button_->raise();
    other_group_ = new QButtonGroup(this);
    other_group_->addButton(other_button_, 4);

    auto* label = new QLabel(tr("周波数(Hz）"), this);
    label->setObjectName("Label1(0)");
    Place(label, 2280, 240, 1095, 255);
    frequency_box_ = new QLineEdit("100", this);
    frequency_box_->setObjectName("Text1");
    Place(frequency_box_, 4200, 240, 975, 270);

    label = new QLabel(tr("サンプリングレート(kHz）"), this);
    label->setObjectName("Label1(1)");
    Place(label, 2280, 600, 2295, 255);
    // "10.24" in the field, but no entry picked: a make needs a pick from the list.
    rate_box_ = new RateComboBox("10.24", this);
    rate_box_->setObjectName("Combo1(1)");
    Place(rate_box_, 4200, 600, 1215, 300);

    label = new QLabel(tr("波高値（カウント）"), this);
    label->setObjectName("Label1(3)");
    Place(label, 2280, 960, 1695, 255);
    amplitude_box_ = new QLineEdit("20000", this);
    amplitude_box_->setObjectName("Text3");
    Place(amplitude_box_, 4200, 960, 975, 270);

    label = new QLabel(tr("出力ファイル名"), this);
    label->setObjectName("Label1(2)");
    Place(label, 2280, 1320, 2295, 255);
    file_name_box_ = new QLineEdit("input.csv", this);
    file_name_box_->setObjectName("Text2(1)");
    Place(file_name_box_, 2280, 1560, 2775, 270);
    choose_button_ = new QPushButton("...", this);
    choose_button_->setObjectName("Command2(1)");
    Place(choose_button_, 5040, 1560, 375, 255);
    connect(choose_button_, &QPushButton::clicked, this, &MakerWindow::OnChooseFile);

    make_button_ = new QPushButton(tr("ファイル作成"), this);
    make_button_->setObjectName("Command1");
    Place(make_button_, 4080, 2040, 1335, 495);
    connect(make_button_, &QPushButton::clicked, this, &MakerWindow::MakeWaveform);
    GrowToTexts(*this);

    // The status line below the controls says what the last make did.
    status_line_ = new QStatusBar(this);
    status_line_->setObjectName("statusLine");
    status_line_->setSizeGripEnabled(false);
    const int status_height = status_line_->sizeHint().height();
    status_line_->setGeometry(0, height(), width(), status_height);
    resize(width(), height() + status_height);
}

WaveKind MakerWindow::SelectedKind() const {
    const std::span<const WaveKindEntry> kinds = WaveKinds();
    const int id = kind_group_->checkedId();
    return id >= 0 && id < static_cast<int>(kinds.size()) ? kinds[id].kind : WaveKind::Sine;
}

void MakerWindow::MakeWaveform() {
    const BusyCursor busy;
    const double f = ParseNumber(Text(frequency_box_));
    // The edit text is the rate, whether it was picked or typed; the list's code is taken only
    // when the file is written.
    const double rate = ParseNumber(rate_box_->currentText().toStdString()) * 1000;
    const std::optional<int16_t> amp = ToInt16(ParseNumber(Text(amplitude_box_)));
    const WaveKind kind = SelectedKind();

    const InputProblem problem = CheckSynthesisInputs(kind, f, rate, amp);
    if (problem != InputProblem::None) {
        status_line_->clearMessage();
        ShowMessage(MessageIdFor(problem));
        return;
    }
    SynthesizeWave(kind, f, rate, *amp, wave_);
    SaveDatafile();
}

WriteError MakerWindow::SaveDatafile() {
    // Without a picked entry there is no code to write: ask for a pick from the list and leave
    // whatever file is there as it is.
    status_line_->clearMessage();
    const std::optional<int16_t> rate_code = rate_box_->PickedCode();
    if (!rate_code) {
        ShowMessage(MessageId::RateNotPicked);
        return WriteError::Write;
    }
    settings_.SampleRateCode = *rate_code;

    const std::string path = QFile::encodeName(file_name_box_->text()).toStdString();
    // The buffer holds one sample more than a file carries.
    const std::span<const int16_t, kTransferSamples> samples(wave_.data(), kTransferSamples);
    const WriteResult written = WriteWaveformFile(path, settings_, samples, clock_);
    // Whichever step failed, the one message; the old file is left as it was.
    if (!written.ok()) {
        ShowMessage(MessageId::ResultsFileWrite);
    } else {
        status_line_->showMessage(
            tr("%1 を作成しました").arg(QFileInfo(file_name_box_->text()).fileName()));
    }
    return written.error;
}

void MakerWindow::OnChooseFile() { file_name_box_->setText(QString::fromStdString(dialog_.Run())); }

void MakerWindow::ShowMessage(MessageId id) {
    const ScopedCursor normal(Qt::ArrowCursor);
    // The fixed texts are shared with the command line, which has no Qt translator: they come in
    // the chosen language from their own table.
    const MessageText message = Message(id);
    box_.Show(message.text, message.title);
}

}  // namespace kelm
