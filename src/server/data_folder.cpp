/*
 * Keeps one open directory descriptor for the server's data folder and does all file work relative
 * to it. Open creates any missing folders of a path, opens the last one and notes whether group or
 * others may write to it; DefaultPath proposes that path from XDG_DATA_HOME or HOME. CheckName
 * decides both which client names may be written and which files Catalog lists. StoreResults
 * writes a results file through an atomic file in the folder, and Catalog reports used and free
 * bytes plus the files. Until an Open succeeds, StoreResults fails and Catalog answers 0,0.
 */
#include "server/data_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "files/atomic_text_file.h"

namespace kelm::server {
namespace {

// The longest file name the system takes.
constexpr std::size_t kMaxName = 255;

std::string Reason(int error) { return std::strerror(error); }

// Makes every missing folder of path, the new ones with mode 0700 (less the umask).
int MakeFolders(const std::string& path) {
    // Visits each '/' after the first byte, then the end of the path, and makes each prefix:
    // /a/b/c tries /a, /a/b and /a/b/c. A prefix that already exists, as a folder or not, is
    // passed over. The first other mkdir error stops the loop and is returned.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string prefix = path.substr(0, at);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

// A SCPI string's text: double quotes doubled.
std::string Quoted(std::string_view text) {
    // Example: a"b becomes "a""b" with the outer quotes added.
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

}  // namespace

DataFolder::~DataFolder() {
    if (fd_ >= 0) close(fd_);
}

std::string DataFolder::DefaultPath() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME is used only when it is an absolute path; a relative or empty value falls back
    // to HOME. With neither, the empty path makes Open fail with its own message.
    if (data_home != nullptr && data_home[0] == '/') return std::string(data_home) + "/kelm/serve";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/kelm/serve";
    return {};
}

std::string DataFolder::Open(const std::string& path) {
    if (path.empty()) return "no data folder: neither XDG_DATA_HOME nor HOME is set (--data-dir)";
    if (const int error = MakeFolders(path); error != 0) return path + ": " + Reason(error);
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return path + ": " + Reason(errno);
    struct stat info {};
    // On a failed fstat the new descriptor is closed, and any folder opened before stays in use.
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        close(fd);
        return path + ": " + Reason(error);
    }
    // The old descriptor is replaced only after the new folder has been opened and stat'd.
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
    path_ = path;
    // The folder counts as shared when group or others have write permission on the folder itself.
    shared_ = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return {};
}

ScpiFailure DataFolder::CheckName(std::string_view name) {
    const auto refuse = [&](const char* why) {
        return ScpiFailure{ScpiError::FileNameError, std::string(why)};
    };
    // The first check that fails names its rule. A leading dot refuses ., .. and hidden names,
    // while bytes from 0x80 up pass.
    if (name.empty()) return refuse("an empty file name");
    if (name.size() > kMaxName) return refuse("a file name of more than 255 bytes");
    if (name.find('/') != std::string_view::npos)
        return refuse("a file name without folders: the server stores only in its data folder");
    if (name.front() == '.') return refuse("a file name that does not start with '.'");
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return refuse("a file name without control characters");
    }
    return {};
}

ScpiFailure DataFolder::StoreResults(std::string_view name, const AcquisitionSettings& settings,
                                     const MeasuredWave& measured, const Clock& clock) const {
    if (ScpiFailure bad = CheckName(name); !bad.ok()) return bad;
    if (fd_ < 0) return {ScpiError::MassStorageError, "no data folder"};
    const std::string file_name(name);
    AtomicTextFile file;
    // The file is opened relative to fd_, using a name that CheckName has already cleared of
    // slashes.
    if (!file.OpenInFolder(fd_, file_name)) {
        // A link, a FIFO or a device of that name: the name is what to change.
        const int error = file.system_error();
        return {error == ELOOP || error == ENXIO ? ScpiError::FileNameError
                                                 : ScpiError::MassStorageError,
                file_name + ": " + file.FailureReason()};
    }
    const auto& rows = measured.rows;
    // Column order of a results file: output channel, channel A, channel B.
    const std::span<const int16_t> columns[] = {
        std::span<const int16_t>(rows[kOutputRow].data(), kTransferSamples),
        std::span<const int16_t>(rows[kChannelARow].data(), kTransferSamples),
        std::span<const int16_t>(rows[kChannelBRow].data(), kTransferSamples),
    };
    // The head, the data and the commit run in that order and stop at the first failure. An empty
    // failure reason is replaced by a generic text.
    if (WriteFileHead(file, settings, clock) != WriteError::None ||
        WriteDataSection(file, columns) != WriteError::None || !file.Commit()) {
        const std::string reason = file.FailureReason();
        return {ScpiError::MassStorageError,
                file_name + ": " + (reason.empty() ? "the file could not be written" : reason)};
    }
    return {};
}

std::string DataFolder::Catalog() const {
    if (fd_ < 0) return "0,0";
    std::vector<std::pair<std::string, std::uint64_t>> files;
    std::uint64_t used = 0;
    // A stream of its own: the folder's descriptor keeps no reading position between catalogs.
    const int listing = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // fdopendir takes over the listing descriptor when it succeeds, so closedir closes it; when
    // fdopendir fails, listing is closed here. A folder that cannot be read lists no files but
    // still reports free space.
    if (DIR* folder = listing >= 0 ? fdopendir(listing) : nullptr; folder != nullptr) {
        while (const dirent* entry = readdir(folder)) {
            const std::string_view name = entry->d_name;
            struct stat info {};
            // Lists only names CheckName allows and only regular files, checked without following
            // links. That leaves out ., .., hidden files, links and folders.
            if (!CheckName(name).ok() ||
                fstatat(fd_, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(info.st_mode))
                continue;
            // used counts every listed file, including those cut from the answer below.
            used += static_cast<std::uint64_t>(info.st_size);
            files.emplace_back(name, static_cast<std::uint64_t>(info.st_size));
        }
        closedir(folder);
    } else if (listing >= 0) {
        close(listing);
    }
    // Sorted by name, then by size, and only the first kCatalogEntries files are answered.
    std::sort(files.begin(), files.end());
    if (files.size() > kCatalogEntries) files.resize(kCatalogEntries);
    struct statvfs space {};
    // Free bytes are the blocks available to unprivileged users times the fragment size; if
    // fstatvfs fails, 0 is reported.
    const std::uint64_t free_bytes =
        fstatvfs(fd_, &space) == 0 ? static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize
                                   : 0;
    // Example: one file r.txt of 100 bytes gives 100,<free>,"r.txt,,100".
    std::string answer = std::to_string(used) + "," + std::to_string(free_bytes);
    for (const auto& [name, size] : files) {
        answer += ',';
        answer += Quoted(name + ",," + std::to_string(size));
    }
    return answer;
}

}  // namespace kelm::server
