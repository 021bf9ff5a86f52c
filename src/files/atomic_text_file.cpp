#include "files/atomic_text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace kelm {

namespace {

// Bytes gathered before one write(2): large enough that a results file takes a handful of calls.
constexpr std::size_t kFlushSize = 64 * 1024;

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

mode_t CurrentUmask() {
    // umask can only be read by setting it; the programs run one thread, so the brief change
    // is seen by nobody.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

AtomicTextFile::~AtomicTextFile() { Abandon(); }

bool AtomicTextFile::Open(const std::string& target_path) {
    Abandon();
    if (target_path.empty()) return false;

    // A link is followed, so that the file it names is replaced and the link stays a link.
    std::string target = target_path;
    struct stat info {};
    if (lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(target.c_str(), resolved) != nullptr) target = resolved;
    }

    mode_t mode = 0666 & ~CurrentUmask();
    if (stat(target.c_str(), &info) == 0) {
        // Renaming over a folder or a device would destroy it rather than write to it.
        if (!S_ISREG(info.st_mode)) return false;
        // A file without any write bit is read-only even for root, who access() lets through.
        if ((info.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) return false;
        mode = info.st_mode & 07777;
    } else if (errno != ENOENT) {
        return false;
    }

    const std::string folder = FolderOf(target);
    struct stat folder_info {};
    if (stat(folder.c_str(), &folder_info) != 0 || !S_ISDIR(folder_info.st_mode)) return false;

    // The temporary file lives in the target's folder, so the final rename stays on one file
    // system and is atomic.
    const std::size_t slash = target.find_last_of('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = folder + "/." + name + ".XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    fd_ = fd;
    temp_path_ = temp.data();
    target_path_ = target;
    failed_ = false;
    buffer_.clear();
    buffer_.reserve(kFlushSize + 256);
    if (fchmod(fd_, mode) != 0) {
        Abandon();
        return false;
    }
    return true;
}

bool AtomicTextFile::Flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t written = write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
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
    bool ok = Flush() && fsync(fd_) == 0;
    ok = (close(fd_) == 0) && ok;
    fd_ = -1;
    if (ok) ok = rename(temp_path_.c_str(), target_path_.c_str()) == 0;
    if (!ok) {
        unlink(temp_path_.c_str());
        temp_path_.clear();
        return false;
    }
    // The folder is not synced after the rename: should the machine stop before the rename
    // reaches the disk, the old file is still there whole, which is all that is promised.
    temp_path_.clear();
    return true;
}

void AtomicTextFile::Abandon() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temp_path_.empty()) unlink(temp_path_.c_str());
    temp_path_.clear();
    buffer_.clear();
    failed_ = true;
}

}  // namespace kelm
