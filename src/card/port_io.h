#pragma once

// The one seam between the card operations and the port library. The card operations call the
// three routines through a PortIo; the production implementation is the port library binding
// (card/dovpcc_library.h), tests use a recorder (tests/support/port_recorder.h).
//
// A transfer makes 32768 port accesses, so the hot path is kept to one indirect call: an
// implementation that holds a plain routine of the library hands it to Bind*, and from then on
// each access is a load, a predicted branch and a call straight into the library. Until a routine
// is bound (and for implementations that never bind, like the recorder) calls go to the virtual
// Unbound* functions.

#include <cstdint>

namespace kelm::card {

class PortIo {
public:
    // The library's routines exactly as it exports them (card/dovpcc.h).
    using GetDovResRoutine = int16_t (*)(int16_t which, void* resources);
    using InPortByteRoutine = int16_t (*)(int16_t port);
    using OutPortByteRoutine = int16_t (*)(int16_t port, int16_t value);

    PortIo() = default;
    PortIo(const PortIo&) = delete;
    PortIo& operator=(const PortIo&) = delete;
    virtual ~PortIo() = default;

    // Nonzero: a card is present and the 82-byte record is filled. 0: no card.
    int16_t GetDovRes(int16_t which, void* resources) {
        if (get_dov_res_ != nullptr) [[likely]]
            return get_dov_res_(which, resources);
        return UnboundGetDovRes(which, resources);
    }
    // The byte read from the port, 0 to 255.
    int16_t InPortByte(int16_t port) {
        if (in_port_byte_ != nullptr) [[likely]]
            return in_port_byte_(port);
        return UnboundInPortByte(port);
    }
    // Writes value to the port as one byte; the result carries no meaning.
    int16_t OutPortByte(int16_t port, int16_t value) {
        if (out_port_byte_ != nullptr) [[likely]]
            return out_port_byte_(port, value);
        return UnboundOutPortByte(port, value);
    }

protected:
    virtual int16_t UnboundGetDovRes(int16_t which, void* resources) = 0;
    virtual int16_t UnboundInPortByte(int16_t port) = 0;
    virtual int16_t UnboundOutPortByte(int16_t port, int16_t value) = 0;

    void BindGetDovRes(GetDovResRoutine routine) { get_dov_res_ = routine; }
    void BindInPortByte(InPortByteRoutine routine) { in_port_byte_ = routine; }
    void BindOutPortByte(OutPortByteRoutine routine) { out_port_byte_ = routine; }

private:
    GetDovResRoutine get_dov_res_ = nullptr;
    InPortByteRoutine in_port_byte_ = nullptr;
    OutPortByteRoutine out_port_byte_ = nullptr;
};

}  // namespace kelm::card
