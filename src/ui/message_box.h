#pragma once

#include <string>

namespace kelm {

// A modal box with an exclamation icon, one OK button, a message and a title. The windows show
// it with Qt; tests record what would have been shown. Show returns when the user pressed OK.
class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual void Show(const std::string& message, const std::string& title) = 0;
};

}  // namespace kelm
