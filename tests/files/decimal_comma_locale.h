#pragma once

#include <clocale>
#include <locale>
#include <optional>
#include <stdexcept>

namespace kelm::testing {

// Puts de_DE.UTF-8 (decimal comma) in force for both C and C++ until destroyed. Empty when the
// locale is not installed; the test then skips.
class DecimalCommaLocale {
public:
    static std::optional<DecimalCommaLocale> TryEnter() {
        try {
            return std::optional<DecimalCommaLocale>(std::in_place, std::locale("de_DE.UTF-8"));
        } catch (const std::runtime_error&) {
            return std::nullopt;
        }
    }
    explicit DecimalCommaLocale(const std::locale& locale)
        : previous_(std::locale::global(locale)) {
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    ~DecimalCommaLocale() {
        if (!moved_) {
            std::locale::global(previous_);
            std::setlocale(LC_ALL, "C");
        }
    }
    DecimalCommaLocale(DecimalCommaLocale&& other) noexcept : previous_(other.previous_) {
        other.moved_ = true;
    }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(DecimalCommaLocale&&) = delete;

private:
    std::locale previous_;
    bool moved_ = false;
};

}  // namespace kelm::testing
