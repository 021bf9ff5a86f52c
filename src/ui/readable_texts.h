#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <limits>

namespace kelm {

// The application's font: the Japanese font the set-up installs, at a pixel size that lets the
// windows' texts fit the places the windows give them. Pixel sizes follow the display's scale.
inline void UseApplicationFont() {
    QFont font(QStringLiteral("VL Gothic"));
    font.setStyleHint(QFont::SansSerif);
    font.setFamilies(
        {QStringLiteral("VL Gothic"), QStringLiteral("VL PGothic"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    QApplication::setFont(font);
}

// The width a widget needs beyond its contents rectangle's to show its text whole; 0 when the
// text fits or the widget shows no single-line text.
inline int MissingTextWidth(const QWidget& widget) {
    const QFontMetrics metrics = widget.fontMetrics();
    const QStyle* style = widget.style();
    int room = widget.contentsRect().width();
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        if (label->wordWrap() || label->textFormat() == Qt::RichText) return 0;
        text = label->text();
        room -= 2 * label->margin() + label->indent() * (label->indent() > 0 ? 1 : 0);
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
        text = edit->text();
        const int frame = edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        const QMargins margins = edit->textMargins();
        room -= 2 * frame + margins.left() + margins.right() + 4;
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        text = button->text();
        text.remove(QLatin1Char('&'));
        if (qobject_cast<const QCheckBox*>(button) != nullptr) {
            room -= style->pixelMetric(QStyle::PM_IndicatorWidth) +
                    style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        } else if (qobject_cast<const QRadioButton*>(button) != nullptr) {
            room -= style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                    style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
        } else if (!button->icon().isNull()) {
            room -= button->iconSize().width() + 4;
        }
        if (qobject_cast<const QPushButton*>(button) != nullptr)
            room -= 2 * style->pixelMetric(QStyle::PM_ButtonMargin);
    } else {
        return 0;
    }
    if (text.isEmpty()) return 0;
    return std::max(0, metrics.horizontalAdvance(text) - room);
}

// Widens every label, button and text box in the window whose text does not fit, to the right,
// as far as its parent and the next sibling to its right (on the same rows) allow. Places and
// sizes stay as they are wherever the text already fits.
inline void GrowToTexts(QWidget& window) {
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        const int missing = MissingTextWidth(*widget);
        if (missing == 0 || widget->parentWidget() == nullptr) continue;
        if (widget->parentWidget()->layout() != nullptr) continue;  // a layout places it
        QRect place = widget->geometry();
        // A frame keeps its children inside; other parents may not have their size yet.
        int limit = qobject_cast<const QGroupBox*>(widget->parentWidget()) != nullptr
                        ? widget->parentWidget()->width() - 2
                        : std::numeric_limits<int>::max();
        for (QObject* object : widget->parentWidget()->children()) {
            auto* sibling = qobject_cast<QWidget*>(object);
            if (sibling == nullptr || sibling == widget || sibling->isWindow()) continue;
            const QRect other = sibling->geometry();
            const bool same_rows = other.top() <= place.bottom() && other.bottom() >= place.top();
            if (same_rows && other.left() > place.left() && other.left() < limit)
                limit = other.left();
        }
        place.setWidth(std::min(place.width() + missing, limit - place.left()));
        widget->setGeometry(place);
    }
}

}  // namespace kelm
