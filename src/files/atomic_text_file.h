#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "files/file_result.h"

namespace kelm {

// A file written so that a failure half way (a full disk, a kill) never leaves a half-written file
// in place of a good one, and so that the file stays its owner's.
//
// Where it is safe, the new contents go to an unnamed temporary file in the target's folder that
// takes the target's place only on Commit (a short hidden name stands in where the system has no
// unnamed files). A kill before Commit then leaves nothing behind. It is safe when the folder may
// be written, and the target is new, or has one link and the new file can be given its owner,
// group and mode.
//
// Otherwise (a colleague's file in a shared folder, a file with a second link, a writable file in
// a read-only folder) the target is written in place on Commit, under an exclusive lock (flock)
// so that two writers take turns: its old contents are held, and any failure puts them back.
//
// A symbolic link, dangling or not, is written through: the file it names is written (created
// where it is missing), and the link stays. Like the system's own rule for sticky folders, a link
// in a sticky world-writable folder (/tmp) is followed only when it is the caller's or the
// folder owner's: another user's link there could aim a privileged writer at any file. The rule
// holds for every link on the way, a folder's link too (/tmp/shared/<link>/file), whatever the
// system's own setting (fs.protected_symlinks): the writer walks the path itself.
//
// A character device, a FIFO or terminal, and a descriptor named as a file (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N) are written as a stream, in order, on Commit: such a target cannot
// be replaced, and a file behind standard output keeps what was written before.
class AtomicTextFile {
public:
    AtomicTextFile() = default;
    AtomicTextFile(const AtomicTextFile&) = delete;
    AtomicTextFile& operator=(const AtomicTextFile&) = delete;
    ~AtomicTextFile();

    // False when the target's folder does not exist, the target exists but may not be written
    // (no write permission, or no write bit at all: a read-only file, also for root), the target
    // is a folder, a block device or a socket, a link is refused, or neither a temporary file nor
    // the target can be opened to write. FailureReason then says which.
    bool Open(const std::string& target_path);
    // The file name in the folder open as folder_fd (which must stay open until Commit or
    // Abandon), for a program that stores only into a folder of its own: a new file, or a regular
    // file replaced whole. Nothing is followed or written through: a symbolic link, a FIFO, a
    // device or a folder of that name is refused (opened O_PATH | O_NOFOLLOW, so opening it has no
    // effect and never waits), and a file that cannot be given its owner back is refused instead
    // of being written in place. name must be one plain name: no '/', not "." or "..".
    bool OpenInFolder(int folder_fd, const std::string& name);
    // Appends text followed by CR LF. False on a write failure; later calls then fail too.
    bool WriteLine(std::string_view text);
    // Appends bytes exactly as given, no line end added: for files that are not text (a ZIP
    // archive, a WAV file) or text with other line ends. Fails as WriteLine does.
    bool Write(std::string_view bytes);
    // Writes what is left, syncs, and puts the new contents in the target's place. False when
    // any of that failed; the target then holds its old contents (a stream holds what arrived).
    bool Commit();
    // Drops what was written; the target is untouched.
    void Abandon();

    // After a failure: the system's error number for it (0 when it gave none), and the reason in
    // words, the writer's own where it refused the target, else the system's text.
    int system_error() const { return system_error_; }
    std::string FailureReason() const;

    // Larger targets are not written in place: their old contents would have to be held.
    static constexpr std::size_t kMaxInPlaceSize = 64 * 1024 * 1024;

private:
    enum class Way { Replace, InPlace, Stream };

    // old: the target's status, or null for a new file.
    bool OpenReplacement(const struct stat* old);
    bool OpenInPlace();
    // fd: the stream, open for writing; taken over, closed on failure.
    bool OpenStream(int fd);
    bool Flush();
    bool CommitReplacement();
    bool CommitInPlace();
    bool CommitStream();
    // Records why the step failed; always false.
    bool Fail(int system_error, const char* refusal = nullptr);
    void Start(int fd, Way way);

    Way way_ = Way::Replace;
    int fd_ = -1;  // the temporary file, or the target itself when written in place or a stream
    bool failed_ = false;
    int system_error_ = 0;
    const char* refusal_ = nullptr;
    // What the paths below are relative to: the working folder, or OpenInFolder's folder.
    int at_ = AT_FDCWD;
    std::string target_path_;  // links followed
    std::string folder_;
    std::string temp_path_;  // the temporary file's name, empty while it has none
    std::string buffer_;
    std::string old_contents_;  // in place: what the target held, to put back on failure
};

// A whole file of bytes, written as AtomicTextFile writes: the target is replaced only when every
// byte was written. Open when the target cannot be opened, Write for a later failure, each with
// the errno of the failing step.
WriteResult WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace kelm
