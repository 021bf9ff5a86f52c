#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kelm {

// One selectable sample rate: the text a list shows (the rate in kHz, which the windows also
// compute with) and the code the card takes. Code = decade in the high nibble (1: 2048 kHz,
// 2: 204.8 kHz, 3: 20.48 kHz), power-of-two divider in the low nibble.
struct SampleRateEntry {
    std::string_view text;
    int16_t code;
};

inline constexpr std::array<SampleRateEntry, 12> SampleRateTable{{
    {"2048", 0x10},
    {"1024", 0x11},
    {"512", 0x12},
    {"256", 0x13},
    {"204.8", 0x20},
    {"102.4", 0x21},
    {"51.2", 0x22},
    {"25.6", 0x23},
    {"20.48", 0x30},
    {"10.24", 0x31},
    {"5.12", 0x32},
    {"2.56", 0x33},
}};

}  // namespace kelm
