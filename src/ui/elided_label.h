#pragma once

#include <QLabel>
#include <QResizeEvent>
#include <QString>

namespace kelm {

// A one-line label for a text that may be wider than the window, such as a library's full path:
// it shows the text shortened in the middle to the room it has, and the whole text as its
// tooltip. The ends stay visible: the start says what the line is, the end which file or kind.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    void SetFullText(const QString& text) {
        full_text_ = text;
        setToolTip(text);
        Elide();
    }
    const QString& full_text() const { return full_text_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        Elide();
    }

private:
    void Elide() {
        setText(fontMetrics().elidedText(full_text_, Qt::ElideMiddle, contentsRect().width()));
    }

    QString full_text_;
};

}  // namespace kelm
