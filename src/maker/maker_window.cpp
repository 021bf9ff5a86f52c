#include "maker/maker_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <array>
#include <span>
#include <string>
#include <utility>

#include "common/messages.h"
#include "files/number_text.h"
#include "files/sample_rate_table.h"
#include "ui/busy_cursor.h"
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

    frame_ = new QGroupBox("波形種別", this);
    frame_->setObjectName("Frame1");
    Place(frame_, 120, 120, 1815, 2295);

    // Option1(0) to (3) share the frame and one group; Option1(4) stands over the frame but
    // belongs to the window, in a group of its own.
    struct KindButton {
        const char* text;
        int top;
        int width;
    };
    const KindButton kinds[] = {
        {"正弦波", 360, 975},
        {"方形波", 720, 975},
        {"三角波", 1080, 975},
        {"スイープ波", 1440, 1215},
    };
    kind_group_ = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        options_[i] = new QRadioButton(kinds[i].text, frame_);
        options_[i]->setObjectName(QString("Option1(%1)").arg(i));
        Place(options_[i], 360, kinds[i].top, kinds[i].width, 375);
        kind_group_->addButton(options_[i], i);
    }
    options_[0]->setChecked(true);

    options_[4] = new QRadioButton("その他", this);
    options_[4]->setObjectName("Option1(4)");
    Place(options_[4], 480, 1920, 975, 375);
    options_[4]->raise();
    other_group_ = new QButtonGroup(this);
    other_group_->addButton(options_[4], 4);

    auto* label = new QLabel("周波数(Hz）", this);
    label->setObjectName("Label1(0)");
    Place(label, 2280, 240, 1095, 255);
    frequency_ = new QLineEdit("100", this);
    frequency_->setObjectName("Text1");
    Place(frequency_, 4200, 240, 975, 270);

    label = new QLabel("サンプリングレート(kHz）", this);
    label->setObjectName("Label1(1)");
    Place(label, 2280, 600, 2295, 255);
    rate_ = new QComboBox(this);
    rate_->setObjectName("Combo1(1)");
    Place(rate_, 4200, 600, 1215, 300);
    rate_->setEditable(true);
    // Typed text is only ever a rate to compute with; it never becomes or selects an entry.
    rate_->setInsertPolicy(QComboBox::NoInsert);
    rate_->setCompleter(nullptr);
    for (const SampleRateEntry& entry : SampleRateTable) {
        rate_->addItem(
            QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size())),
            entry.code);
    }
    rate_->setCurrentIndex(-1);
    rate_->setEditText("10.24");
    // A combo box also reports a typed text that matches an entry as activated once the
    // editing ends; here only a choice from the list picks an entry.
    QObject::disconnect(rate_->lineEdit(), &QLineEdit::editingFinished, rate_, nullptr);
    connect(rate_, &QComboBox::activated, this, [this](int index) { picked_rate_ = index; });
    connect(rate_->lineEdit(), &QLineEdit::textEdited, this, [this] { picked_rate_.reset(); });

    label = new QLabel("波高値（カウント）", this);
    label->setObjectName("Label1(3)");
    Place(label, 2280, 960, 1695, 255);
    amplitude_ = new QLineEdit("20000", this);
    amplitude_->setObjectName("Text3");
    Place(amplitude_, 4200, 960, 975, 270);

    label = new QLabel("出力ファイル名", this);
    label->setObjectName("Label1(2)");
    Place(label, 2280, 1320, 2295, 255);
    file_name_ = new QLineEdit("input.csv", this);
    file_name_->setObjectName("Text2(1)");
    Place(file_name_, 2280, 1560, 2775, 270);
    choose_ = new QPushButton("...", this);
    choose_->setObjectName("Command2(1)");
    Place(choose_, 5040, 1560, 375, 255);
    connect(choose_, &QPushButton::clicked, this, &MakerWindow::ChooseFile);

    make_ = new QPushButton("ファイル作成", this);
    make_->setObjectName("Command1");
    Place(make_, 4080, 2040, 1335, 495);
    connect(make_, &QPushButton::clicked, this, &MakerWindow::MakeWaveform);
    GrowToTexts(*this);

    // The status line below the controls says what the last make did.
    status_ = new QStatusBar(this);
    status_->setObjectName("statusLine");
    status_->setSizeGripEnabled(false);
    const int status_height = status_->sizeHint().height();
    status_->setGeometry(0, height(), width(), status_height);
    resize(width(), height() + status_height);
}

WaveKind MakerWindow::SelectedKind() const {
    switch (kind_group_->checkedId()) {
        case 1:
            return WaveKind::Square;
        case 2:
            return WaveKind::Triangle;
        case 3:
            return WaveKind::Sweep;
        default:
            return WaveKind::Sine;
    }
}

void MakerWindow::MakeWaveform() {
    const BusyCursor busy;
    const double f = ParseNumber(Text(frequency_));
    // The edit text is the rate, whether it was picked or typed; the list's code is taken only
    // when the file is written.
    const double rate = ParseNumber(rate_->currentText().toStdString()) * 1000;
    const std::optional<int16_t> amp = ToInt16(ParseNumber(Text(amplitude_)));
    const WaveKind kind = SelectedKind();

    const InputProblem problem = CheckSynthesisInputs(kind, f, rate, amp);
    if (problem != InputProblem::None) {
        status_->clearMessage();
        ShowMessage(InputProblemMessage(problem), messages::kInputErrorTitle);
        return;
    }
    SynthesizeWave(kind, f, rate, *amp, wave_);
    SaveDatafile();
}

WriteError MakerWindow::SaveDatafile() {
    // Without a picked entry there is no code to write: ask for a pick from the list and leave
    // whatever file is there as it is.
    status_->clearMessage();
    if (!picked_rate_) {
        ShowMessage(messages::kRateNotPicked, messages::kInputErrorTitle);
        return WriteError::Write;
    }
    settings_.SampleRateCode = static_cast<int16_t>(rate_->itemData(*picked_rate_).toInt());

    const std::string path = QFile::encodeName(file_name_->text()).toStdString();
    const std::array<std::span<const int16_t>, 1> rows{
        std::span<const int16_t>(wave_.data(), kTransferSamples)};
    const WriteError error = WriteSectionFile(path, settings_, rows, clock_);
    if (error != WriteError::None) {
        ShowMessage(messages::kResultsFileWriteFailed, messages::kFileWriteErrorTitle);
    } else {
        status_->showMessage(
            QStringLiteral("%1 を作成しました").arg(QFileInfo(file_name_->text()).fileName()));
    }
    return error;
}

void MakerWindow::ChooseFile() { file_name_->setText(QString::fromStdString(dialog_.Run())); }

void MakerWindow::ShowMessage(const char* message, const char* title) {
    const ScopedCursor normal(Qt::ArrowCursor);
    box_.Show(message, title);
}

}  // namespace kelm
