// The routines of the port library, served by one simulated card per process. The card
// reads its settings from the environment at the first call: DOVPCC_SIM_CARD=absent (no card),
// DOVPCC_SIM_TRACE=<file> (a trace of every access), DOVPCC_SIM_SEED=<n> (the noise) and
// DOVPCC_SIM_MODEL=<file> (what sits between the output and the inputs).

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "sim/protocol_log.h"
#include "sim/simulated_card.h"

// Only the routines of the port library leave it; everything else is built hidden.
#pragma GCC visibility push(default)
#include "card/dovpcc.h"
#pragma GCC visibility pop

namespace {

struct Library {
    Library()
        : card(log, kelm::sim::CardOptionsFrom(std::getenv("DOVPCC_SIM_CARD"),
                                               std::getenv("DOVPCC_SIM_SEED"),
                                               std::getenv("DOVPCC_SIM_MODEL"))) {
        if (const char* trace = std::getenv("DOVPCC_SIM_TRACE"); trace != nullptr && *trace) {
            if (!log.OpenTrace(trace)) {
                std::fprintf(stderr, "libDOVPCC (simulated card): cannot write the trace %s\n",
                             trace);
            }
        }
    }

    // The program calls from one thread; the lock keeps any other caller from tearing the
    // card's state apart.
    std::mutex lock;
    kelm::sim::ProtocolLog log;
    kelm::sim::SimulatedCard card;
};

Library& TheLibrary() {
    static Library library;
    return library;
}

}  // namespace

extern "C" int16_t GetDovRes(int16_t which, void* resources) {
    Library& library = TheLibrary();
    std::lock_guard guard(library.lock);
    return library.card.GetDovRes(which, resources);
}

extern "C" int16_t InPortByte(int16_t port) {
    Library& library = TheLibrary();
    std::lock_guard guard(library.lock);
    return library.card.InPortByte(port);
}

extern "C" int16_t OutPortByte(int16_t port, int16_t value) {
    Library& library = TheLibrary();
    std::lock_guard guard(library.lock);
    return library.card.OutPortByte(port, value);
}

// Why GetDovRes found no card: a model file that was refused, with its line.
extern "C" const char* DovLastError(void) {
    Library& library = TheLibrary();
    std::lock_guard guard(library.lock);
    return library.card.failure().c_str();
}

// Says plainly that this is no card, so the program shows it beside the library's path and no
// one takes simulated samples for a measurement.
extern "C" const char* DovDescription(void) { return "シミュレーションカード"; }
