// A port library that does nothing: a card at 768 whose ports take every byte and read 0. The
// benchmark measures the binding's own cost per port access against it.

#include "card/dovpcc.h"

extern "C" {

int16_t GetDovRes(int16_t, void* resources) {
    auto* bytes = static_cast<unsigned char*>(resources);
    bytes[6] = 0x00;  // base 768
    bytes[7] = 0x03;
    bytes[8] = 0x10;  // second resource 784
    bytes[9] = 0x03;
    return 1;
}

int16_t InPortByte(int16_t) { return 0; }

int16_t OutPortByte(int16_t, int16_t) { return 0; }
}
