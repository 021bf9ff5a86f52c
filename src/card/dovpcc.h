/* The C interface of the card's port I/O library, libDOVPCC.so. The measurement program binds it
 * by name at run time; any implementation (the simulated card, a real card's library) exports
 * these three routines with C linkage, and may export the optional ones below. Every number is a
 * 16-bit signed integer passed by value. */
#ifndef KELM_DOVPCC_H
#define KELM_DOVPCC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the resource record that GetDovRes fills. Bytes 6-7 hold the card's I/O base port and
 * bytes 8-9 its second I/O resource, both 16-bit little-endian. */
#define DOVPCC_RESOURCES_SIZE 82

/* which: always -1. Returns nonzero when a card is present and the record is filled, 0 when
 * there is no card. */
int16_t GetDovRes(int16_t which, void* resources);

/* Returns the byte read from the port, 0 to 255. */
int16_t InPortByte(int16_t port);

/* Writes value to the port as one byte. The result carries no meaning. */
int16_t OutPortByte(int16_t port, int16_t value);

/* Optional: why the library's last call failed, as one line for
 * the user, e.g. why GetDovRes found no card. Empty when nothing failed. The text stays valid
 * until the next call of DovLastError. */
const char* DovLastError(void);

/* Optional: a library may say what it is, in one short line of UTF-8 that it keeps for its
 * whole life. The program shows it beside the library's path, so that a stand-in (the simulated
 * card) is never taken for a real card. A library without it is described by its path alone. */
const char* DovDescription(void);

#ifdef __cplusplus
}
#endif

#endif
