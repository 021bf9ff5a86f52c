#pragma once

#include <string>

namespace kelm {

// Why reading a file ended early. Every reader of files/ says it with these values, so a front
// end words a failure the same whatever the file was.
enum class ReadError {
    None,              // read to the end
    Open,              // the file could not be opened; nothing was read
    MissingValueLine,  // a heading's value lines ran past the end of the file
    ShortData,         // the file ends inside "[Data]": fewer than 8192 data lines
    OutOfRange,        // a value did not fit in 16 bits
    TooFewColumns,     // a data line holds fewer values than the file's kind has columns
    NoData,            // a reader that needs "[Data]" found none
    LineTooLong,       // a line is longer than any line of our formats
    LfLineEnds,        // a line too long that holds LF characters: its lines end in LF alone
    FileTooLarge,      // the file is larger than any file of our formats
    Device,            // the system failed to read
};

// How a read ended, with what a user needs to find the fault.
struct ReadResult {
    ReadError error = ReadError::None;
    int line = 0;          // the failing line, from 1; 0 for None and Open
    std::string value;     // OutOfRange and TooFewColumns: the line as the file has it (at most
                           // 64 bytes)
    int system_error = 0;  // Open and Device: the errno the system gave, 0 when it gave none

    bool ok() const { return error == ReadError::None; }
};

// Why writing a file failed.
enum class WriteError {
    None,
    Open,   // the file could not be created or may not be written
    Write,  // a write, the flush or the final rename failed
};

// How a write ended; system_error is the errno the system gave at the failing step (0 when it
// gave none), reason the failure in words (the writer's own refusal, or the system's text).
struct WriteResult {
    WriteError error = WriteError::None;
    int system_error = 0;
    std::string reason;

    bool ok() const { return error == WriteError::None; }
};

// Why a read failed, for the detail line of a message: the system's reason for Open and
// Device, else what is wrong with the file ("the value does not fit in -32768 to 32767").
// Without the line and the value, which the caller places. Empty for None.
std::string ReadReason(const ReadResult& read);
// The whole detail: "line N: "VALUE": REASON", each part left out where it does not apply.
std::string ReadDetail(const ReadResult& read);
// Why a write failed: the writer's reason when it gave one, else the system's, or why the
// writer refused the target itself.
std::string WriteReason(const WriteResult& write);

}  // namespace kelm
