// A port library that needs another library, which the build puts where the loader never looks:
// the stand-in for a real card's library installed without one of its dependencies.

#include "card/dovpcc.h"

extern "C" int VanishedRoutine();

extern "C" {

int16_t GetDovRes(int16_t, void*) { return static_cast<int16_t>(VanishedRoutine()); }
int16_t InPortByte(int16_t) { return static_cast<int16_t>(VanishedRoutine()); }
int16_t OutPortByte(int16_t, int16_t) { return static_cast<int16_t>(VanishedRoutine()); }

}  // extern "C"
