#include "cli/session_report.h"

#include <cstring>

#include "session/session_messages.h"

namespace kelm::cli {

void Report(Console& console, const SessionResult& result) {
    const UserMessage message = MessageFor(result.error);
    std::string reason;
    if (result.line > 0) reason += "line " + std::to_string(result.line);
    if (!result.value.empty()) reason += (reason.empty() ? "\"" : ": \"") + result.value + "\"";
    if (!result.reason.empty()) reason += (reason.empty() ? "" : ": ") + result.reason;
    ReportFailure(console, message.title != nullptr ? message.title : "",
                  message.text != nullptr ? message.text : "", result.path, reason);
}

SessionResult ReadFailure(SessionError error, const std::string& path, const ReadResult& read) {
    SessionResult result{error, path, read.line, read.value, {}};
    switch (read.error) {
        case ReadError::None:
            return {};
        case ReadError::MissingValueLine:
            result.reason = "the file ends before the section's last value line";
            break;
        case ReadError::OutOfRange:
            result.reason = "the value does not fit in -32768 to 32767";
            break;
        case ReadError::Open:
        case ReadError::Device:
            if (read.system_error != 0) result.reason = std::strerror(read.system_error);
            break;
    }
    return result;
}

std::string ResultsReadReason(ResultsReadError error, int line, int system_error) {
    std::string why;
    switch (error) {
        case ResultsReadError::None:
            return {};
        case ResultsReadError::MissingValueLine:
            why = "the file ends before the section's last value line";
            break;
        case ResultsReadError::NoData:
            why = "no [Data] line: not a results file";
            break;
        case ResultsReadError::ShortData:
            why = "fewer than 8192 data lines";
            break;
        case ResultsReadError::NotThreeColumns:
            why = "a data line holds fewer than three values: not a results file";
            break;
        case ResultsReadError::OutOfRange:
            why = "a value does not fit in -32768 to 32767";
            break;
        case ResultsReadError::Open:
        case ResultsReadError::Device:
            if (system_error != 0) why = std::strerror(system_error);
            break;
    }
    if (line > 0) return "line " + std::to_string(line) + (why.empty() ? "" : ": " + why);
    return why;
}

}  // namespace kelm::cli
