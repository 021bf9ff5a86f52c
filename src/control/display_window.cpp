#include "control/display_window.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

#include "common/messages.h"
#include "control/value_box.h"
#include "control/wave_chart.h"
#include "files/file_result.h"
#include "files/number_text.h"
#include "files/sample_list_file.h"
#include "ui/twips.h"

namespace kelm {

namespace {

// N grows by doubling only as far as every sample position of a row.
constexpr int kMostPointsPerSet = kBufferSamples;

int16_t Saturate16(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

// Stores the values of a sample list from position 0 on: row 0 the value, row 1 its negation,
// row 2 the value plus 10000, in that order. Stops at the first value that has no place, a
// position past the last or a row it does not fit (-v of -32768, v + 10000 above 22767), and
// returns false; what was stored before stays, the failing position's earlier rows included.
// Why a value read has no place in DisplayWave, and at which position (its line is two more).
struct StoreFailure {
    std::size_t position;
    enum { NoPosition, CannotNegate, TooLargeToRaise } why;
};

std::optional<StoreFailure> StoreSamples(std::span<const int16_t> values, DisplayWave& wave) {
    auto& rows = wave.rows;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i >= rows[0].size()) return StoreFailure{i, StoreFailure::NoPosition};
        const int16_t v = values[i];
        rows[0][i] = v;
        if (v == -32768) return StoreFailure{i, StoreFailure::CannotNegate};
        rows[1][i] = static_cast<int16_t>(-v);
        if (v > 32767 - 10000) return StoreFailure{i, StoreFailure::TooLargeToRaise};
        rows[2][i] = static_cast<int16_t>(v + 10000);
    }
    return std::nullopt;
}

// A picture box used as a button: a raised panel that sinks while pressed and reports a click.
class PictureButton : public QFrame {
public:
    PictureButton(QWidget* parent, std::function<void()> on_click)
        : QFrame(parent), on_click_(std::move(on_click)) {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(2);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            pressed_ = true;
            setFrameShadow(QFrame::Sunken);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !pressed_) return;
        pressed_ = false;
        setFrameShadow(QFrame::Raised);
        if (rect().contains(event->position().toPoint())) on_click_();
    }

private:
    std::function<void()> on_click_;
    bool pressed_ = false;
};

QLineEdit* ValueBox(QWidget* parent, const QString& name, const QRect& place) {
    auto* box = new QLineEdit(QStringLiteral("20000"), parent);
    box->setObjectName(name);
    box->setGeometry(place);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, QColor(0, 255, 0));
    box->setPalette(palette);
    return box;
}

QPushButton* Button(QWidget* parent, const QString& name, const QString& text, const QRect& place) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(place);
    // Enter in a text box must not press a button of the window.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

