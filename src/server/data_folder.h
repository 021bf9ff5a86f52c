#pragma once

// The one folder kelm serve stores into, as a bench instrument has its own storage root: clients
// name files in it, never paths. MMEMory:STORe:RESults "run1.csv" writes <folder>/run1.csv and
// MMEMory:CATalog? lists the folder. The folder is opened once and every file is reached relative
// to its descriptor, so what its path names later (a renamed or replaced folder) never matters.
//
// A name is one plain file name: not empty, no '/', no NUL or other control byte, not starting
// with '.' (no "..", no hidden files: the writer's own temporary names start with '.'), at most
// 255 bytes. A file is stored only as a regular file, replaced whole (files/atomic_text_file.h,
// OpenInFolder): a symbolic link, a FIFO, a device or a folder of that name is refused without
// being opened for reading or writing, so nothing waits and nothing is written through.
//
//   DataFolder folder;
//   if (std::string problem = folder.Open(DataFolder::DefaultPath()); !problem.empty()) ...
//   ScpiFailure stored = folder.StoreResults("run1.csv", settings, measured, LocalClockNow);

#include <string>
#include <string_view>

#include "common/acquisition_settings.h"
#include "common/sample_buffers.h"
#include "files/section_writer.h"
#include "server/scpi_error.h"

namespace kelm::server {

class DataFolder {
public:
    // MMEMory:CATalog? lists at most this many files (the first by name).
    static constexpr std::size_t kCatalogEntries = 1000;

    DataFolder() = default;
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;
    ~DataFolder();

    // $XDG_DATA_HOME/kelm/serve when XDG_DATA_HOME is an absolute path, else
    // $HOME/.local/share/kelm/serve; empty when neither is set.
    static std::string DefaultPath();

    // Opens the folder, making it and any missing folder above it with mode 0700. Empty on
    // success, else why not.
    std::string Open(const std::string& path);
    bool is_open() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    // Whether others than the owner may write the folder (worth a warning in the log).
    bool shared() const { return shared_; }

    // -257 "File name error" with why, when name is no plain file name.
    static ScpiFailure CheckName(std::string_view name);

    // The results file (settings head, 8192 lines of output, A, B) under name, as SAVE writes it.
    ScpiFailure StoreResults(std::string_view name, const AcquisitionSettings& settings,
                             const MeasuredWave& measured, const Clock& clock) const;

    // MMEMory:CATalog?'s answer: <bytes used>,<bytes free>{,"<name>,,<size>"}, the regular files
    // with plain names, sorted by name.
    std::string Catalog() const;

private:
    int fd_ = -1;
    std::string path_;
    bool shared_ = false;
};

}  // namespace kelm::server
