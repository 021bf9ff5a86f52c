#pragma once

// One card behind the kelm_cs driver's device file. The driver turns a one-byte pread or pwrite
// at file offset = port number into an inb or outb on the card, and refuses (EINVAL) any port
// outside the two I/O windows the card was given. Its sysfs folder tells where those windows
// start (io_base, io_second, decimal). Every failure leaves a text for the user in LastError().
//
// A card pulled out reads 0xFF on every port, and for a moment (until the PCMCIA core tells the
// driver) the driver cannot know it. So the library checks that the card is still there by
// reading back port C, whose latch the program only ever sets to values below 64 (bits 6 and 7
// have no line on the card): at the end of every direction change, which opens and closes every
// register access and every transfer, and after every read that gave 0xFF. A read-back with bit 6
// or 7 set means no card answers; from then on every access fails with "the card was removed"
// until the next Open, so a transfer never hands on bytes of a pulled card.

#include <cstdint>
#include <string>
#include <utility>

namespace kelm::hw {

inline constexpr const char* kDefaultDevice = "/dev/kelm0";
// The group the udev rule gives the device files to.
inline constexpr const char* kDeviceGroup = "kelm";

// Where the port routines read from when the device is missing or refuses: an undriven bus.
inline constexpr int16_t kFloatingBus = 255;

struct CardWindows {
    uint16_t base = 0;    // first port of the 8255 window (ports A, B, C, control word)
    uint16_t second = 0;  // the bus-buffer control port
};

class PortDevice {
public:
    PortDevice() = default;
    PortDevice(const PortDevice&) = delete;
    PortDevice& operator=(const PortDevice&) = delete;
    ~PortDevice();

    // Opens device_path for reading and writing and reads the windows from sysfs_folder; an empty
    // folder means the device's own folder, /sys/dev/char/MAJOR:MINOR. Any device opened before
    // is closed first. False when the card cannot be used; LastError() says why.
    bool Open(const std::string& device_path, const std::string& sysfs_folder);
    bool is_open() const { return fd_ >= 0; }
    const CardWindows& windows() const { return windows_; }

    // One byte from the port, or kFloatingBus when the read fails.
    int16_t InPortByte(int16_t port);
    // The low byte of value to the port. False when the write fails.
    bool OutPortByte(int16_t port, int16_t value);

    // Whether the card still answers: port C read back (see above). False, with the reason in
    // LastError() and every later access refused, when it does not.
    bool CheckPresent();

    // The text of the last call's failure; empty after a successful Open or port access, so that
    // a caller asking after each access learns which one failed.
    const std::string& LastError() const { return last_error_; }
    // A failure found outside the device (a caller's mistake), for LastError().
    void NoteFailure(std::string text) { Fail(std::move(text)); }

private:
    void Close();
    bool Fail(std::string text);
    std::string PortFailure(uint16_t port, int error) const;
    // One byte read from the device; false (LastError set) when the read fails.
    bool ReadByte(uint16_t port, unsigned char& byte);
    // After a write: counts a direction change's bytes and checks the card once it is complete.
    void AfterWrite(uint16_t port, unsigned char byte);

    int fd_ = -1;
    bool gone_ = false;             // the read-back found no card: every access fails
    int direction_bytes_left_ = 0;  // bus-buffer bytes still to come after a mode-set word
    std::string device_path_;
    CardWindows windows_;
    std::string last_error_;
};

// Reads one sysfs value: decimal digits, an optional line end, 1 to 65535. On failure returns
// false with the reason in error.
bool ReadPortNumber(const std::string& path, uint16_t& port, std::string& error);

}  // namespace kelm::hw
