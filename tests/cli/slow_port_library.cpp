// A libDOVPCC.so in front of the simulated card, for the command-line tests: a real card behind
// a slow bus, which may also be pulled. It loads the simulated card from its build path and hands
// every call on, after a pause of DOVPCC_SLOW_US microseconds (default 100) per port access.
// DOVPCC_PULLED_AFTER=<n> pulls the card after n port accesses: from then on reads answer 255
// and DovLastError says "the card was removed", as a real card's library does.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

#include "card/dovpcc.h"

namespace {

using GetDovResRoutine = int16_t (*)(int16_t, void*);
using InPortByteRoutine = int16_t (*)(int16_t);
using OutPortByteRoutine = int16_t (*)(int16_t, int16_t);

struct SimulatedCard {
    SimulatedCard() {
        handle = dlopen(KELM_SIMULATED_CARD, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) std::abort();
        get_dov_res = reinterpret_cast<GetDovResRoutine>(dlsym(handle, "GetDovRes"));
        in_port_byte = reinterpret_cast<InPortByteRoutine>(dlsym(handle, "InPortByte"));
        out_port_byte = reinterpret_cast<OutPortByteRoutine>(dlsym(handle, "OutPortByte"));
        if (const char* slow = std::getenv("DOVPCC_SLOW_US"); slow != nullptr)
            pause_us = static_cast<useconds_t>(std::atol(slow));
        if (const char* pulled = std::getenv("DOVPCC_PULLED_AFTER"); pulled != nullptr)
            pulled_after = std::atol(pulled);
    }
    // True once the card is pulled; every access counts and waits.
    bool Access() {
        usleep(pause_us);
        return pulled_after >= 0 && ++accesses > pulled_after;
    }

    void* handle = nullptr;
    GetDovResRoutine get_dov_res = nullptr;
    InPortByteRoutine in_port_byte = nullptr;
    OutPortByteRoutine out_port_byte = nullptr;
    useconds_t pause_us = 100;
    long pulled_after = -1;
    long accesses = 0;
    bool pulled = false;
};

SimulatedCard& Card() {
    static SimulatedCard card;
    return card;
}

}  // namespace

extern "C" {

int16_t GetDovRes(int16_t which, void* resources) { return Card().get_dov_res(which, resources); }

int16_t InPortByte(int16_t port) {
    if (Card().Access()) {
        Card().pulled = true;
        return 255;
    }
    return Card().in_port_byte(port);
}

int16_t OutPortByte(int16_t port, int16_t value) {
    if (Card().Access()) {
        Card().pulled = true;
        return 0;
    }
    return Card().out_port_byte(port, value);
}

const char* DovLastError(void) { return Card().pulled ? "the card was removed" : ""; }
}
