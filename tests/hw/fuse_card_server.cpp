// kelm_fuse_card: the kelm_cs driver's device file and sysfs folder, served through FUSE, with the
// simulated card's model behind them. The port library for a real card runs against it unchanged.
//
//   kelm_fuse_card MOUNTPOINT [--trace FILE]
//
// Under MOUNTPOINT:
//   kelm0            one-byte reads and writes at offset = port go to the card's model, as the
//                    driver's pread and pwrite do inb and outb; other sizes, and ports outside the
//                    card's two windows, are refused with EINVAL like the driver refuses them
//   kelm_locked      a device file that every open refuses with EACCES (root too), as a device of
//                    group kelm refuses a user outside that group
//   kelm_busy        a device file that every open refuses with EBUSY, as the driver refuses a
//                    second program at a card
//   pull             writing anything here pulls the card out: from then on every read and
//                    write of kelm0 inside the windows fails with ENODEV, as the driver's do
//                    after remove, and so does an open of kelm0
//   unplug           writing a number N here pulls the card out after N more reads of kelm0 (0:
//                    at once) as the hardware sees it before the driver hears of it: reads inside
//                    the windows give 0xFF, writes go nowhere, and neither fails
//   plug             writing anything here plugs a fresh card in (its memory and registers as
//                    after power-on); a file of kelm0 opened before gets ENODEV on every access,
//                    as a file of the removed card does, while a new open reaches the new card
//   resume           writing anything here is a suspend and resume: the card is reset (as after
//                    power-on) and files of kelm0 opened before get ESTALE, as the driver's do
//   sysfs/io_base    "768\n", the first port of the 8255 window
//   sysfs/io_second  "784\n", the bus-buffer control port
//
// Runs in the foreground, one request at a time, until SIGTERM or SIGINT; the mount goes with it
// (auto_unmount also takes it away when the server is killed outright). Exits with 77 when FUSE
// cannot mount here, so a test can tell "not possible on this machine" from a fault.

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "sim/protocol_log.h"
#include "sim/simulated_card.h"

