#pragma once

// One environment variable for one test: set (or unset, for nullptr) now, put back afterwards.

#include <cstdlib>
#include <optional>
#include <string>

namespace kelm::hw::test {

class ScopedSetting {
public:
    ScopedSetting(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedSetting() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace kelm::hw::test
