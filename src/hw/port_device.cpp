#include "hw/port_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>

namespace kelm::hw {
namespace {

std::string Reason(int error) { return std::generic_category().message(error); }

// The device file's failure as a user can act on it.
std::string OpenFailure(const std::string& path, int error) {
    switch (error) {
        case ENOENT:
            return path + ": no such device file: is the card plugged in and bound to kelm_cs?";
        case EACCES:
        case EPERM:
            return path + ": permission denied: add the user to the group " + kDeviceGroup;
        case ENODEV:
        case ENXIO:
            return path + ": no card behind the device file (was it taken out?)";
        case EBUSY:
            // The driver lets one program at a time at a card.
            return path + ": the card is in use by another program";
        default:
            return path + ": " + Reason(error);
    }
}

// A sysfs value is one short line; anything longer is not one of ours.
constexpr std::size_t kMaxValueText = 32;

// The 8255's ports from the window's first: port C, and the control word register.
constexpr uint16_t kPortCOffset = 2;
constexpr uint16_t kControlOffset = 3;
// A control word with bit 7 set changes the ports' directions (a mode-set word); the bus buffers
// then take two bytes on the second port before the change is complete.
constexpr unsigned char kModeSetBit = 0x80;
constexpr int kDirectionBytesAfterModeSet = 2;
// Port C bits the card has no line for: the program never sets them, a floating bus reads them 1.
constexpr unsigned char kNoLineBits = 0xC0;

}  // namespace

bool ReadPortNumber(const std::string& path, uint16_t& port, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = path + ": " + Reason(errno);
        return false;
    }
    char text[kMaxValueText + 1];
    ssize_t length;
    do {
        length = ::read(fd, text, sizeof text);
    } while (length < 0 && errno == EINTR);
    const int read_error = errno;
    ::close(fd);
    if (length < 0) {
        error = path + ": " + Reason(read_error);
        return false;
    }
    std::string_view value(text, static_cast<std::size_t>(length));
    if (!value.empty() && value.back() == '\n') value.remove_suffix(1);
    unsigned number = 0;
    const auto [end, result] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (static_cast<std::size_t>(length) > kMaxValueText || value.empty() ||
        result != std::errc() || end != value.data() + value.size() || number == 0 ||
        number > 0xFFFF) {
        error =
            path + ": \"" + std::string(value.substr(0, kMaxValueText)) + "\" is not a port number";
        return false;
    }
    port = static_cast<uint16_t>(number);
    return true;
}

PortDevice::~PortDevice() { Close(); }

void PortDevice::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    windows_ = {};
    gone_ = false;
    direction_bytes_left_ = 0;
}

bool PortDevice::Fail(std::string text) {
    last_error_ = std::move(text);
    return false;
}

bool PortDevice::Open(const std::string& device_path, const std::string& sysfs_folder) {
    Close();
    device_path_ = device_path;
    const int fd = ::open(device_path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return Fail(OpenFailure(device_path, errno));

    std::string folder = sysfs_folder;
    if (folder.empty()) {
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) {
            ::close(fd);
            return Fail(device_path +
                        ": not a character device (set DOVPCC_SYSFS to name its sysfs folder)");
        }
        folder = "/sys/dev/char/" + std::to_string(major(status.st_rdev)) + ":" +
                 std::to_string(minor(status.st_rdev));
    }
    CardWindows windows;
    std::string error;
    if (!ReadPortNumber(folder + "/io_base", windows.base, error) ||
        !ReadPortNumber(folder + "/io_second", windows.second, error)) {
        ::close(fd);
        return Fail(error);
    }
    fd_ = fd;
    windows_ = windows;
    last_error_.clear();
    return true;
}

std::string PortDevice::PortFailure(uint16_t port, int error) const {
    // The driver answers ENODEV once the card is gone; ENOTCONN is a device file whose server
    // went away.
    if (error == ENODEV || error == ENXIO || error == ENOTCONN)
        return device_path_ + ": the card was removed";
    // The driver's word for a file opened before a suspend, which reset the card.
    if (error == ESTALE) return device_path_ + ": the card was reset by a suspend";
    const std::string where = device_path_ + ": port " + std::to_string(port);
    if (error == EINVAL) return where + " is outside the card's I/O windows";
    if (error == 0) return where + ": nothing transferred";
    return where + ": " + Reason(error);
}

bool PortDevice::ReadByte(uint16_t port, unsigned char& byte) {
    ssize_t done;
    do {
        done = ::pread(fd_, &byte, 1, port);
    } while (done < 0 && errno == EINTR);
    if (done == 1) return true;
    return Fail(PortFailure(port, done < 0 ? errno : 0));
}

bool PortDevice::CheckPresent() {
    if (fd_ < 0) return Fail("no card is open");
    if (gone_) return Fail(device_path_ + ": the card was removed");
    unsigned char latch = 0;
    if (!ReadByte(static_cast<uint16_t>(windows_.base + kPortCOffset), latch)) return false;
    if ((latch & kNoLineBits) != 0) {
        gone_ = true;
        return Fail(device_path_ + ": the card was removed");
    }
    return true;
}

int16_t PortDevice::InPortByte(int16_t port) {
    // Ports are 16-bit unsigned on the bus; the interface carries them as signed numbers.
    const auto offset = static_cast<uint16_t>(port);
    if (fd_ < 0) {
        Fail("port " + std::to_string(offset) + ": no card is open");
        return kFloatingBus;
    }
    unsigned char byte = 0;
    if (gone_ || !ReadByte(offset, byte)) {
        if (gone_) Fail(device_path_ + ": the card was removed");
        return kFloatingBus;
    }
    // 0xFF is a sample's byte as often as a pulled card's: the card is asked whether it is there.
    if (byte == kFloatingBus && !CheckPresent()) return kFloatingBus;
    last_error_.clear();
    return byte;
}

bool PortDevice::OutPortByte(int16_t port, int16_t value) {
    const auto offset = static_cast<uint16_t>(port);
    if (fd_ < 0) return Fail("port " + std::to_string(offset) + ": no card is open");
    if (gone_) return Fail(device_path_ + ": the card was removed");
    // The port only ever sees a byte: -44 arrives as 212.
    const auto byte = static_cast<unsigned char>(value & 0xFF);
    ssize_t done;
    do {
        done = ::pwrite(fd_, &byte, 1, offset);
    } while (done < 0 && errno == EINTR);
    if (done != 1) return Fail(PortFailure(offset, done < 0 ? errno : 0));
    last_error_.clear();
    AfterWrite(offset, byte);
    return last_error_.empty();
}

void PortDevice::AfterWrite(uint16_t port, unsigned char byte) {
    if (port == windows_.base + kControlOffset) {
        direction_bytes_left_ = (byte & kModeSetBit) != 0 ? kDirectionBytesAfterModeSet : 0;
        return;
    }
    if (port != windows_.second || direction_bytes_left_ == 0) return;
    // The direction change is complete: the ports are settled, and a present card's port C
    // latch was cleared by the mode-set word.
    if (--direction_bytes_left_ == 0) CheckPresent();
}

}  // namespace kelm::hw
