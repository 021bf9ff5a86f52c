#include "control/display_window.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
#include "files/line_reader.h"
#include "files/number_text.h"
#include "ui/twips.h"

namespace kelm {

namespace {

// N grows by doubling only as far as every sample position of a row.
constexpr int kMostPointsPerSet = kBufferSamples;

int16_t Saturate16(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

// Plain decimal, no leading blank, at most seven significant digits, whatever the locale, and
// never an exponent: 30000, 937.5, 29.29688, 30720000. The value is rounded to seven digits once,
// then those digits are written out around the point.
QString SingleText(float value) {
    if (!std::isfinite(value)) return QString::number(static_cast<double>(value));
    if (value == 0.0f) return QStringLiteral("0");
    std::array<char, 32> text{};
    const auto written =
        std::to_chars(text.data(), text.data() + text.size(), static_cast<double>(value),
                      std::chars_format::scientific, 6);
    const std::string_view scientific(text.data(), written.ptr);  // "-9.375000e+02"
    const bool negative = scientific.front() == '-';
    const std::string_view mantissa = scientific.substr(negative ? 1 : 0);
    const std::size_t e = mantissa.find('e');
    std::string digits;
    for (char c : mantissa.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int exponent = 0;
    std::from_chars(mantissa.data() + e + 1 + (mantissa[e + 1] == '+' ? 1 : 0),
                    mantissa.data() + mantissa.size(), exponent);

    std::string plain = negative ? "-" : "";
    if (exponent < 0) {
        plain += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (digits.size() <= static_cast<std::size_t>(exponent) + 1) {
        plain += digits + std::string(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
    } else {
        plain += digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
                 digits.substr(static_cast<std::size_t>(exponent) + 1);
    }
    return QString::fromStdString(plain);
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
      message_box_(message_box),
      common_dialog1_(chooser) {
    setObjectName(QStringLiteral("Kelm_disp"));
    setWindowTitle(QStringLiteral("Kelm Wave Display"));
    move(TwipsToPixels(105), TwipsToPixels(1320));
    resize(TwipsToPixels(9660), TwipsToPixels(6855));

    text1_0_ = new QLineEdit(QStringLiteral("input.csv"), this);
    text1_0_->setObjectName(QStringLiteral("Text1(0)"));
    text1_0_->setGeometry(TwipsRect(1680, 120, 3255, 270));
    QPushButton* command1_0 = Button(this, QStringLiteral("Command1(0)"), QStringLiteral("..."),
                                     TwipsRect(4920, 120, 375, 255));
    connect(command1_0, &QPushButton::clicked, this, [this] { LoadSampleList(); });

    auto* picture1 = new QWidget(this);
    picture1->setObjectName(QStringLiteral("Picture1"));
    picture1->setGeometry(TwipsRect(360, 480, 7575, 5895));
    QPalette black = picture1->palette();
    black.setColor(QPalette::Window, Qt::black);
    picture1->setPalette(black);
    picture1->setAutoFillBackground(true);

    graph1_ = new WaveChart(picture1);
    graph1_->setObjectName(QStringLiteral("Graph1"));
    graph1_->setGeometry(TwipsRect(0, 120, 7215, 5415));
    graph1_->SetPointsPerSet(100);
    graph1_->SetTop(30000.0f);
    graph1_->SetBottom(-20000.0f);

    // Made after Graph1 so that the two index boxes lie over the chart's lower edge.
    text2_[2] = ValueBox(picture1, QStringLiteral("Text2(2)"), TwipsRect(240, 5400, 615, 270));
    text2_[3] = ValueBox(picture1, QStringLiteral("Text2(3)"), TwipsRect(6360, 5400, 615, 270));
    text2_[0] = ValueBox(this, QStringLiteral("Text2(0)"), TwipsRect(7200, 840, 615, 270));
    text2_[1] = ValueBox(this, QStringLiteral("Text2(1)"), TwipsRect(7200, 5760, 615, 270));
    // The range boxes hold signed values and halved ranges whole; the scroll bar stands to
    // their right.
    for (QLineEdit* box : {text2_[0], text2_[1]})
        FitWidestValue(*box, {QStringLiteral("-32768"), QStringLiteral("-117.1875")}, true);

    // A vertical bar has its minimum at the top end, where the offset -20000 belongs.
    vscroll1_ = new QScrollBar(Qt::Vertical, this);
    vscroll1_->setObjectName(QStringLiteral("VScroll1"));
    vscroll1_->setGeometry(TwipsRect(7920, 480, 255, 5895));
    vscroll1_->setRange(-20000, 20000);
    vscroll1_->setPageStep(2000);
    vscroll1_->setSingleStep(1);
    vscroll1_->setValue(0);
    connect(vscroll1_, &QScrollBar::valueChanged, this, [this] { OnVScroll1Change(); });

    hscroll1_ = new QScrollBar(Qt::Horizontal, this);
    hscroll1_->setObjectName(QStringLiteral("HScroll1"));
    hscroll1_->setGeometry(TwipsRect(360, 6360, 7575, 255));
    hscroll1_->setRange(0, 8192);
    hscroll1_->setPageStep(10);
    hscroll1_->setSingleStep(1);
    hscroll1_->setValue(0);
    connect(hscroll1_, &QScrollBar::valueChanged, this, [this] { OnHScroll1Change(); });

    QPushButton* halve = Button(this, QStringLiteral("Command2(1)"), QStringLiteral("←"),
                                TwipsRect(8400, 840, 495, 615));
    connect(halve, &QPushButton::clicked, this, [this] { OnCommand2Click(1); });
    QPushButton* twice = Button(this, QStringLiteral("Command2(0)"), QStringLiteral("→"),
                                TwipsRect(9000, 840, 495, 615));
    connect(twice, &QPushButton::clicked, this, [this] { OnCommand2Click(0); });

    auto* frame1_0 = new QGroupBox(QStringLiteral("RANGE"), this);
    frame1_0->setObjectName(QStringLiteral("Frame1(0)"));
    frame1_0->setGeometry(TwipsRect(8400, 1800, 975, 1575));
    auto* wider = new PictureButton(frame1_0, [this] { OnSSCommand1Click(0); });
    wider->setObjectName(QStringLiteral("SSCommand1(0)"));
    wider->setGeometry(TwipsRect(120, 240, 735, 615));
    auto* narrower = new PictureButton(frame1_0, [this] { OnSSCommand1Click(1); });
    narrower->setObjectName(QStringLiteral("SSCommand1(1)"));
    narrower->setGeometry(TwipsRect(120, 840, 735, 615));
}

void DisplayWindow::Redraw() {
    graph1_->SetAutoAdvance(true);
    graph1_->SelectSet(1);
    graph1_->SelectPoint(1);
    const int h = hscroll1_->value();
    const int v = vscroll1_->value();
    for (int s = 0; s < kBufferRows; ++s) {
        const SampleRow& row = display_wave_.rows[static_cast<std::size_t>(s)];
        const int n = graph1_->PointsPerSet();
        for (int j = 0; j < n; ++j) {
            const int position = j + h;
            // Points past the last sample position are fed 0 so that the three sets stay in step.
            const int16_t value = position < kBufferSamples
                                      ? Saturate16(row[static_cast<std::size_t>(position)] + v)
                                      : int16_t{0};
            graph1_->Feed(value);
        }
    }
    // The axes read sample positions h .. h + N - 1 and sample values, as drawn.
    graph1_->SetAxisLabels(h, v);
    graph1_->Draw();
}

void DisplayWindow::LoadSampleList() {
    text1_0_->setText(QString::fromStdString(common_dialog1_.Run()));
    const std::string name = text1_0_->text().toStdString();

    LineReader reader;
    if (!reader.Open(name)) {
        message_box_.Show(messages::kDataFileReadFailed, messages::kFileReadErrorTitle);
        return;
    }
    auto fail = [&] {
        reader.Close();
        message_box_.Show(messages::kDataFileReadFailed, messages::kFileReadErrorTitle);
    };
    // The next line as a 16-bit value; empty at the end of the file, on a device error or when
    // the number does not fit.
    std::string line;
    auto next_value = [&]() -> std::optional<int16_t> {
        if (reader.Next(line) != LineReader::Status::Line) return std::nullopt;
        return ToInt16(ParseNumber(line));
    };

    const std::optional<int16_t> count = next_value();
    if (!count) return fail();
    auto& rows = display_wave_.rows;
    for (int i = 0; i < *count; ++i) {
        const std::optional<int16_t> v = next_value();
        if (!v) return fail();
        // Positions run to 8192: a longer list fails once its value for 8193 has been read.
        if (i >= kBufferSamples) return fail();
        const auto at = static_cast<std::size_t>(i);
        rows[0][at] = *v;
        if (*v == -32768) return fail();
        rows[1][at] = static_cast<int16_t>(-*v);
        if (*v > 32767 - 10000) return fail();
        rows[2][at] = static_cast<int16_t>(*v + 10000);
    }
    reader.Close();
}

void DisplayWindow::OnVScroll1Change() {
    Redraw();
    ShowRange();
}

void DisplayWindow::OnHScroll1Change() {
    hscroll1_->setPageStep(graph1_->PointsPerSet());
    Redraw();
    ShowColumns();
}

void DisplayWindow::OnCommand2Click(int index) {
    const int n = graph1_->PointsPerSet();
    if (index == 0) {
        graph1_->SetPointsPerSet(static_cast<int16_t>(std::min(2 * n, kMostPointsPerSet)));
    } else {
        const std::optional<int16_t> m = ToInt16(static_cast<float>(n) / 2.0f);
        if (m && *m > 0) graph1_->SetPointsPerSet(*m);
    }
    Redraw();
    ShowColumns();
}

void DisplayWindow::OnSSCommand1Click(int index) {
    const float top = graph1_->Top();
    const float next = index == 0 ? top * 2.0f : top / 2.0f;
    // The range stops short of overflowing or vanishing in single precision.
    if (std::isfinite(next) && next != 0.0f) graph1_->SetTop(next);
    graph1_->SetBottom(-graph1_->Top());
    Redraw();
    ShowRange();
}

void DisplayWindow::ShowColumns() {
    const int h = hscroll1_->value();
    text2_[2]->setText(QString::number(h));
    text2_[3]->setText(QString::number(h + graph1_->PointsPerSet()));
}

void DisplayWindow::ShowRange() {
    const auto v = static_cast<float>(vscroll1_->value());
    ShowValue(*text2_[0], SingleText(graph1_->Top() + v));
    ShowValue(*text2_[1], SingleText(graph1_->Bottom() + v));
}

void DisplayWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace kelm
