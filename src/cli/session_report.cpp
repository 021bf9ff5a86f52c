/*
 * Formats failed session steps for standard error: Report builds the reason text from a result's
 * line, value and reason, and ReadFailure turns a failed file read into such a result.
 */
#include "cli/session_report.h"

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
    // A read that succeeded yields a default result, which reports no failure.
    if (read.ok()) return {};
    return {error, path, read.line, read.value, ReadReason(read)};
}

}  // namespace kelm::cli
