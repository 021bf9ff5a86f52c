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

}  // namespace kelm::cli
