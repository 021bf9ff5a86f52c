#include "files/atomic_text_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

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

// The file that path names once every symbolic link at its end is followed, whether that file
// exists or not; empty for a link loop or an unreadable link.
std::string FollowLinks(std::string path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        char target[PATH_MAX];
        const ssize_t size = readlink(path.c_str(), target, sizeof target);
        if (size <= 0 || static_cast<std::size_t>(size) >= sizeof target) return {};
        std::string next(target, static_cast<std::size_t>(size));
        // A relative link is taken from the link's own folder.
        path = next.front() == '/' ? next : FolderOf(path) + "/" + next;
    }
    return {};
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

// Links the unnamed file fd into the file system as path; false when path exists or the link
// fails. Through /proc, since linking a descriptor directly needs a privilege.
bool LinkUnnamed(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

AtomicTextFile::~AtomicTextFile() { Abandon(); }

bool AtomicTextFile::Open(const std::string& target_path) {
    Abandon();
    if (target_path.empty()) return false;

    // A link is followed, so that the file it names is written and the link stays a link.
    const std::string target = FollowLinks(target_path);
    if (target.empty()) return false;
    target_path_ = target;
    folder_ = FolderOf(target);

    struct stat folder_info {};
    if (stat(folder_.c_str(), &folder_info) != 0 || !S_ISDIR(folder_info.st_mode)) return false;
    const bool folder_writable = access(folder_.c_str(), W_OK | X_OK) == 0;

    struct stat info {};
    if (stat(target.c_str(), &info) != 0) {
        if (errno != ENOENT || !folder_writable) return false;
        return OpenReplacement(nullptr);
    }
    // Replacing a folder or a device would destroy it rather than write to it.
    if (!S_ISREG(info.st_mode)) return false;
    // A file without any write bit is read-only even for root, who access() lets through.
    if ((info.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) return false;
    // A second link would keep the old contents under its name.
    if (folder_writable && info.st_nlink == 1 && OpenReplacement(&info)) return true;
    return OpenInPlace();
}

bool AtomicTextFile::OpenReplacement(const struct stat* old) {
    // A new file's mode is 0666 less the umask, as for any file the user makes.
    int fd = open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0 && access("/proc/self/fd", X_OK) != 0) {
        // Without /proc an unnamed file could not be linked in.
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            const std::string name = ShortUniqueName(folder_);
            fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd >= 0)
                temp_path_ = name;
            else if (errno != EEXIST)
                break;
        }
        if (fd < 0) return false;
    }
    fd_ = fd;
    way_ = Way::Replace;
    failed_ = false;
    buffer_.clear();
    buffer_.reserve(kFlushSize + 256);
    if (old != nullptr) {
        // The old file's owner, group and mode, or no replacing at all. The owner first: a change
        // of owner may clear mode bits.
        struct stat mine {};
        const bool same_owner =
            fstat(fd_, &mine) == 0 && mine.st_uid == old->st_uid && mine.st_gid == old->st_gid;
        if ((!same_owner && fchown(fd_, old->st_uid, old->st_gid) != 0) ||
            fchmod(fd_, old->st_mode & 07777) != 0) {
            Abandon();
            return false;
        }
    }
    return true;
}

bool AtomicTextFile::OpenInPlace() {
    // O_NONBLOCK: should the target have become a FIFO since it was looked at, nothing waits.
    const int fd = open(target_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > kMaxInPlaceSize) {
        close(fd);
        return false;
    }
    fd_ = fd;
    way_ = Way::InPlace;
    failed_ = false;
    buffer_.clear();
    old_contents_.clear();
    // The old contents, whole, before anything is written.
    char chunk[kFlushSize];
    for (;;) {
        const ssize_t got = read(fd_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || old_contents_.size() + static_cast<std::size_t>(got) > kMaxInPlaceSize) {
            Abandon();
            return false;
        }
        if (got == 0) break;
        old_contents_.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

bool AtomicTextFile::Flush() {
    // In place, nothing is written before Commit: the target keeps its contents until then.
    if (way_ == Way::InPlace) return !failed_;
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t written = write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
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
        Abandon();
        return false;
    }
    const bool ok = way_ == Way::InPlace ? CommitInPlace() : CommitReplacement();
    Abandon();  // closes the file; a temporary file that took the target's place has no name left
    return ok;
}

bool AtomicTextFile::CommitReplacement() {
    if (!Flush() || fsync(fd_) != 0) return false;
    if (temp_path_.empty()) {
        // A new target is linked in directly; an existing one is replaced by a rename, which needs
        // a name to rename from: the unnamed file gets one only for that moment.
        if (LinkUnnamed(fd_, target_path_)) return true;
        if (errno != EEXIST) return false;
        for (int attempt = 0; attempt < 100 && temp_path_.empty(); ++attempt) {
            const std::string name = ShortUniqueName(folder_);
            if (LinkUnnamed(fd_, name))
                temp_path_ = name;
            else if (errno != EEXIST)
                return false;
        }
        if (temp_path_.empty()) return false;
    }
    if (rename(temp_path_.c_str(), target_path_.c_str()) != 0) return false;
    // The folder is not synced after the rename: should the machine stop before the rename
    // reaches the disk, the old file is still there whole, which is all that is promised.
    temp_path_.clear();
    return true;
}

bool AtomicTextFile::CommitInPlace() {
    const bool written = WriteAllAt(fd_, buffer_.data(), buffer_.size(), 0) &&
                         ftruncate(fd_, static_cast<off_t>(buffer_.size())) == 0 && fsync(fd_) == 0;
    if (written) return true;
    // Whatever part of the new contents arrived, the old ones go back over it. They fitted before,
    // so they fit again.
    WriteAllAt(fd_, old_contents_.data(), old_contents_.size(), 0);
    (void)!ftruncate(fd_, static_cast<off_t>(old_contents_.size()));
    fsync(fd_);
    return false;
}

void AtomicTextFile::Abandon() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temp_path_.empty()) unlink(temp_path_.c_str());
    temp_path_.clear();
    buffer_.clear();
    old_contents_.clear();
    old_contents_.shrink_to_fit();
    failed_ = true;
}

WriteResult WriteWholeFile(const std::string& path, std::string_view bytes) {
    // errno is taken at the failing step, before the temporary file is dropped.
    AtomicTextFile file;
    errno = 0;
    if (!file.Open(path)) return {WriteError::Open, errno};
    if (!file.Write(bytes) || !file.Commit()) return {WriteError::Write, errno};
    return {};
}

}  // namespace kelm