DisplayWindow::DisplayWindow(QWidget* parent, MessageBox& message_box, FileChooser& chooser)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      message_box_(message_box, this),
      file_dialog_(chooser) {
    setObjectName(QStringLiteral("Kelm_disp"));
    setWindowTitle(QStringLiteral("Kelm Wave Display"));
    move(TwipsToPixels(105), TwipsToPixels(1320));
    resize(TwipsToPixels(9660), TwipsToPixels(6855));

    list_name_box_ = new QLineEdit(QStringLiteral("input.csv"), this);
    list_name_box_->setObjectName(QStringLiteral("Text1(0)"));
    list_name_box_->setGeometry(TwipsRect(1680, 120, 3255, 270));
    QPushButton* browse = Button(this, QStringLiteral("Command1(0)"), QStringLiteral("..."),
                                 TwipsRect(4920, 120, 375, 255));
    connect(browse, &QPushButton::clicked, this, [this] { LoadSampleList(); });

    auto* chart_panel = new QWidget(this);
    chart_panel->setObjectName(QStringLiteral("Picture1"));
    chart_panel->setGeometry(TwipsRect(360, 480, 7575, 5895));
    QPalette black = chart_panel->palette();
    black.setColor(QPalette::Window, Qt::black);
    chart_panel->setPalette(black);
    chart_panel->setAutoFillBackground(true);

    chart_ = new WaveChart(chart_panel);
    chart_->setObjectName(QStringLiteral("Graph1"));
    chart_->setGeometry(TwipsRect(0, 120, 7215, 5415));
    chart_->SetPointsPerSet(100);
    chart_->SetTop(30000.0f);
    chart_->SetBottom(-20000.0f);

    // Made after Graph1 so that the two position boxes lie over the chart's lower edge.
    first_position_box_ =
        ValueBox(chart_panel, QStringLiteral("Text2(2)"), TwipsRect(240, 5400, 615, 270));
    end_position_box_ =
        ValueBox(chart_panel, QStringLiteral("Text2(3)"), TwipsRect(6360, 5400, 615, 270));
    range_top_box_ = ValueBox(this, QStringLiteral("Text2(0)"), TwipsRect(7200, 840, 615, 270));
    range_bottom_box_ = ValueBox(this, QStringLiteral("Text2(1)"), TwipsRect(7200, 5760, 615, 270));
    // The range boxes hold signed values and halved ranges whole; the scroll bar stands to
    // their right.
    for (QLineEdit* box : {range_top_box_, range_bottom_box_})
        FitWidestValue(*box, {QStringLiteral("-32768"), QStringLiteral("-117.1875")}, true);

    // A vertical bar has its minimum at the top end, where the offset -20000 belongs.
    offset_bar_ = new QScrollBar(Qt::Vertical, this);
    offset_bar_->setObjectName(QStringLiteral("VScroll1"));
    offset_bar_->setGeometry(TwipsRect(7920, 480, 255, 5895));
    offset_bar_->setRange(-20000, 20000);
    offset_bar_->setPageStep(2000);
    offset_bar_->setSingleStep(1);
    offset_bar_->setValue(0);
    connect(offset_bar_, &QScrollBar::valueChanged, this, [this] { OnOffsetChanged(); });

    position_bar_ = new QScrollBar(Qt::Horizontal, this);
    position_bar_->setObjectName(QStringLiteral("HScroll1"));
    position_bar_->setGeometry(TwipsRect(360, 6360, 7575, 255));
    position_bar_->setRange(0, 8192);
    position_bar_->setPageStep(10);
    position_bar_->setSingleStep(1);
    position_bar_->setValue(0);
    connect(position_bar_, &QScrollBar::valueChanged, this, [this] { OnPositionChanged(); });

    QPushButton* fewer = Button(this, QStringLiteral("Command2(1)"), QStringLiteral("←"),
                                TwipsRect(8400, 840, 495, 615));
    connect(fewer, &QPushButton::clicked, this, [this] { OnHalvePoints(); });
    QPushButton* more = Button(this, QStringLiteral("Command2(0)"), QStringLiteral("→"),
                               TwipsRect(9000, 840, 495, 615));
    connect(more, &QPushButton::clicked, this, [this] { OnDoublePoints(); });

    auto* range_frame = new QGroupBox(QStringLiteral("RANGE"), this);
    range_frame->setObjectName(QStringLiteral("Frame1(0)"));
    range_frame->setGeometry(TwipsRect(8400, 1800, 975, 1575));
    auto* wider = new PictureButton(range_frame, [this] { OnWidenRange(); });
    wider->setObjectName(QStringLiteral("SSCommand1(0)"));
    wider->setGeometry(TwipsRect(120, 240, 735, 615));
    auto* narrower = new PictureButton(range_frame, [this] { OnNarrowRange(); });
    narrower->setObjectName(QStringLiteral("SSCommand1(1)"));
    narrower->setGeometry(TwipsRect(120, 840, 735, 615));
}

