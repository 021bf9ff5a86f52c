/*
 * Turns the read and write results of results files into text for a person. ReadReason gives the
 * cause of a read failure, either the system's text or a fixed sentence per error. ReadDetail puts
 * the line and the offending value in front of it. WriteReason prefers the writer's own words,
 * then the system's text, then a fixed sentence for a refused Open.
 */
#include "files/file_result.h"

#include <cstring>

#include "files/line_reader.h"

namespace kelm {

namespace {

// 0 gives empty, so callers can test for a missing reason and fall back.
std::string SystemReason(int system_error) {
    return system_error != 0 ? std::string(std::strerror(system_error)) : std::string();
}

}  // namespace

std::string ReadReason(const ReadResult& read) {
    // None, and an error with no errno, give an empty reason.
    switch (read.error) {
        case ReadError::None:
            break;
        case ReadError::Open:
        case ReadError::Device:
            return SystemReason(read.system_error);
        case ReadError::MissingValueLine:
            return "the file ends before the section's last value line";
        case ReadError::ShortData:
            return "fewer than 8192 data lines";
        case ReadError::OutOfRange:
            return "the value does not fit in -32768 to 32767";
        case ReadError::TooFewColumns:
            return "a data line holds fewer than three values: not a results file";
        case ReadError::NoData:
            return "no [Data] line: not a results file";
        case ReadError::LineTooLong:
            // The limits come from LineReader, so the text follows any change to them.
            return "the line is longer than " + std::to_string(LineReader::kMaxLineLength) +
                   " bytes";
        case ReadError::LfLineEnds:
            return "the lines end in LF alone; a section file's lines end in CR LF";
        case ReadError::FileTooLarge:
            // Integer division: the size is shown in whole MiB, rounded down.
            return "the file is larger than " +
                   std::to_string(LineReader::kMaxFileSize / (1024 * 1024)) + " MiB";
    }
    return {};
}

std::string ReadDetail(const ReadResult& read) {
    std::string detail;
    if (read.line > 0) detail += "line " + std::to_string(read.line);
    if (!read.value.empty()) detail += (detail.empty() ? "\"" : ": \"") + read.value + "\"";
    const std::string why = ReadReason(read);
    if (!why.empty()) detail += (detail.empty() ? "" : ": ") + why;
    return detail;
}

std::string WriteReason(const WriteResult& write) {
    if (!write.reason.empty()) return write.reason;
    // An error other than Open with no errno gives an empty reason.
    std::string reason = SystemReason(write.system_error);
    // The writer refuses some targets itself (read-only, not a regular file) without an errno.
    if (reason.empty() && write.error == WriteError::Open)
        reason = "the file may not be replaced: it is read-only or not a regular file";
    return reason;
}

}  // namespace kelm
