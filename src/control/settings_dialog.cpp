#include "control/settings_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <optional>
#include <utility>

#include "common/messages.h"
#include "control/value_box.h"
#include "files/number_text.h"
#include "files/settings_store.h"
#include "session/measurement_session.h"
#include "session/session_messages.h"
#include "ui/rate_combo_box.h"
#include "ui/readable_texts.h"
#include "ui/twips.h"

namespace kelm {

namespace {

// One memory block holds 1024 samples.
constexpr double kSamplesPerBlock = 1024.0;
// The largest loop count and block address that the three number fields let through.
constexpr double kLargestField = 127.0;

std::string TextOf(const QLineEdit* edit) { return edit->text().toStdString(); }

// A channel enable on the card is on or off; grey only shows a value that came from the file.
// A click therefore toggles between clear and ticked, whatever the box held before.
class ChannelCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override {
        setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
};

Qt::CheckState CheckStateOf(int16_t enable) {
    switch (enable) {
        case 0:
            return Qt::Unchecked;
        case 2:
            return Qt::PartiallyChecked;
        default:
            // Any other nonzero value from the file means "on".
            return Qt::Checked;
    }
}

int16_t EnableOf(Qt::CheckState state) {
    switch (state) {
        case Qt::Unchecked:
            return 0;
        case Qt::PartiallyChecked:
            return 2;
        case Qt::Checked:
            break;
    }
    return 1;
}

// Out-of-range texts are replaced; each replacement is itself a change and runs the field's rule
// again before this returns.
void KeepInRange(QLineEdit* edit) {
    if (ParseNumber(TextOf(edit)) > kLargestField) edit->setText("127");
    if (ParseNumber(TextOf(edit)) < 0.0) edit->setText("1");
}

// The range rule keeps every field within 0 to 127, so the conversion cannot fail here.
int16_t StoredValue(const QLineEdit* edit) {
    return ToInt16(ParseNumber(TextOf(edit))).value_or(0);
}

}  // namespace

SettingsDialog* SettingsDialog::Open(AcquisitionSettings& settings, std::string settings_path,
                                     MessageBox& box, Clock clock, EndProgram end_program) {
    auto* dialog = new SettingsDialog(settings, std::move(settings_path), box, std::move(clock));
    // The reader has closed the file by the time it returns, so ending the program after the
    // message leaves nothing open.
    if (const SessionResult loaded = LoadSettings(dialog->settings_path_, settings); !loaded.ok()) {
        // The path tells the user where the program looked, and so where the file belongs.
        const UserMessage message = MessageFor(loaded.error);
        box.Show(std::string(message.text) + "\n" + dialog->settings_path_, message.title);
        delete dialog;
        if (end_program) end_program();
        return nullptr;
    }
    dialog->ShowRecord();
    dialog->show();
    return dialog;
}

SettingsDialog::SettingsDialog(AcquisitionSettings& settings, std::string settings_path,
                               MessageBox& box, Clock clock)
    : QWidget(nullptr, Qt::Window),
      settings_(settings),
      settings_path_(std::move(settings_path)),
      box_(box, this),
      clock_(std::move(clock)) {
    setObjectName("Kelm_set");
    setWindowTitle(tr("環境設定"));
    setAttribute(Qt::WA_DeleteOnClose);
    BuildControls();
    GrowToTexts(*this);
    ConnectControls();
}

void SettingsDialog::BuildControls() {
    // move() places the outer frame, resize() sets the client area.
    const QRect window = TwipsRect(3285, 1620, 3810, 4770);
    move(window.topLeft());
    resize(window.size());

    auto label = [](QWidget* parent, const char* name, const char* text, QRect place) {
        auto* l = new QLabel(tr(text), parent);
        l->setObjectName(name);
        l->setGeometry(place);
    };
    auto line_edit = [](QWidget* parent, const char* name, const char* text, QRect place) {
        auto* e = new QLineEdit(QString::fromUtf8(text), parent);
        e->setObjectName(name);
        e->setGeometry(place);
        return e;
    };

    auto* frame1 = new QGroupBox(tr("測定条件"), this);
    frame1->setObjectName("Frame1");
    frame1->setGeometry(TwipsRect(120, 120, 3615, 2895));

    label(frame1, "Label1(1)", QT_TR_NOOP("サンプルレート(kHz)"), TwipsRect(360, 240, 1575, 255));
    // Empty until the opening shows the rate of the settings file.
    rate_box_ = new RateComboBox(QString(), frame1);
    rate_box_->setObjectName("Combo1(1)");
    rate_box_->setGeometry(TwipsRect(2160, 240, 1215, 300));

    label(frame1, "Label1(0)", QT_TR_NOOP("測定ループ回数(1-127)"), TwipsRect(360, 840, 2055, 255));
    loop_count_box_ = line_edit(frame1, "Text1", "1", TwipsRect(2640, 840, 615, 270));
    label(frame1, "Label1(2)", QT_TR_NOOP("メモリブロック開始アドレス"),
          TwipsRect(360, 1200, 2055, 255));
    block_start_box_ = line_edit(frame1, "Text2(0)", "0", TwipsRect(2640, 1200, 615, 270));
    label(frame1, "Label1(3)", QT_TR_NOOP("メモリブロック終了アドレス"),
          TwipsRect(360, 1560, 2055, 255));
    block_end_box_ = line_edit(frame1, "Text2(1)", "7", TwipsRect(2640, 1560, 615, 270));
    label(frame1, "Label1(5)", QT_TR_NOOP("測定データ数"), TwipsRect(1080, 2040, 1215, 255));
    sample_count_box_ = line_edit(frame1, "Text3", "", TwipsRect(2280, 2040, 975, 270));
    label(frame1, "Label1(4)", QT_TR_NOOP("測定時間(ms)"), TwipsRect(1080, 2400, 1695, 255));
    measurement_time_box_ = line_edit(frame1, "Text4", "", TwipsRect(2280, 2400, 975, 270));
    // The derived boxes show their largest values whole.
    for (QLineEdit* box : {sample_count_box_, measurement_time_box_})
        FitWidestValue(*box, {QStringLiteral("-16516096"), QStringLiteral("117.1875")});

    auto* frame2 = new QGroupBox(tr("入出力設定"), this);
    frame2->setObjectName("Frame2");
    frame2->setGeometry(TwipsRect(120, 3120, 3615, 1095));

    auto check_box = [frame2](const char* name, QRect place) {
        auto* box = new ChannelCheckBox(frame2);
        box->setObjectName(name);
        box->setGeometry(place);
        box->setCheckState(Qt::Checked);
        return box;
    };
    channel_a_box_ = check_box("Check1(0)", TwipsRect(360, 240, 255, 375));
    label(frame2, "Label2(0)", QT_TR_NOOP("CH A入力許可"), TwipsRect(720, 360, 1815, 255));
    channel_b_box_ = check_box("Check1(1)", TwipsRect(360, 600, 255, 375));
    label(frame2, "Label2(1)", QT_TR_NOOP("CH B入力許可"), TwipsRect(720, 720, 1575, 255));

    confirm_button_ = new QPushButton(tr("設定完了"), this);
    confirm_button_->setObjectName("Command1(0)");
    confirm_button_->setGeometry(TwipsRect(1440, 4320, 1095, 375));
    cancel_button_ = new QPushButton(tr("キャンセル"), this);
    cancel_button_->setObjectName("Command1(1)");
    cancel_button_->setGeometry(TwipsRect(2640, 4320, 1095, 375));
}

void SettingsDialog::ConnectControls() {
    // textChanged also fires for the program's own setText, so a replacement made by the range
    // rule runs the rule again, nested, before the outer run goes on.
    connect(loop_count_box_, &QLineEdit::textChanged, this, &SettingsDialog::OnLoopCountChanged);
    connect(block_start_box_, &QLineEdit::textChanged, this,
            &SettingsDialog::OnBlockAddressChanged);
    connect(block_end_box_, &QLineEdit::textChanged, this, &SettingsDialog::OnBlockAddressChanged);
    connect(rate_box_->lineEdit(), &QLineEdit::textChanged, this, &SettingsDialog::cal_data);
    connect(confirm_button_, &QPushButton::clicked, this, &SettingsDialog::OnConfirm);
    connect(cancel_button_, &QPushButton::clicked, this, &QWidget::close);
    // Enter on a focused button presses that button; elsewhere the dialog takes it as 設定完了.
    for (QPushButton* button : {confirm_button_, cancel_button_}) button->setAutoDefault(true);
}

void SettingsDialog::keyPressEvent(QKeyEvent* event) {
    // The text fields and the rate box leave Enter and Escape to their window, as in a dialog.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            OnConfirm();
            return;
        case Qt::Key_Escape:
            close();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void SettingsDialog::ShowRecord() {
    // File form, leading blank included; each write runs its field's range rule.
    loop_count_box_->setText(QString::fromStdString(FormatValue(settings_.LoopCount)));
    block_start_box_->setText(QString::fromStdString(FormatValue(settings_.MemoryBlockStart)));
    block_end_box_->setText(QString::fromStdString(FormatValue(settings_.MemoryBlockEnd)));
    channel_a_box_->setCheckState(CheckStateOf(settings_.ChannelInA));
    channel_b_box_->setCheckState(CheckStateOf(settings_.ChannelInB));
    // The file's rate is shown chosen, so that the derived values are those GO will use and a
    // confirmation keeps it; a code of no rate leaves the box empty for a choice.
    rate_box_->SelectCode(settings_.SampleRateCode);
    cal_data();
}

void SettingsDialog::OnLoopCountChanged() {
    KeepInRange(loop_count_box_);
    cal_data();
}

void SettingsDialog::OnBlockAddressChanged() {
    // Both block fields are checked whichever of the two changed.
    KeepInRange(block_start_box_);
    KeepInRange(block_end_box_);
    cal_data();
}

void SettingsDialog::cal_data() {
    double rate = ParseNumber(rate_box_->currentText().toStdString());
    // No rate yet: the time is shown as if at 1 kHz.
    if (rate == 0.0) rate = 1.0;
    const double loops = ParseNumber(TextOf(loop_count_box_));
    const double words =
        (ParseNumber(TextOf(block_end_box_)) - ParseNumber(TextOf(block_start_box_))) *
        kSamplesPerBlock;
    ShowValue(*sample_count_box_, QString::fromStdString(FormatDerivedValue(words * loops)));
    // The rate is in kHz, so samples / rate is milliseconds. First 1/rate, then the loops, then
    // the words: another order can round differently in the last digit.
    const double period = 1.0 / rate;
    const double loop_time = loops * period;
    ShowValue(*measurement_time_box_,
              QString::fromStdString(FormatDerivedValue(words * loop_time)));
}

void SettingsDialog::OnConfirm() {
    const std::optional<int16_t> rate_code = rate_box_->PickedCode();
    if (!rate_code) {
        ShowMessage(box_, MessageId::NoRateChosen);
        return;
    }
    settings_.SampleRateCode = *rate_code;
    settings_.LoopCount = StoredValue(loop_count_box_);
    settings_.MemoryBlockStart = StoredValue(block_start_box_);
    settings_.MemoryBlockEnd = StoredValue(block_end_box_);
    settings_.ChannelInA = EnableOf(channel_a_box_->checkState());
    settings_.ChannelInB = EnableOf(channel_b_box_->checkState());
    // A failed write has shown its message; the record keeps the confirmed values and the
    // dialog closes all the same.
    const SessionResult saved = SaveSettings(settings_path_, settings_, clock_);
    if (!saved.ok()) {
        const UserMessage message = MessageFor(saved.error);
        box_.Show(message.text, message.title);
    }
    emit confirmed(saved.ok());
    close();
}

}  // namespace kelm