void DisplayWindow::Redraw() {
    chart_->SetAutoAdvance(true);
    chart_->SelectSet(1);
    chart_->SelectPoint(1);
    const int h = position_bar_->value();
    const int v = offset_bar_->value();
    for (int s = 0; s < kBufferRows; ++s) {
        const SampleRow& row = display_wave_.rows[static_cast<std::size_t>(s)];
        const int n = chart_->PointsPerSet();
        for (int j = 0; j < n; ++j) {
            const int position = j + h;
            // Points past the last sample position are fed 0 so that the three sets stay in step.
            const int16_t value = position < kBufferSamples
                                      ? Saturate16(row[static_cast<std::size_t>(position)] + v)
                                      : int16_t{0};
            chart_->Feed(value);
        }
    }
    // The axes read sample positions h .. h + N - 1 and sample values, as drawn.
    chart_->SetAxisLabels(h, v);
    chart_->Draw();
}

void DisplayWindow::LoadSampleList() {
    list_name_box_->setText(QString::fromStdString(file_dialog_.Run()));
    const SampleListRead read = ReadSampleListFile(list_name_box_->text().toStdString());
    const std::optional<StoreFailure> unstored = StoreSamples(read.samples, display_wave_);
    // What was read is drawn at once, also the part read before a failure: a list that only
    // shows after a scroll looks as if it had not loaded.
    Redraw();
    // Every failure, of the file or of a value without a place, has the one message, with the
    // line and what is wrong with it on a line of its own.
    if (unstored) {
        const int line = static_cast<int>(unstored->position) + 2;
        const int16_t value = read.samples[unstored->position];
        const QString why =
            unstored->why == StoreFailure::NoPosition
                ? tr("%1 行目: 表示できるのは %2 点までです").arg(line).arg(kBufferSamples)
            : unstored->why == StoreFailure::CannotNegate
                ? tr("%1 行目: %2 は符号を反転すると16ビットに入りません").arg(line).arg(value)
                : tr("%1 行目: %2 は 22767 を超えています（10000 を足すと16ビットに入りません）")
                      .arg(line)
                      .arg(value);
        ShowMessage(message_box_, MessageId::DataFileRead, why.toStdString());
    } else if (!read.result.ok()) {
        ShowMessage(message_box_, MessageId::DataFileRead, ReadDetail(read.result));
    }
}

void DisplayWindow::OnOffsetChanged() {
    Redraw();
    ShowRange();
}

void DisplayWindow::OnPositionChanged() {
    position_bar_->setPageStep(chart_->PointsPerSet());
    Redraw();
    ShowPositions();
}

void DisplayWindow::OnDoublePoints() {
    const int n = chart_->PointsPerSet();
    chart_->SetPointsPerSet(static_cast<int16_t>(std::min(2 * n, kMostPointsPerSet)));
    Redraw();
    ShowPositions();
}

void DisplayWindow::OnHalvePoints() {
    // The quotient in single precision, rounded half to even; N never reaches 0.
    const std::optional<int16_t> m = ToInt16(static_cast<float>(chart_->PointsPerSet()) / 2.0f);
    if (m && *m > 0) chart_->SetPointsPerSet(*m);
    Redraw();
    ShowPositions();
}

void DisplayWindow::SetRangeTop(float top) {
    // The range stops short of overflowing or vanishing in single precision.
    if (std::isfinite(top) && top != 0.0f) chart_->SetTop(top);
    chart_->SetBottom(-chart_->Top());
    Redraw();
    ShowRange();
}

void DisplayWindow::OnWidenRange() { SetRangeTop(chart_->Top() * 2.0f); }

void DisplayWindow::OnNarrowRange() { SetRangeTop(chart_->Top() / 2.0f); }

void DisplayWindow::ShowPositions() {
    const int h = position_bar_->value();
    first_position_box_->setText(QString::number(h));
    end_position_box_->setText(QString::number(h + chart_->PointsPerSet()));
}

void DisplayWindow::ShowRange() {
    const auto v = static_cast<float>(offset_bar_->value());
    ShowValue(*range_top_box_, QString::fromStdString(FormatSingle(chart_->Top() + v)));
    ShowValue(*range_bottom_box_, QString::fromStdString(FormatSingle(chart_->Bottom() + v)));
}

void DisplayWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace kelm
