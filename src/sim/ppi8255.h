#pragma once

// The card's 8255 parallel interface as the card sees it, and the direction protocol of its bus
// buffers. Kept apart from the program's own protocol header on purpose: this is the hardware's
// side, written from the card's point of view, so a wrong constant on either side shows up as a
// protocol violation instead of agreeing with itself.

#include <array>
#include <cstdint>

namespace kelm::sim {

// One direction of the card: the 8255 mode-set word and the two bytes the bus buffers take
// after it. Every direction change opens with kDirectionChangeStart on the buffer port.
struct DirectionRow {
    uint8_t control_word;
    uint8_t first_byte;
    uint8_t second_byte;
};

inline constexpr uint8_t kDirectionChangeStart = 21;

// The eight directions the card's buffers can take, indexed by mode: bit 2 of the mode makes
// port A an output, bit 1 port B, bit 0 port C (both halves).
inline constexpr std::array<DirectionRow, 8> kDirectionRows{{
    {0x9B, 21, 0},
    {0x92, 53, 32},
    {0x99, 25, 8},
    {0x90, 57, 40},
    {0x8B, 23, 2},
    {0x82, 55, 34},
    {0x89, 31, 10},
    {0x80, 63, 42},
}};

// The row of a control word, or nullptr when the buffers have no direction that matches it.
const DirectionRow* FindDirectionRow(uint8_t control_word);

// An 8255 used in mode 0. A control word with bit 7 set is a mode-set word: a set bit 4, 3, 1 or
// 0 makes port A, the upper half of port C, port B or the lower half of port C an input, and
// every output latch is cleared. With bit 7 clear it sets (bit 0 = 1) or clears one port C bit,
// chosen by bits 1-3. After reset every port is an input.
class Ppi8255 {
public:
    enum class Port { A, B, C };

    void WriteControl(uint8_t word);
    uint8_t control_word() const { return control_word_; }

    bool a_output() const { return (control_word_ & 0x10) == 0; }
    bool b_output() const { return (control_word_ & 0x02) == 0; }
    bool c_upper_output() const { return (control_word_ & 0x08) == 0; }
    bool c_lower_output() const { return (control_word_ & 0x01) == 0; }
    bool c_output() const { return c_upper_output() && c_lower_output(); }

    void set_latch(Port port, uint8_t value) { latch_[static_cast<int>(port)] = value; }
    uint8_t latch(Port port) const { return latch_[static_cast<int>(port)]; }

    // Port C's pins as the card sees them: the latch on the output halves, 0 on the input halves
    // (the card pulls its address and control inputs low).
    uint8_t c_pins() const;

private:
    uint8_t control_word_ = kDirectionRows[0].control_word;
    std::array<uint8_t, 3> latch_{};
};

}  // namespace kelm::sim
