// Binds libDOVPCC.so by bare name as Kelm_run does, asks for the card and prints what answered,
// one "key=value" line each. The binding tests start it with their own LD_LIBRARY_PATH, which the
// loader reads only when a process starts.

#include <cstdio>

#include "card/card.h"
#include "card/dovpcc_library.h"

int main() {
    kelm::card::DovpccLibrary library;
    kelm::CardPorts ports;
    const bool detected = kelm::card::DetectCard(library, ports).ok();
    std::printf("detected=%d\n", detected ? 1 : 0);
    std::printf("path=%s\n", library.LibraryPath().c_str());
    std::printf("description=%s\n", library.Description().c_str());
    std::printf("answering=%s\n", library.AnsweringLibrary().c_str());
    std::printf("problem=%s\n", library.LoadProblem().c_str());
    return 0;
}