namespace {

constexpr int kCannotMount = 77;
constexpr off_t kDeviceSize = 0x10000;  // one offset per I/O port

struct Served {
    Served() { Plug(); }
    // A fresh card in the slot; error: what files opened before get.
    void Plug(int error = ENODEV) {
        stale_error = error;
        card = std::make_unique<kelm::sim::SimulatedCard>(
            log, kelm::sim::CardOptionsFrom(std::getenv("DOVPCC_SIM_CARD"),
                                            std::getenv("DOVPCC_SIM_SEED")));
        ++generation;
        pulled = false;
        floating = false;
        reads_until_floating = -1;
    }
    // A read of kelm0 inside the windows: counts down to an unplug that was asked for.
    void CountRead() {
        if (reads_until_floating > 0) --reads_until_floating;
        if (reads_until_floating == 0) {
            floating = true;
            reads_until_floating = -1;
        }
    }
    kelm::sim::ProtocolLog log;
    std::unique_ptr<kelm::sim::SimulatedCard> card;
    uint64_t generation = 0;   // of the card in the slot; each open of kelm0 keeps its own
    int stale_error = ENODEV;  // for a file of an older generation
    bool pulled = false;       // the driver's remove has run
    bool floating = false;     // pulled, and the driver does not know yet
    long reads_until_floating = -1;
};
Served* served = nullptr;

enum class Node {
    None,
    Root,
    Device,
    Locked,
    Busy,
    Pull,
    Unplug,
    Plug,
    Resume,
    SysfsFolder,
    IoBase,
    IoSecond
};

Node Find(std::string_view path) {
    if (path == "/") return Node::Root;
    if (path == "/kelm0") return Node::Device;
    if (path == "/kelm_locked") return Node::Locked;
    if (path == "/kelm_busy") return Node::Busy;
    if (path == "/pull") return Node::Pull;
    if (path == "/unplug") return Node::Unplug;
    if (path == "/plug") return Node::Plug;
    if (path == "/resume") return Node::Resume;
    if (path == "/sysfs") return Node::SysfsFolder;
    if (path == "/sysfs/io_base") return Node::IoBase;
    if (path == "/sysfs/io_second") return Node::IoSecond;
    return Node::None;
}

std::string ValueText(Node node) {
    return std::to_string(node == Node::IoBase ? kelm::sim::kBasePort
                                               : kelm::sim::kBufferControlPort) +
           "\n";
}

// The card's two windows: the 8255's four ports and the bus-buffer control port.
bool InWindows(off_t port) {
    return (port >= kelm::sim::kPortA && port <= kelm::sim::kPortControl) ||
           port == kelm::sim::kBufferControlPort;
}

int GetAttr(const char* path, struct stat* status, fuse_file_info* /*file*/) {
    std::memset(status, 0, sizeof *status);
    status->st_uid = getuid();
    status->st_gid = getgid();
    switch (Find(path)) {
        case Node::Root:
        case Node::SysfsFolder:
            status->st_mode = S_IFDIR | 0755;
            status->st_nlink = 2;
            return 0;
        case Node::Device:
        case Node::Locked:
        case Node::Busy:
            status->st_mode = S_IFREG | 0660;
            status->st_nlink = 1;
            status->st_size = kDeviceSize;
            return 0;
        case Node::Pull:
        case Node::Unplug:
        case Node::Plug:
        case Node::Resume:
            status->st_mode = S_IFREG | 0200;
            status->st_nlink = 1;
            return 0;
        case Node::IoBase:
        case Node::IoSecond:
            status->st_mode = S_IFREG | 0444;
            status->st_nlink = 1;
            status->st_size = static_cast<off_t>(ValueText(Find(path)).size());
            return 0;
        case Node::None:
            break;
    }
    return -ENOENT;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t /*offset*/,
            fuse_file_info* /*file*/, fuse_readdir_flags /*flags*/) {
    const Node node = Find(path);
    if (node != Node::Root && node != Node::SysfsFolder) return -ENOTDIR;
    const auto none = static_cast<fuse_fill_dir_flags>(0);
    fill(buffer, ".", nullptr, 0, none);
    fill(buffer, "..", nullptr, 0, none);
    const char* const root[] = {"kelm0",  "kelm_locked", "kelm_busy", "pull",
                                "unplug", "plug",        "resume",    "sysfs"};
    const char* const sysfs[] = {"io_base", "io_second"};
    if (node == Node::Root) {
        for (const char* name : root) fill(buffer, name, nullptr, 0, none);
    } else {
        for (const char* name : sysfs) fill(buffer, name, nullptr, 0, none);
    }
    return 0;
}

int Open(const char* path, fuse_file_info* file) {
    switch (Find(path)) {
        case Node::Locked:
            return -EACCES;
        case Node::Busy:
            return -EBUSY;
        case Node::None:
            return -ENOENT;
        case Node::Root:
        case Node::SysfsFolder:
            return -EISDIR;
        case Node::IoBase:
        case Node::IoSecond:
            if ((file->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
            break;
        case Node::Device:
            if (served->pulled) return -ENODEV;
            file->fh = served->generation;
            break;
        case Node::Pull:
        case Node::Unplug:
        case Node::Plug:
        case Node::Resume:
            if ((file->flags & O_ACCMODE) == O_RDONLY) return -EACCES;
            break;
    }
    // Every read and write reaches the server as the caller made it: no cache, no read-ahead.
    file->direct_io = 1;
    file->keep_cache = 0;
    return 0;
}

// The error of an access to kelm0 through a file of a card that is no longer in the slot as it
// was, or 0.
int Stale(const fuse_file_info* file) {
    if (served->pulled) return ENODEV;
    if (file == nullptr || file->fh != served->generation) return served->stale_error;
    return 0;
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
    const Node node = Find(path);
    if (node == Node::Device) {
        if (size != 1 || !InWindows(offset)) return -EINVAL;
        if (const int error = Stale(file)) return -error;
        served->CountRead();
        // Nothing drives a bus whose card is gone: it floats high.
        buffer[0] = served->floating
                        ? static_cast<char>(0xFF)
                        : static_cast<char>(served->card->InPortByte(static_cast<int16_t>(offset)));
        return 1;
    }
    if (node != Node::IoBase && node != Node::IoSecond) return -EINVAL;
    const std::string text = ValueText(node);
    if (offset < 0 || static_cast<size_t>(offset) >= text.size()) return 0;
    const size_t count = std::min(size, text.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, text.data() + offset, count);
    return static_cast<int>(count);
}

int Write(const char* path, const char* buffer, size_t size, off_t offset, fuse_file_info* file) {
    const Node node = Find(path);
    if (node == Node::Pull) {
        served->pulled = true;
        return static_cast<int>(size);
    }
    if (node == Node::Unplug) {
        const long reads = std::strtol(std::string(buffer, size).c_str(), nullptr, 10);
        if (reads <= 0)
            served->floating = true;
        else
            served->reads_until_floating = reads;
        return static_cast<int>(size);
    }
    if (node == Node::Plug || node == Node::Resume) {
        served->Plug(node == Node::Plug ? ENODEV : ESTALE);
        return static_cast<int>(size);
    }
    if (node != Node::Device) return -EACCES;
    if (size != 1 || !InWindows(offset)) return -EINVAL;
    if (const int error = Stale(file)) return -error;
    if (!served->floating)
        served->card->OutPortByte(static_cast<int16_t>(offset),
                                  static_cast<unsigned char>(buffer[0]));
    return 1;
}

// An open with O_TRUNC, or a shell's "> kelm0", does not empty a device.
int Truncate(const char* /*path*/, off_t /*size*/, fuse_file_info* /*file*/) { return 0; }

}  // namespace

int main(int argc, char* argv[]) {
    const char* mountpoint = nullptr;
    const char* trace = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0 && i + 1 < argc) {
            trace = argv[++i];
        } else if (mountpoint == nullptr && argv[i][0] != '-') {
            mountpoint = argv[i];
        } else {
            mountpoint = nullptr;
            break;
        }
    }
    if (mountpoint == nullptr) {
        std::fprintf(stderr, "usage: %s MOUNTPOINT [--trace FILE]\n", argv[0]);
        return 2;
    }

