#pragma once

#include <cstdint>

namespace kelm {

// The five I/O port numbers of the detected card. All zero until detection succeeds; a zero
// PortA therefore means "no card", since no card sits at I/O port 0.
struct CardPorts {
    int16_t PortA = 0;          // base + 0: 8255 port A
    int16_t PortB = 0;          // base + 1: 8255 port B
    int16_t PortC = 0;          // base + 2: 8255 port C
    int16_t PortControl = 0;    // base + 3: 8255 control word
    int16_t BufferControl = 0;  // the card's second I/O resource

    bool detected() const { return PortA != 0 || PortControl != 0 || BufferControl != 0; }
};

}  // namespace kelm
