/*
 * Offers the volts display only when a calibration scale exists for the current rate.
 * FindCalibration reads the scale for a rate, enables or disables the box and explains the outcome
 * in the note; volts() hands out the scale only while one exists and the box is ticked.
 * unitChanged fires only for a user's toggle, because FindCalibration changes the box with its
 * signals blocked.
 */
#include "control/units_switch.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kelm {

UnitsSwitch::UnitsSwitch(QWidget* parent) : QWidget(parent) {
    show_volts_ = new QCheckBox(tr("電圧で表示"), this);
    show_volts_->setObjectName(QStringLiteral("ShowVolts"));
    show_volts_->setEnabled(false);
    connect(show_volts_, &QCheckBox::toggled, this, [this] { emit unitChanged(); });
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("CalibrationNote"));
    note_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(show_volts_);
    layout->addWidget(note_);
}

void UnitsSwitch::FindCalibration(const SampleRateEntry& rate) {
    const bool had_scale = scale_.has_value();
    const VoltsScaleRead find = ReadVoltsScale(rate);
    scale_ = find.scale;
    // The box's own changes here emit no unitChanged.
    const QSignalBlocker quiet(show_volts_);
    show_volts_->setEnabled(scale_.has_value());
    // A newly found scale ticks the box; with a scale before and after, the user's choice stays,
    // so unticked stays unticked.
    show_volts_->setChecked(scale_ && (!had_scale || show_volts_->isChecked()));
    const QString rate_text =
        QString::fromUtf8(rate.text.data(), static_cast<qsizetype>(rate.text.size()));
    if (scale_) {
        note_->setText(
            tr("%1 kHz の校正（%2）").arg(rate_text, QString::fromStdString(scale_->inputs_made)));
        note_->setToolTip(QString());
    } else if (find.missing) {
        note_->setText(tr("%1 kHz の校正がないため、値はカウントです").arg(rate_text));
        note_->setToolTip(
            tr("kelm calibrate set --output-volts と kelm calibrate inputs "
               "で校正すると電圧で表示します"));
    } else {
        note_->setText(
            tr("校正ファイル %1 を使えません: %2")
                .arg(QString::fromStdString(find.path), QString::fromStdString(find.problem)));
        // The tooltip repeats the note, whose path and problem may be too long to read in the
        // wrapped label.
        note_->setToolTip(note_->text());
    }
}

const VoltsScale* UnitsSwitch::volts() const {
    return scale_ && show_volts_->isChecked() ? &*scale_ : nullptr;
}

}  // namespace kelm
