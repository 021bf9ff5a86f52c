#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kelm {

// One selectable sample rate: the text a list shows (the rate in kHz, which the windows also
// compute with), the rate in Hz (every rate is a whole number of Hz) and the code the card takes.
// Code = decade in the high nibble (1: 2048 kHz, 2: 204.8 kHz, 3: 20.48 kHz), power-of-two
// divider in the low nibble.
struct SampleRateEntry {
    std::string_view text;
    int16_t code;
    int32_t hertz;
};

inline constexpr std::array<SampleRateEntry, 12> SampleRateTable{{
    {"2048", 0x10, 2048000},
    {"1024", 0x11, 1024000},
    {"512", 0x12, 512000},
    {"256", 0x13, 256000},
    {"204.8", 0x20, 204800},
    {"102.4", 0x21, 102400},
    {"51.2", 0x22, 51200},
    {"25.6", 0x23, 25600},
    {"20.48", 0x30, 20480},
    {"10.24", 0x31, 10240},
    {"5.12", 0x32, 5120},
    {"2.56", 0x33, 2560},
}};

// The entry of a card code, or nullptr when no rate has that code.
constexpr const SampleRateEntry* SampleRateByCode(int16_t code) {
    for (const SampleRateEntry& entry : SampleRateTable) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

// The entry whose list text is exactly text ("10.24"), or nullptr.
constexpr const SampleRateEntry* SampleRateByText(std::string_view text) {
    for (const SampleRateEntry& entry : SampleRateTable) {
        if (entry.text == text) return &entry;
    }
    return nullptr;
}

}  // namespace kelm
