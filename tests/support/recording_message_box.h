#pragma once

#include <string>
#include <vector>

#include "ui/message_box.h"

namespace kelm::testing {

// Keeps every message box that would have been shown, in order.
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

    std::vector<Shown> shown;
};

}  // namespace kelm::testing
