#pragma once

// The file a fuzz input stands for, for the targets that read files by name. The first byte may
// choose a file that is not regular, which every reader must refuse at once (a FIFO that no one
// writes must never make it wait):
//   0x01  a FIFO with no writer
//   0x02  a folder
// Any other input is the contents of a regular file, held in memory (no disk) and opened by name
// through /proc.

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace kelm::fuzzing {

class InputFile {
public:
    enum class Kind { Regular, Fifo, Folder };

    InputFile() {
        fd_ = memfd_create("kelm-fuzz-input", 0);
        char folder[] = "/tmp/kelm-fuzz-XXXXXX";
        if (fd_ < 0 || mkdtemp(folder) == nullptr) std::abort();
        folder_ = folder;
        fifo_ = folder_ + "/fifo.csv";
        if (mkfifo(fifo_.c_str(), 0600) != 0) std::abort();
        regular_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~InputFile() {
        close(fd_);
        unlink(fifo_.c_str());
        rmdir(folder_.c_str());
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The path that stands for the input, and what kind of file it is.
    std::string Present(const uint8_t* data, size_t size, Kind& kind) const {
        if (size > 0 && data[0] == 0x01) {
            kind = Kind::Fifo;
            return fifo_;
        }
        if (size > 0 && data[0] == 0x02) {
            kind = Kind::Folder;
            return folder_;
        }
        kind = Kind::Regular;
        if (ftruncate(fd_, 0) != 0) std::abort();
        if (size > 0 && pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
        return regular_;
    }

    // A folder of its own, for files a target writes.
    const std::string& folder() const { return folder_; }

private:
    int fd_ = -1;
    std::string folder_;
    std::string fifo_;
    std::string regular_;
};

// Lines by their definition, the slow and obvious way: CR LF or a lone CR ends a line, and with
// lf_ends_lines a lone LF too (the sample lists' reader).
inline std::vector<std::string> ReferenceLines(const uint8_t* data, size_t size,
                                               bool lf_ends_lines = false) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\r' || (lf_ends_lines && data[i] == '\n')) {
            lines.push_back(line);
            line.clear();
            open = false;
            if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') ++i;
        } else {
            line.push_back(static_cast<char>(data[i]));
            open = true;
        }
    }
    if (open) lines.push_back(line);
    return lines;
}

// True when a line of the input (ended by CR, as the readers split them) is longer than the
// line reader's bound, the one way a small in-memory file can fail a read.
inline bool HasLineLongerThan(const uint8_t* data, size_t size, size_t bound) {
    size_t length = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\r') {
            length = 0;
        } else if (!(data[i] == '\n' && i > 0 && data[i - 1] == '\r') && ++length > bound) {
            return true;
        }
    }
    return false;
}

}  // namespace kelm::fuzzing
