#pragma once

#include <string>
#include <vector>

#include "ui/message_box.h"

namespace kelm::testing {

// Keeps every message box that would have been shown, in order; questions are kept apart and
// answered from `answers` in turn (No once they run out).
class RecordingMessageBox : public MessageBox {
public:
    struct Shown {
        std::string message;
        std::string title;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    void Show(const std::string& message, const std::string& title) override {
        shown.push_back({message, title});
    }
    bool Ask(const std::string& question, const std::string& title) override {
        asked.push_back({question, title});
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }

    // The window each box and question was to stand over, in the order they came (null: none).
    void ShowOver(QWidget* window, const std::string& message, const std::string& title) override {
        over.push_back(window);
        Show(message, title);
    }
    bool AskOver(QWidget* window, const std::string& question, const std::string& title) override {
        over.push_back(window);
        return Ask(question, title);
    }

    std::vector<Shown> shown;
    std::vector<Shown> asked;
    std::vector<QWidget*> over;
    std::vector<bool> answers;
};

}  // namespace kelm::testing
