#pragma once

#include <string>
#include <string_view>

#include "common/messages.h"

class QWidget;

namespace kelm {

// A modal box with a message and a title: Show has an exclamation icon and one OK button, Ask a
// question icon and Yes and No buttons. The windows show them with Qt; tests record what would
// have been shown. Each returns when the user has answered.
class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual void Show(const std::string& message, const std::string& title) = 0;
    // True for Yes; No and closing the box are false.
    virtual bool Ask(const std::string& question, const std::string& title) = 0;
    // The same over a given window (the Qt face makes it the box's parent; null: as Show and
    // Ask); a face that shows nothing may ignore it.
    virtual void ShowOver(QWidget* window, const std::string& message, const std::string& title) {
        (void)window;
        Show(message, title);
    }
    virtual bool AskOver(QWidget* window, const std::string& question, const std::string& title) {
        (void)window;
        return Ask(question, title);
    }
};

// A window's own face of the program's message box: every box it shows stands over that window,
// also when another window is in use at that moment (a file dropped on it, a command that ends
// after the user went elsewhere).
class WindowMessageBox : public MessageBox {
public:
    WindowMessageBox(MessageBox& box, QWidget* window) : box_(box), window_(window) {}
    void Show(const std::string& message, const std::string& title) override {
        box_.ShowOver(window_, message, title);
    }
    bool Ask(const std::string& question, const std::string& title) override {
        return box_.AskOver(window_, question, title);
    }
    // A window of its own (a dialog this window opened) comes first.
    void ShowOver(QWidget* window, const std::string& message, const std::string& title) override {
        box_.ShowOver(window != nullptr ? window : window_, message, title);
    }
    bool AskOver(QWidget* window, const std::string& question, const std::string& title) override {
        return box_.AskOver(window != nullptr ? window : window_, question, title);
    }

private:
    MessageBox& box_;
    QWidget* window_;
};

// A message of the table (common/messages.h): its text, its "{}" filled with fill, then the
// detail on a line of its own when there is one; under the table's title.
inline std::string MessageBoxText(MessageId id, std::string_view detail = {},
                                  std::string_view fill = {}) {
    std::string text = FillIn(Message(id).text, fill);
    if (!detail.empty()) text.append("\n").append(detail);
    return text;
}
inline void ShowMessage(MessageBox& box, MessageId id, std::string_view detail = {},
                        std::string_view fill = {}) {
    box.Show(MessageBoxText(id, detail, fill), Message(id).title);
}
inline bool AskMessage(MessageBox& box, MessageId id, std::string_view fill = {}) {
    return box.Ask(FillIn(Message(id).text, fill), Message(id).title);
}

}  // namespace kelm
