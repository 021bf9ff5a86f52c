#pragma once

// The one seam between the card operations and the port library: its three routines. The
// production implementation is the port library binding (card/dovpcc_library.h), tests use a
// recorder (tests/support/port_recorder.h).

#include <cstdint>
#include <string>

namespace kelm::card {

class PortIo {
public:
    PortIo() = default;
    PortIo(const PortIo&) = delete;
    PortIo& operator=(const PortIo&) = delete;
    virtual ~PortIo() = default;

    // Nonzero: a card is present and the 82-byte record is filled. 0: no card.
    virtual int16_t GetDovRes(int16_t which, void* resources) = 0;
    // The byte read from the port, 0 to 255.
    virtual int16_t InPortByte(int16_t port) = 0;
    // Writes value to the port as one byte; the result carries no meaning.
    virtual int16_t OutPortByte(int16_t port, int16_t value) = 0;
    // Why the library's last port access failed, in its own words; empty when it did not fail or
    // the library cannot tell (the simulated card never fails). The card operations ask it
    // between sample blocks, not after every access, so that a transfer costs no extra call per
    // sample: a card that was pulled fails every access from then on and is seen at the next ask.
    virtual std::string LibraryError() const { return {}; }
};

}  // namespace kelm::card
