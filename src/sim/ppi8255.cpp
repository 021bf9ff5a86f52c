/*
 * Decodes 8255 control words: FindDirectionRow maps a mode-set word to its bus-buffer row,
 * WriteControl applies mode-set and bit set/reset words, and c_pins shows what the card sees on
 * port C.
 */
#include "sim/ppi8255.h"

namespace kelm::sim {

// A linear search over the eight rows; the first match wins.
const DirectionRow* FindDirectionRow(uint8_t control_word) {
    for (const DirectionRow& row : kDirectionRows) {
        if (row.control_word == control_word) return &row;
    }
    return nullptr;
}

void Ppi8255::WriteControl(uint8_t word) {
    if ((word & 0x80) != 0) {
        control_word_ = word;
        latch_ = {};
        return;
    }
    // Word 0x0B selects bit (0x0B >> 1) & 7 = 5 and, with bit 0 set, sets 0x20. The latch changes
    // whatever the current direction of port C is.
    const uint8_t bit = static_cast<uint8_t>(1u << ((word >> 1) & 0x07));
    uint8_t& c = latch_[static_cast<int>(Port::C)];
    c = (word & 0x01) != 0 ? static_cast<uint8_t>(c | bit) : static_cast<uint8_t>(c & ~bit);
}

// Each input half reads as 0 here even when its latch bits are set.
uint8_t Ppi8255::c_pins() const {
    uint8_t mask = 0;
    if (c_lower_output()) mask |= 0x0F;
    if (c_upper_output()) mask |= 0xF0;
    return latch(Port::C) & mask;
}

}  // namespace kelm::sim
