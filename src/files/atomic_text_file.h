#pragma once

#include <string>
#include <string_view>

namespace kelm {

// A text file written beside its target under a temporary name and renamed over the target only
// on Commit, so a failure half way (a full disk) never leaves a half-written file in place of a
// good one. Destroying it without a successful Commit removes the temporary file.
class AtomicTextFile {
public:
    AtomicTextFile() = default;
    AtomicTextFile(const AtomicTextFile&) = delete;
    AtomicTextFile& operator=(const AtomicTextFile&) = delete;
    ~AtomicTextFile();

    // False when the target's folder does not exist, the target exists but may not be written
    // (no write permission, or no write bit at all: a read-only file, also for root), the target
    // is not a regular file, or the temporary file cannot be created.
    bool Open(const std::string& target_path);
    // Appends text followed by CR LF. False on a write failure; later calls then fail too.
    bool WriteLine(std::string_view text);
    // Appends bytes exactly as given, no line end added: for files that are not text (a ZIP
    // archive, a WAV file) or text with other line ends. Fails as WriteLine does.
    bool Write(std::string_view bytes);
    // Flushes, syncs and renames over the target. False when any of that failed.
    bool Commit();
    // Drops the temporary file; the target is untouched.
    void Abandon();

private:
    bool Flush();

    int fd_ = -1;
    bool failed_ = false;
    std::string target_path_;
    std::string temp_path_;
    std::string buffer_;
};

}  // namespace kelm
