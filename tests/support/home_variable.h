/*
 * Changes HOME for one scope and, when the object goes, puts back the value it found, or removes
 * HOME if none was set.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace kelm::testing {

// Sets HOME (or removes it) for the life of the object.
class HomeVariable {
public:
    explicit HomeVariable(const char* value) {
        // Read before any change, so the destructor restores the caller's HOME.
        if (const char* old = std::getenv("HOME")) previous_ = old;
        if (value != nullptr) {
            setenv("HOME", value, 1);
        } else {
            unsetenv("HOME");
        }
    }
    ~HomeVariable() {
        if (previous_) {
            setenv("HOME", previous_->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }
    // A copy would restore HOME a second time.
    HomeVariable(const HomeVariable&) = delete;
    HomeVariable& operator=(const HomeVariable&) = delete;

private:
    std::optional<std::string> previous_;
};

}  // namespace kelm::testing
