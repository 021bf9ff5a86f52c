#include "files/atomic_text_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <thread>

namespace kelm {

namespace {

// Bytes gathered before one write(2): large enough that a results file takes a handful of calls.
constexpr std::size_t kFlushSize = 64 * 1024;
// More links in a row than this is a loop, as for the system.
constexpr int kMaxLinkHops = 40;

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Refusals of the writer's own, where the system has no fitting reason.
constexpr const char* kForeignLinkRefusal =
    "a symbolic link in a sticky world-writable folder is followed only when it belongs to you or "
    "to the folder's owner";
constexpr const char* kNotAFileRefusal =
    "not a regular file, a character device or a FIFO (a block device or socket is never written)";
constexpr const char* kNoReaderRefusal = "a FIFO that no program reads";
constexpr const char* kLockedRefusal = "another program holds the file locked";
constexpr const char* kLinkInFolderRefusal = "a symbolic link, which is never followed here";
constexpr const char* kNotRegularRefusal = "not a regular file (a FIFO, a device or a folder)";

// How long a writer waits for another's lock: a whole in-place write takes well under a second.
constexpr auto kLockWait = std::chrono::seconds(10);
// How long a FIFO may stay without a reader.
constexpr auto kReaderWait = std::chrono::seconds(2);

// The descriptor that path names as a file of its own (/dev/stdout, /dev/fd/1,
// /proc/self/fd/1), or -1. Followed as a link, such a name would lead to the file behind the
// descriptor, which would then be replaced; and it needs no /dev or /proc to be mounted.
int DescriptorNamed(const std::string& path) {
    if (path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    const std::string own_process = "/proc/" + std::to_string(getpid()) + "/fd/";
    for (const std::string prefix :
         {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/", own_process.c_str()}) {
        if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = path.substr(prefix.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        return std::stoi(digits);
    }
    return -1;
}

// Where a path's symbolic links end.
struct LinkEnd {
    std::string path;     // the file the links lead to, whether it exists or not
    int descriptor = -1;  // >= 0: a descriptor of the process, named as a file
    int error = 0;        // non-zero: the links cannot be followed
    const char* refusal = nullptr;
};

// A path's components, without empty ones and ".".
std::deque<std::string> Components(const std::string& path) {
    std::deque<std::string> components;
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string component = path.substr(at, end - at);
        if (!component.empty() && component != ".") components.push_back(component);
        at = end + 1;
    }
    return components;
}

// folder + "/" + name, where an empty folder is the root.
std::string Join(const std::string& folder, const std::string& name) { return folder + "/" + name; }

// Whether the folder is sticky and world-writable, and the link in it neither the caller's nor
// the folder owner's: a link the system would not follow either, where it protects links.
bool ForeignLinkInStickyFolder(const std::string& folder, const struct stat& link) {
    struct stat info {};
    constexpr mode_t kStickyShared = S_ISVTX | S_IWOTH;
    return stat(folder.empty() ? "/" : folder.c_str(), &info) == 0 &&
           (info.st_mode & kStickyShared) == kStickyShared && link.st_uid != geteuid() &&
           link.st_uid != info.st_uid;
}

// Follows every symbolic link of path, each folder's on the way as well as the last one's,
// applying the system's rule for sticky folders before each (the system cannot: the links are
// read here, not followed by it). The result names the same file without any link on its way.
LinkEnd FollowLinks(const std::string& path) {
    if (const int descriptor = DescriptorNamed(path); descriptor >= 0)
        return {path, descriptor, 0, nullptr};
    // done: the components walked so far, free of links ("" the root, "." the working folder).
    std::string done = !path.empty() && path.front() == '/' ? "" : ".";
    bool done_is_folder = true;
    std::deque<std::string> rest = Components(path);
    const auto whole = [&](std::string prefix) {
        for (const std::string& component : rest) prefix = Join(prefix, component);
        if (prefix.starts_with("./")) prefix.erase(0, 2);
        return prefix.empty() ? std::string("/") : prefix;
    };
    int hops = 0;
    while (!rest.empty()) {
        const std::string component = rest.front();
        rest.pop_front();
        if (!done_is_folder) return {whole(done), -1, ENOTDIR, nullptr};
        if (component == "..") {
            // done holds no link, so its parent is the one its name gives.
            const std::size_t slash = done.find_last_of('/');
            if (done == "." || done == ".." || done.ends_with("/.."))
                done = done == "." ? ".." : done + "/..";
            else if (slash != std::string::npos)
                done = done.substr(0, slash);
            continue;
        }
        const std::string next = Join(done, component);
        struct stat info {};
        if (lstat(next.c_str(), &info) != 0) {
            // Missing from here on: what is left names a file to make, or fails when opened.
            done = next;
            break;
        }
        if (!S_ISLNK(info.st_mode)) {
            done = next;
            done_is_folder = S_ISDIR(info.st_mode);
            continue;
        }
        if (const std::string named = whole(next); DescriptorNamed(named) >= 0)
            return {named, DescriptorNamed(named), 0, nullptr};
        if (ForeignLinkInStickyFolder(done, info)) return {next, -1, EACCES, kForeignLinkRefusal};
        if (++hops > kMaxLinkHops) return {next, -1, ELOOP, nullptr};
        char target[PATH_MAX];
        const ssize_t size = readlink(next.c_str(), target, sizeof target);
        if (size < 0) return {next, -1, errno, nullptr};
        if (size == 0 || static_cast<std::size_t>(size) >= sizeof target)
            return {next, -1, ENAMETOOLONG, nullptr};
        const std::string link_target(target, static_cast<std::size_t>(size));
        // An absolute link starts again from the root; a relative one from the link's folder.
        if (link_target.front() == '/') done.clear();
        std::deque<std::string> spliced = Components(link_target);
        rest.insert(rest.begin(), spliced.begin(), spliced.end());
    }
    return {whole(done)};
}

// Takes an exclusive lock on fd, waiting at most kLockWait; false (errno set) when it could not.
bool LockExclusive(int fd) {
    const auto give_up = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= give_up) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Writes all of bytes in order (a pipe or terminal); false on any failure.
bool WriteAll(int fd, const char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = write(fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Writes all of bytes at offset; false on any failure (a full disk).
bool WriteAllAt(int fd, const char* bytes, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written =
            pwrite(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// A name in folder that nothing has yet, short whatever the target's name:
// "<folder>/.kelmXXXXXXXX".
std::string ShortUniqueName(const std::string& folder) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[8] = {};
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // No random bytes: the process and a counter still make the name unique enough to try.
        static unsigned counter = 0;
        const unsigned long seed = static_cast<unsigned long>(getpid()) * 7919u + ++counter;
        for (std::size_t i = 0; i < sizeof random; ++i)
            random[i] = static_cast<unsigned char>(seed >> (i * 4));
    }
    std::string name = folder + "/.kelm";
    for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
    return name;
}

// Links the unnamed file fd into the file system as path (relative to at); false when path
// exists or the link fails. Through /proc, since linking a descriptor directly needs a privilege.
bool LinkUnnamed(int fd, int at, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), at, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

AtomicTextFile::~AtomicTextFile() { Abandon(); }

bool AtomicTextFile::Fail(int system_error, const char* refusal) {
    Abandon();
    system_error_ = system_error;
    refusal_ = refusal;
    return false;
}

std::string AtomicTextFile::FailureReason() const {
    if (refusal_ != nullptr) return refusal_;
    return system_error_ != 0 ? std::strerror(system_error_) : "";
}

void AtomicTextFile::Start(int fd, Way way) {
    fd_ = fd;
    way_ = way;
    failed_ = false;
    system_error_ = 0;  // a way tried before and given up is no failure of this one
    refusal_ = nullptr;
    buffer_.clear();
}

bool AtomicTextFile::Open(const std::string& target_path) {
    Abandon();
    system_error_ = 0;
    refusal_ = nullptr;
    at_ = AT_FDCWD;
    // No name is no file, as for the system.
    if (target_path.empty()) return Fail(ENOENT);

    // A link is followed, so that the file it names is written and the link stays a link.
    const LinkEnd end = FollowLinks(target_path);
    if (end.error != 0) return Fail(end.error, end.refusal);
    target_path_ = end.path;
    if (end.descriptor >= 0) {
        // Its own descriptor, so that closing it leaves the process's one open.
        const int fd = fcntl(end.descriptor, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return Fail(errno);
        return OpenStream(fd);
    }
    const std::string& target = target_path_;
    folder_ = FolderOf(target);

    struct stat folder_info {};
    if (stat(folder_.c_str(), &folder_info) != 0) return Fail(errno);
    if (!S_ISDIR(folder_info.st_mode)) return Fail(ENOTDIR);
    const bool folder_writable = access(folder_.c_str(), W_OK | X_OK) == 0;
    const int folder_error = errno;

    struct stat info {};
    if (stat(target.c_str(), &info) != 0) {
        if (errno != ENOENT) return Fail(errno);
        // A new file in a folder that may not be written: the folder is the reason.
        if (!folder_writable) return Fail(folder_error);
        return OpenReplacement(nullptr);
    }
    if (S_ISDIR(info.st_mode)) return Fail(EISDIR);
    if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
        // O_NONBLOCK: a FIFO is given a moment for its reader to start (one started beside the
        // writer, in the background), not waited for without end.
        const auto give_up = std::chrono::steady_clock::now() + kReaderWait;
        for (;;) {
            const int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
            if (fd >= 0) return OpenStream(fd);
            if (errno != ENXIO || !S_ISFIFO(info.st_mode)) return Fail(errno);
            if (std::chrono::steady_clock::now() >= give_up) return Fail(ENXIO, kNoReaderRefusal);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Replacing a block device or a socket would destroy it rather than write to it.
    if (!S_ISREG(info.st_mode)) return Fail(ENXIO, kNotAFileRefusal);
    // A file without any write bit is read-only even for root, who access() lets through.
    if ((info.st_mode & 0222) == 0) return Fail(EACCES);
    if (access(target.c_str(), W_OK) != 0) return Fail(errno);
    // A second link would keep the old contents under its name.
    if (folder_writable && info.st_nlink == 1 && OpenReplacement(&info)) return true;
    return OpenInPlace();
}

bool AtomicTextFile::OpenInFolder(int folder_fd, const std::string& name) {
    Abandon();
    system_error_ = 0;
    refusal_ = nullptr;
    at_ = folder_fd;
    folder_.assign(1, '.');  // not = ".": GCC 12 at -O3 warns wrongly of an overlap
    target_path_ = name;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return Fail(EINVAL);
    // O_PATH: looking at a FIFO or a device this way neither opens it nor waits for anything.
    const int probe = openat(folder_fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (probe < 0) return errno == ENOENT ? OpenReplacement(nullptr) : Fail(errno);
    struct stat info {};
    const bool looked = fstat(probe, &info) == 0;
    const int error = errno;
    close(probe);
    if (!looked) return Fail(error);
    if (S_ISLNK(info.st_mode)) return Fail(ELOOP, kLinkInFolderRefusal);
    if (!S_ISREG(info.st_mode)) return Fail(ENXIO, kNotRegularRefusal);
    return OpenReplacement(&info);
}

bool AtomicTextFile::OpenReplacement(const struct stat* old) {
    // A new file's mode is 0666 less the umask, as for any file the user makes.
    int fd = openat(at_, folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0 && access("/proc/self/fd", X_OK) != 0) {
        // Without /proc an unnamed file could not be linked in.
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            const std::string name = ShortUniqueName(folder_);
            fd = openat(at_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        0666);
            if (fd >= 0)
                temp_path_ = name;
            else if (errno != EEXIST)
                break;
        }
        if (fd < 0) return Fail(errno);
    }
    Start(fd, Way::Replace);
    buffer_.reserve(kFlushSize + 256);
    if (old != nullptr) {
        // The old file's owner, group and mode, or no replacing at all. The owner first: a change
        // of owner may clear mode bits.
        struct stat mine {};
        const bool same_owner =
            fstat(fd_, &mine) == 0 && mine.st_uid == old->st_uid && mine.st_gid == old->st_gid;
        if ((!same_owner && fchown(fd_, old->st_uid, old->st_gid) != 0) ||
            fchmod(fd_, old->st_mode & 07777) != 0) {
            return Fail(errno);
        }
    }
    return true;
}

bool AtomicTextFile::OpenInPlace() {
    int fd = -1;
    // The lock is taken on the file the name holds once the lock is ours: a writer that replaced
    // the file meanwhile gave the name a new one, which is then opened and locked instead.
    for (int attempt = 0; attempt < 10 && fd < 0; ++attempt) {
        // O_NONBLOCK: should the target have become a FIFO since it was looked at, nothing waits.
        fd = open(target_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return Fail(errno);
        if (!LockExclusive(fd)) {
            const int error = errno;
            close(fd);
            return Fail(error, error == EWOULDBLOCK ? kLockedRefusal : nullptr);
        }
        struct stat locked {};
        struct stat named {};
        if (fstat(fd, &locked) != 0) {
            const int error = errno;
            close(fd);
            return Fail(error);
        }
        if (stat(target_path_.c_str(), &named) != 0 || named.st_dev != locked.st_dev ||
            named.st_ino != locked.st_ino) {
            close(fd);
            fd = -1;
            continue;
        }
        if (!S_ISREG(locked.st_mode)) {
            close(fd);
            return Fail(ENXIO, kNotAFileRefusal);
        }
        if (static_cast<std::uint64_t>(locked.st_size) > kMaxInPlaceSize) {
            close(fd);
            return Fail(EFBIG);
        }
    }
    if (fd < 0) return Fail(EAGAIN, kLockedRefusal);
    Start(fd, Way::InPlace);
    old_contents_.clear();
    // The old contents, whole, before anything is written.
    char chunk[kFlushSize];
    for (;;) {
        const ssize_t got = read(fd_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Fail(errno);
        if (old_contents_.size() + static_cast<std::size_t>(got) > kMaxInPlaceSize)
            return Fail(EFBIG);
        if (got == 0) break;
        old_contents_.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

bool AtomicTextFile::OpenStream(int fd) {
    // Writes wait for a slow reader as for any program; only the opening did not.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        close(fd);
        return Fail(error);
    }
    Start(fd, Way::Stream);
    return true;
}

bool AtomicTextFile::Flush() {
    // In place and to a stream nothing is written before Commit: a target keeps its contents, and
    // a reader gets nothing of a file that is then abandoned.
    if (way_ != Way::Replace) return !failed_;
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t written = write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            system_error_ = written < 0 ? errno : ENOSPC;
            failed_ = true;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    buffer_.clear();
    return !failed_;
}

bool AtomicTextFile::WriteLine(std::string_view text) {
    if (fd_ < 0 || failed_) return false;
    buffer_.append(text);
    buffer_.append("\r\n");
    if (buffer_.size() >= kFlushSize) return Flush();
    return true;
}

bool AtomicTextFile::Write(std::string_view bytes) {
    if (fd_ < 0 || failed_) return false;
    buffer_.append(bytes);
    if (buffer_.size() >= kFlushSize) return Flush();
    return true;
}

bool AtomicTextFile::Commit() {
    if (fd_ < 0 || failed_) {
        // The reason of the failed write, or of the failed Open, stays.
        const int error = system_error_ != 0 || refusal_ != nullptr ? system_error_ : EBADF;
        return Fail(error, refusal_);
    }
    bool ok = false;
    switch (way_) {
        case Way::Replace:
            ok = CommitReplacement();
            break;
        case Way::InPlace:
            ok = CommitInPlace();
            break;
        case Way::Stream:
            ok = CommitStream();
            break;
    }
    const int error = ok ? 0 : errno;
    Abandon();  // closes the file; a temporary file that took the target's place has no name left
    if (!ok) return Fail(system_error_ != 0 ? system_error_ : error, refusal_);
    return true;
}

bool AtomicTextFile::CommitReplacement() {
    if (!Flush()) return false;
    if (fsync(fd_) != 0) return false;
    if (temp_path_.empty()) {
        // A new target is linked in directly; an existing one is replaced by a rename, which needs
        // a name to rename from: the unnamed file gets one only for that moment.
        if (LinkUnnamed(fd_, at_, target_path_)) return true;
        if (errno != EEXIST) return false;
        for (int attempt = 0; attempt < 100 && temp_path_.empty(); ++attempt) {
            const std::string name = ShortUniqueName(folder_);
            if (LinkUnnamed(fd_, at_, name))
                temp_path_ = name;
            else if (errno != EEXIST)
                return false;
        }
        if (temp_path_.empty()) return false;
    }
    // A writer in place holds the old file's lock from reading it to its last byte: the rename
    // waits for it, so that its contents are not written into a file that has lost its name.
    const int old =
        openat(at_, target_path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (old >= 0 && !LockExclusive(old)) {
        const int error = errno;
        close(old);
        errno = error;
        if (error == EWOULDBLOCK) refusal_ = kLockedRefusal;
        return false;
    }
    const bool renamed = renameat(at_, temp_path_.c_str(), at_, target_path_.c_str()) == 0;
    const int error = errno;
    if (old >= 0) close(old);
    errno = error;
    if (!renamed) return false;
    // The folder is not synced after the rename: should the machine stop before the rename
    // reaches the disk, the old file is still there whole, which is all that is promised.
    temp_path_.clear();
    return true;
}

bool AtomicTextFile::CommitInPlace() {
    const bool written = WriteAllAt(fd_, buffer_.data(), buffer_.size(), 0) &&
                         ftruncate(fd_, static_cast<off_t>(buffer_.size())) == 0 && fsync(fd_) == 0;
    if (written) return true;
    const int error = errno;
    // Whatever part of the new contents arrived, the old ones go back over it. They fitted before,
    // so they fit again.
    WriteAllAt(fd_, old_contents_.data(), old_contents_.size(), 0);
    (void)!ftruncate(fd_, static_cast<off_t>(old_contents_.size()));
    fsync(fd_);
    errno = error;
    return false;
}

bool AtomicTextFile::CommitStream() {
    // A pipe or a terminal cannot be synced; what the system took is on its way.
    return WriteAll(fd_, buffer_.data(), buffer_.size());
}

void AtomicTextFile::Abandon() {
    // Closing gives up the lock of a file written in place.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temp_path_.empty()) unlinkat(at_, temp_path_.c_str(), 0);
    temp_path_.clear();
    buffer_.clear();
    old_contents_.clear();
    old_contents_.shrink_to_fit();
    failed_ = true;
}

WriteResult WriteWholeFile(const std::string& path, std::string_view bytes) {
    // The file keeps the errno and the reason of its failing step.
    AtomicTextFile file;
    if (!file.Open(path)) return {WriteError::Open, file.system_error(), file.FailureReason()};
    if (!file.Write(bytes) || !file.Commit())
        return {WriteError::Write, file.system_error(), file.FailureReason()};
    return {};
}

}  // namespace kelm