    Served card;
    served = &card;
    if (trace != nullptr && !card.log.OpenTrace(trace)) {
        std::fprintf(stderr, "kelm_fuse_card: cannot write the trace %s\n", trace);
        return 1;
    }

    fuse_operations operations{};
    operations.getattr = GetAttr;
    operations.readdir = ReadDir;
    operations.open = Open;
    operations.read = Read;
    operations.write = Write;
    operations.truncate = Truncate;

    fuse_args args = FUSE_ARGS_INIT(0, nullptr);
    fuse_opt_add_arg(&args, argv[0]);
    fuse_opt_add_arg(&args, "-o");
    fuse_opt_add_arg(&args, "auto_unmount,fsname=kelm_fuse_card");
    fuse* fuse = fuse_new(&args, &operations, sizeof operations, nullptr);
    fuse_opt_free_args(&args);
    if (fuse == nullptr) return 1;
    if (fuse_mount(fuse, mountpoint) != 0) {
        fuse_destroy(fuse);
        return kCannotMount;
    }
    fuse_session* session = fuse_get_session(fuse);
    fuse_set_signal_handlers(session);
    const int result = fuse_loop(fuse);
    fuse_remove_signal_handlers(session);
    fuse_unmount(fuse);
    fuse_destroy(fuse);
    if (card.log.violation_count() > 0) {
        std::fprintf(stderr, "kelm_fuse_card: %ld protocol violations\n",
                     card.log.violation_count());
    }
    return result == 0 ? 0 : 1;
}
