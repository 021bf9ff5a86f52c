// The port library for a real card behind the kelm_cs driver: the three routines of the port
// library and DovLastError, on one device per process. DOVPCC_DEVICE names the device file
// (otherwise /dev/kelm0) and DOVPCC_SYSFS the folder holding io_base and io_second (otherwise the
// device's own sysfs folder); both are read at every GetDovRes.

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "hw/port_device.h"

// Only the library's routines leave it; everything else is built hidden.
#pragma GCC visibility push(default)
#include "card/dovpcc.h"
#pragma GCC visibility pop

namespace {

struct Library {
    // The program calls from one thread; the lock keeps any other caller from tearing the
    // device's state apart.
    std::mutex lock;
    kelm::hw::PortDevice device;
    // What DovLastError last handed out; it stays valid until the next call of DovLastError.
    std::string error_text;
};

Library& TheLibrary() {
    static Library library;
    return library;
}

std::string Setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

void PutLittleEndian(unsigned char* record, std::size_t offset, uint16_t value) {
    record[offset] = static_cast<unsigned char>(value & 0xFF);
    record[offset + 1] = static_cast<unsigned char>(value >> 8);
}

// Where the record carries the two resources, as the measurement program reads them.
constexpr std::size_t kBaseOffset = 6;
constexpr std::size_t kSecondOffset = 8;

}  // namespace

extern "C" int16_t GetDovRes(int16_t /*which*/, void* resources) {
    Library& library = TheLibrary();
    std::lock_guard guard(library.lock);
    if (resources == nullptr) {
        library.device.NoteFailure("GetDovRes: no record to fill");
        return 0;
    }
    if (!library.device.Open(Setting("DOVPCC_DEVICE", kelm::hw::kDefaultDevice),
                             Setting("DOVPCC_SYSFS", ""))) {
        return 0;
    }
    auto* record = static_cast<unsigned char*>(resources);
    std::memset(record, 0, DOVPCC_RESOURCES_SIZE);
    PutLittleEndian(record, kBaseOffset, library.device.windows().base);
    PutLittleEndian(record, kSecondOffset, library.device.windows().second);
    return 1;
}

extern "C" int16_t InPortByte(int16_t port) {
    Library& library = TheLibrary();
    std::lock_guard guard(library.lock);
    return library.device.InPortByte(port);
}

extern "C" int16_t OutPortByte(int16_t port, int16_t value) {
    Library& library = TheLibrary();
    std::lock_guard guard(library.lock);
    return library.device.OutPortByte(port, value) ? 1 : 0;
}

extern "C" const char* DovLastError(void) {
    Library& library = TheLibrary();
    std::lock_guard guard(library.lock);
    library.error_text = library.device.LastError();
    return library.error_text.c_str();
}
