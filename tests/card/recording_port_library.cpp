// A stand-in port library for the binding's tests: a card at 768 (second resource 784) whose
// ports read back port + 1, and which counts the writes it is given. Built twice; the second
// build leaves out InPortByte to show a routine that cannot be found.

#include "card/dovpcc.h"

namespace {
int write_count = 0;
int16_t last_port = 0;
int16_t last_value = 0;
}  // namespace

extern "C" {

int16_t GetDovRes(int16_t which, void* resources) {
    if (which != -1) return 0;
    auto* bytes = static_cast<unsigned char*>(resources);
    bytes[6] = 0x00;  // 768
    bytes[7] = 0x03;
    bytes[8] = 0x10;  // 784
    bytes[9] = 0x03;
    return 1;
}

#ifndef RECORDING_PORT_LIBRARY_WITHOUT_IN_PORT_BYTE
int16_t InPortByte(int16_t port) { return static_cast<int16_t>((port + 1) & 0xFF); }
#endif

int16_t OutPortByte(int16_t port, int16_t value) {
    ++write_count;
    last_port = port;
    last_value = value;
    return 0;
}

// Not part of the port library: lets the test see what reached it.
int RecordedWrites(int16_t* port, int16_t* value) {
    *port = last_port;
    *value = last_value;
    return write_count;
}
}
